// The sector engine; see uvirtuallayer_ole_helpers.h. Sector numbers found in a file are
// trusted only after they are checked against the sectors the file holds, and every walk
// keeps a set of the sectors it has seen, so a loop in a chain ends at once.
#include "spreadsheet/biff/uvirtuallayer_ole_helpers.h"

#include <algorithm>
#include <cstring>

namespace quarlen {

namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header field offsets.
constexpr size_t hMinorVersion = 24, hMajorVersion = 26, hByteOrder = 28, hSectorShift = 30,
                 hMiniSectorShift = 32, hDirectorySectors = 40, hFatSectors = 44,
                 hFirstDirectorySector = 48, hTransaction = 52, hCutoff = 56,
                 hFirstMiniFatSector = 60, hMiniFatSectors = 64, hFirstDifatSector = 68,
                 hDifatSectors = 72, hDifat = 76;

// The value is copied in host byte order.
void Set16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// One exception serves every failed structural check in this engine.
void RaiseDamagedStream() { throw Exception("Damaged stream"); }

// ---- directory entries --------------------------------------------------------------------

TWCBFStructuredStorageDirectoryEntry TWCBFStructuredStorageDirectoryEntry::Free() {
  TWCBFStructuredStorageDirectoryEntry e;
  // The whole entry is zeroed, and then the three links are set to NOSTREAM.
  std::memset(&e, 0, sizeof e);
  e.LeftSibling = e.RightSibling = e.Child = NOSTREAM;
  return e;
}

TWCBFStructuredStorageDirectoryEntry TWCBFStructuredStorageDirectoryEntry::New(uint8_t objectType) {
  TWCBFStructuredStorageDirectoryEntry e = Free();
  e.ObjectType = objectType;
  // NameLength 2 counts only the terminator of an empty name.
  e.Colour = 1;
  e.NameLength = 2;
  e.StartSector = ENDOFCHAIN;
  return e;
}

TWCBFStructuredStorageDirectoryEntry TWCBFStructuredStorageDirectoryEntry::Root() {
  TWCBFStructuredStorageDirectoryEntry e = New(STGTY_ROOT);
  e.SetName(u"Root Entry");
  return e;
}

std::u16string TWCBFStructuredStorageDirectoryEntry::NameText() const {
  size_t n = 0;
  while (n < 31 && Name[n] != 0) ++n;
  return std::u16string(Name, n);
}

void TWCBFStructuredStorageDirectoryEntry::SetName(const std::u16string& name) {
  // A longer name is cut to 31 units. NameLength counts the terminator too, so "Root Entry" (10
  // units) gives 22.
  size_t n = std::min<size_t>(name.size(), 31);
  std::memset(Name, 0, sizeof Name);
  std::memcpy(Name, name.data(), n * 2);
  NameLength = static_cast<uint16_t>((n + 1) * 2);
}

void TWCBFOpenStream::Reset() { *this = TWCBFOpenStream(); }

// Everything is copied except Buffer, HasBuffer and Dirty.
TWCBFOpenStream TWCBFOpenStream::CopyWithoutBuffer() const {
  TWCBFOpenStream copy;
  copy.StartSector = StartSector;
  copy.Position = Position;
  copy.Size = Size;
  copy.Mode = Mode;
  copy.Internal = Internal;
  copy.ChainKnown = ChainKnown;
  copy.Chain = Chain;
  return copy;
}

// ---- header and geometry ------------------------------------------------------------------

TFATIndirect::TFATIndirect(TStream& stream) : FStream(stream) { FStream.SetPosition(0); }

uint32_t TFATIndirect::Header32(size_t offset) const {
  uint32_t v;
  std::memcpy(&v, FHeader + offset, 4);
  return v;
}

void TFATIndirect::SetHeader32(size_t offset, uint32_t value) {
  std::memcpy(FHeader + offset, &value, 4);
}

void TFATIndirect::SetupGeometry(unsigned sectorShift) {
  FSectorSize = 1u << sectorShift;
  // Sector 0 starts after the header: at 512 for 512-byte sectors and at 4096 for 4096-byte ones.
  FFirstSectorOffset = std::max<uint64_t>(FSectorSize, 512);
  // FEntries counts the 4-byte FAT entries per sector, 128 for 512-byte sectors. FN0 is the number
  // of sectors the 109 header DIFAT slots can describe, 109 × 128 = 13952.
  FEntries = FSectorSize / 4;
  FN0 = 109 * FEntries;
  FCache.assign(FEntries, FREESECT);
  FCacheSector = FREESECT;
  FCacheDirty = false;
  // FDifat[0] holds the header's slots. Each later block is a whole DIFAT sector.
  FDifat.assign(1, std::vector<uint32_t>(109));
  std::memcpy(FDifat[0].data(), FHeader + hDifat, 109 * 4);
  FDifatSectors.clear();
}

int64_t TFATIndirect::EntrySize(const TWCBFStructuredStorageDirectoryEntry& entry) const {
  // Version 3 reads only the low 32 bits. Version 4 adds the high word masked to 31 bits.
  if (FMajorVersion == 3) return entry.SizeLow;
  return static_cast<int64_t>((static_cast<uint64_t>(entry.SizeHigh & 0x7FFFFFFF) << 32) |
                              entry.SizeLow);
}

bool TFATIndirect::Initialize(bool create) {
  FModified = false;
  FMiniFatLoaded = false;
  FMiniFatTable.clear();
  FDirectory.Reset();
  FMiniFat.Reset();
  FMiniStream.Reset();
  // Internal records skip the read-only and write-only checks in ReadChain and WriteChain.
  for (TWCBFOpenStream* r : {&FDirectory, &FMiniFat, &FMiniStream}) r->Internal = true;

  if (create) {
    FCreated = true;
    std::memset(FHeader, 0, sizeof FHeader);
    std::memcpy(FHeader, kSignature, 8);
    Set16(FHeader + hMinorVersion, 0x003E);
    Set16(FHeader + hMajorVersion, 3);
    Set16(FHeader + hByteOrder, 0xFFFE);
    Set16(FHeader + hSectorShift, 9);
    Set16(FHeader + hMiniSectorShift, 6);
    SetHeader32(hDirectorySectors, 0);
    SetHeader32(hFatSectors, 0);
    SetHeader32(hFirstDirectorySector, ENDOFCHAIN);
    SetHeader32(hTransaction, 0);
    SetHeader32(hCutoff, OLE_MINI_STREAM_CUTOFF);
    SetHeader32(hFirstMiniFatSector, ENDOFCHAIN);
    SetHeader32(hMiniFatSectors, 0);
    SetHeader32(hFirstDifatSector, ENDOFCHAIN);
    SetHeader32(hDifatSectors, 0);
    // All 436 bytes (109 × 4) of the header DIFAT slots are filled with 0xFF.
    std::memset(FHeader + hDifat, 0xFF, 436);
    WriteAt(0, FHeader, sizeof FHeader);
    FMajorVersion = 3;
    SetupGeometry(9);
    // With a limit of 0 no sector exists yet. Allocation raises the limit as sectors are taken.
    FSectorLimit = 0;
    // The three internal chains are known to be empty, so nothing will walk the FAT for them.
    for (TWCBFOpenStream* r : {&FDirectory, &FMiniFat, &FMiniStream}) r->ChainKnown = true;
    FMiniFatLoaded = true;
    // The Root Entry and free entries up to the end of the sector: no byte of the
    // directory sector is left to padding.
    std::vector<TWCBFStructuredStorageDirectoryEntry> entries(
        FSectorSize / OLE_DIRECTORY_ENTRY_SIZE, TWCBFStructuredStorageDirectoryEntry::Free());
    entries[0] = TWCBFStructuredStorageDirectoryEntry::Root();
    // This first write makes WriteSectors allocate the directory's first sector through the FAT.
    WriteChain(FDirectory, entries.data(), entries.size() * OLE_DIRECTORY_ENTRY_SIZE);
    SetHeader32(hFirstDirectorySector, FDirectory.StartSector);
    FModified = true;
    return true;
  }

  FCreated = false;
  FStream.SetPosition(0);
  int64_t fileSize = FStream.Size();
  // A file smaller than a header cannot be a compound document.
  if (fileSize < 512) return false;
  FStream.SetPosition(0);
  if (FStream.Read(FHeader, sizeof FHeader) != sizeof FHeader) return false;
  if (std::memcmp(FHeader, kSignature, 8) != 0) return false;
  FMajorVersion = Get16(FHeader + hMajorVersion);
  if (FMajorVersion != 3 && FMajorVersion != 4)
    throw Exception("OLE file version " + std::to_string(FMajorVersion) + " not supported.");
  // The shifts are checked before any arithmetic uses them.
  unsigned sectorShift = Get16(FHeader + hSectorShift);
  // Version 3 needs shift 9 (512-byte sectors) and version 4 needs shift 12 (4096-byte sectors).
  // Any other value gives false before SetupGeometry computes from it.
  if (sectorShift != (FMajorVersion == 3 ? 9u : 12u)) return false;
  if (Get16(FHeader + hMiniSectorShift) != 6) return false;
  SetupGeometry(sectorShift);
  uint64_t size = static_cast<uint64_t>(fileSize);
  // A partial last sector counts: 512 + 1500 bytes give (1500 + 511) / 512 = 3 sectors.
  FSectorLimit = size > FFirstSectorOffset
                     ? (size - FFirstSectorOffset + FSectorSize - 1) / FSectorSize
                     : 0;
  // Sector numbers are 32-bit and the values from MAXREGSECT up are special.
  FSectorLimit = std::min<uint64_t>(FSectorLimit, MAXREGSECT);

  // The DIFAT sectors, each one's last entry naming the next.
  std::vector<bool> seen(FSectorLimit);
  // The walk ends at any value from MAXREGSECT up, the end of chain and a free sector included.
  for (uint32_t s = Header32(hFirstDifatSector); s < MAXREGSECT;) {
    if (s >= FSectorLimit || seen[s]) RaiseDamagedStream();
    seen[s] = true;
    std::vector<uint32_t> block(FEntries);
    ReadSector(s, block.data());
    FDifatSectors.push_back(s);
    // The block is kept whole, link included. Locate uses only its first FEntries - 1 slots.
    uint32_t next = block[FEntries - 1];
    FDifat.push_back(std::move(block));
    s = next;
  }

  FDirectory.StartSector = Header32(hFirstDirectorySector);
  EnsureChain(FDirectory);
  // Sizes are taken as the whole chain in bytes, since the header gives no byte size for these
  // chains.
  FDirectory.Size = static_cast<int64_t>(FDirectory.Chain.size()) * FSectorSize;
  FMiniFat.StartSector = Header32(hFirstMiniFatSector);
  EnsureChain(FMiniFat);
  FMiniFat.Size = static_cast<int64_t>(FMiniFat.Chain.size()) * FSectorSize;

  TWCBFStructuredStorageDirectoryEntry root = TWCBFStructuredStorageDirectoryEntry::Free();
  // The root entry is read only to find the mini stream, and the position is reset so the
  // directory is later read from 0.
  if (FDirectory.Size >= OLE_DIRECTORY_ENTRY_SIZE) {
    ReadChain(FDirectory, &root, sizeof root);
    FDirectory.Position = 0;
  }
  FMiniStream.StartSector = root.StartSector;
  FMiniStream.Size = EntrySize(root);
  return true;
}

// ---- sector access ------------------------------------------------------------------------

void TFATIndirect::ReadSector(uint32_t sector, void* buffer) {
  // A sector number at or past FSectorLimit raises before any seek.
  if (sector >= FSectorLimit) RaiseDamagedStream();
  FStream.SetPosition(static_cast<int64_t>(SectorOffset(sector)));
  if (FStream.Read(buffer, FSectorSize) != FSectorSize) RaiseDamagedStream();
}

void TFATIndirect::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  FStream.SetPosition(static_cast<int64_t>(offset));
  FStream.WriteBuffer(buffer, count);
}

TFATIndirect::TLocation TFATIndirect::Locate(uint64_t sector) const {
  // With 128 entries, sector 200 gives block 0, slot 1, entry 72. Past FN0, each block has
  // FEntries - 1 slots of FEntries sectors, 16256 in all. Sector 13952 + 16256 + 5 then gives
  // block 2, slot 0, entry 5.
  if (sector < FN0) return {0, sector / FEntries, sector % FEntries};
  uint64_t d = sector - FN0;
  uint64_t perBlock = (FEntries - 1) * FEntries;
  return {static_cast<size_t>(d / perBlock + 1), static_cast<size_t>((d % perBlock) / FEntries),
          static_cast<size_t>(d % FEntries)};
}

uint64_t TFATIndirect::SectorOf(size_t block, size_t slot, size_t entry) const {
  if (block == 0) return slot * FEntries + entry;
  // This is the inverse of Locate: the sector that a block, slot and entry describe.
  return FN0 + FEntries * ((FEntries - 1) * (block - 1) + slot) + entry;
}

// One FAT sector is cached at a time, and it is written only when dirty.
void TFATIndirect::FlushFatCache() {
  if (!FCacheDirty) return;
  WriteAt(SectorOffset(FCacheSector), FCache.data(), FSectorSize);
  FCacheDirty = false;
  FModified = true;
}

void TFATIndirect::LoadFatSector(uint32_t fatSector) {
  if (fatSector == FCacheSector) return;
  FlushFatCache();
  // The cache sector is cleared before reading, so a read that throws leaves the cache naming no
  // sector.
  FCacheSector = FREESECT;
  ReadSector(fatSector, FCache.data());
  FCacheSector = fatSector;
}

uint32_t TFATIndirect::FatSectorFor(uint64_t sector) {
  TLocation at = Locate(sector);
  // A sector beyond the DIFAT blocks loaded so far raises.
  if (at.Block >= FDifat.size()) RaiseDamagedStream();
  uint32_t fatSector = FDifat[at.Block][at.Slot];
  if (fatSector >= FSectorLimit) RaiseDamagedStream();  // FREESECT, a special value or past the file
  return fatSector;
}

uint32_t TFATIndirect::NextSector(uint32_t sector) {
  LoadFatSector(FatSectorFor(sector));
  return FCache[Locate(sector).Entry];
}

void TFATIndirect::SetFatEntry(uint32_t sector, uint32_t value) {
  LoadFatSector(FatSectorFor(sector));
  FCache[Locate(sector).Entry] = value;
  FCacheDirty = true;
}

std::vector<uint32_t> TFATIndirect::WalkChain(uint32_t startSector) {
  std::vector<uint32_t> chain;
  // A start from MAXREGSECT up, such as the end-of-chain marker or a free sector, means no chain.
  if (startSector >= MAXREGSECT) return chain;  // no chain at all
  std::vector<bool> seen(FSectorLimit);
  for (uint32_t s = startSector; s != ENDOFCHAIN; s = NextSector(s)) {
    // A special value other than the end, a sector past the file, or one seen before.
    if (s >= FSectorLimit || seen[s]) RaiseDamagedStream();
    seen[s] = true;
    chain.push_back(s);
  }
  return chain;
}

void TFATIndirect::EnsureChain(TWCBFOpenStream& record) {
  if (record.ChainKnown) return;
  record.Chain = WalkChain(record.StartSector);
  record.ChainKnown = true;
  // A declared size larger than the chain's bytes raises, while a smaller one is accepted.
  if (record.Size > static_cast<int64_t>(record.Chain.size()) * FSectorSize) RaiseDamagedStream();
}

// ---- chains -------------------------------------------------------------------------------

void TFATIndirect::OpenChain(TWCBFOpenStream& record, uint32_t startSector, int64_t size,
                             uint16_t mode) {
  record.Reset();
  record.StartSector = startSector;
  record.Size = size;
  record.Mode = mode;
  // A stream below the cutoff lives in the mini stream and is buffered whole. Size 0 reads
  // nothing.
  if (size < OLE_MINI_STREAM_CUTOFF) {
    record.HasBuffer = true;
    if (size > 0) LoadSmallStream(record);
  } else {
    EnsureChain(record);
  }
}

void TFATIndirect::LoadSmallStream(TWCBFOpenStream& record) {
  LoadMiniFat();
  size_t left = static_cast<size_t>(record.Size);
  // The count rounds up, so a 130-byte mini stream holds 3 mini sectors of 64 bytes.
  uint64_t miniSectors = static_cast<uint64_t>(FMiniStream.Size) / OLE_MINI_SECTOR_SIZE +
                         (FMiniStream.Size % OLE_MINI_SECTOR_SIZE ? 1 : 0);
  // `seen` is bounded by both the MiniFAT length and the mini-stream sectors, so a link out of
  // either raises.
  std::vector<bool> seen(std::min<uint64_t>(FMiniFatTable.size(), miniSectors));
  record.Buffer.resize(left);
  uint8_t* out = record.Buffer.data();
  // The walk stops once `left` reaches 0, and the value that follows the last sector is not read.
  for (uint32_t m = record.StartSector; left > 0; m = FMiniFatTable[m]) {
    // The chain ends early, leaves the MiniFAT or the mini stream, or loops.
    if (m >= seen.size() || seen[m]) RaiseDamagedStream();
    seen[m] = true;
    size_t n = std::min<size_t>(left, OLE_MINI_SECTOR_SIZE);
    // Each mini sector is read from the mini stream, which is itself a chain of normal sectors.
    SeekChain(FMiniStream, static_cast<int64_t>(m) * OLE_MINI_SECTOR_SIZE, soBeginning);
    if (ReadChain(FMiniStream, out, n) != n) RaiseDamagedStream();
    out += n;
    left -= n;
  }
}

size_t TFATIndirect::ReadChain(TWCBFOpenStream& record, void* buffer, size_t count) {
  if (!record.Internal && record.Mode == fmOLEWrite)
    throw EStreamError("Stream can not be read, open for write only");
  if (record.Position >= record.Size || count == 0) return 0;
  // The count is clamped to the bytes left: Size 100, Position 90 and count 50 read 10.
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), record.Size - record.Position));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (record.HasBuffer) {
    std::memcpy(out, record.Buffer.data() + record.Position, count);
    record.Position += static_cast<int64_t>(count);
    return count;
  }
  EnsureChain(record);
  size_t done = 0;
  while (done < count) {
    uint64_t index = static_cast<uint64_t>(record.Position) / FSectorSize;
    uint64_t offset = static_cast<uint64_t>(record.Position) % FSectorSize;
    if (index >= record.Chain.size()) RaiseDamagedStream();
    // Consecutive sectors are read in one piece.
    uint64_t run = 1;
    uint64_t want = offset + (count - done);
    // With chain [7, 8, 9, 12], 512-byte sectors and 2000 bytes from 0, the run is 3 and 1536
    // bytes are read in one piece. The next pass reads sector 12.
    while (run * FSectorSize < want && index + run < record.Chain.size() &&
           record.Chain[index + run] == record.Chain[index] + run)
      ++run;
    size_t n = static_cast<size_t>(std::min<uint64_t>(run * FSectorSize - offset, count - done));
    FStream.SetPosition(static_cast<int64_t>(SectorOffset(record.Chain[index]) + offset));
    if (FStream.Read(out + done, n) != n) RaiseDamagedStream();  // the file is cut short
    done += n;
    record.Position += static_cast<int64_t>(n);
  }
  return done;
}

size_t TFATIndirect::WriteChain(TWCBFOpenStream& record, const void* buffer, size_t count) {
  if (!record.Internal && record.Mode == fmOLERead)
    throw EStreamError("Stream can not be written, open for read only");
  // Dirty is set before the zero-count return, so a stream created and closed without data still
  // updates its entry.
  record.Dirty = true;
  if (count == 0) return 0;
  // Version 3 stores 32-bit stream sizes.
  if (static_cast<uint64_t>(record.Position) + count > 0xFFFFFFFFull)
    throw EStreamError("Stream too large for a compound document");
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  if (record.HasBuffer) {
    size_t end = static_cast<size_t>(record.Position) + count;
    // The stream stays buffered while its end is below the cutoff. An end exactly at the cutoff
    // switches it to normal sectors.
    if (end < OLE_MINI_STREAM_CUTOFF) {
      if (end > record.Buffer.size()) record.Buffer.resize(end);
      std::memcpy(record.Buffer.data() + record.Position, data, count);
      record.Position = static_cast<int64_t>(end);
      record.Size = std::max<int64_t>(record.Size, record.Position);
      return count;
    }
    // Reaching the cutoff moves the stream into normal sectors, once.
    if (record.StartSector < MAXREGSECT) FreeChain(record.StartSector, true);
    std::vector<uint8_t> content = std::move(record.Buffer);
    // The content is trimmed to Size, since the buffer can hold more.
    content.resize(static_cast<size_t>(record.Size));
    int64_t position = record.Position;
    record.Buffer.clear();
    record.HasBuffer = false;
    record.StartSector = ENDOFCHAIN;
    record.Chain.clear();
    record.ChainKnown = true;
    record.Position = 0;
    record.Size = 0;
    // The old content is rewritten from offset 0. The caller's position is then restored, so the
    // new data lands where it was asked for.
    if (!content.empty()) WriteSectors(record, content.data(), content.size());
    record.Position = position;
  }
  return WriteSectors(record, data, count);
}

size_t TFATIndirect::WriteSectors(TWCBFOpenStream& record, const uint8_t* data, size_t count) {
  EnsureChain(record);
  // This is the last sector index the write touches. Position 500 with 100 bytes of 512-byte
  // sectors gives index 1, so the chain grows to two sectors.
  uint64_t lastIndex = (static_cast<uint64_t>(record.Position) + count - 1) / FSectorSize;
  while (record.Chain.size() <= lastIndex) {
    uint32_t s;
    if (record.Chain.empty()) {
      // For the first sector, hint 0 searches from the start, and a previous of FREESECT means no
      // link is written.
      s = AllocateSector(0, FREESECT, ENDOFCHAIN);
      record.StartSector = s;
    } else {
      uint32_t last = record.Chain.back();
      // The hint `last` tries last + 1 first, so chains tend to stay contiguous and reads can use
      // whole runs.
      s = AllocateSector(last, last, ENDOFCHAIN);
    }
    record.Chain.push_back(s);
  }
  size_t done = 0;
  while (done < count) {
    uint64_t index = static_cast<uint64_t>(record.Position) / FSectorSize;
    uint64_t offset = static_cast<uint64_t>(record.Position) % FSectorSize;
    uint64_t run = 1;
    uint64_t want = offset + (count - done);
    while (run * FSectorSize < want && index + run < record.Chain.size() &&
           record.Chain[index + run] == record.Chain[index] + run)
      ++run;
    size_t n = static_cast<size_t>(std::min<uint64_t>(run * FSectorSize - offset, count - done));
    WriteAt(SectorOffset(record.Chain[index]) + offset, data + done, n);
    done += n;
    record.Position += static_cast<int64_t>(n);
    record.Size = std::max(record.Size, record.Position);
  }
  return done;
}

int64_t TFATIndirect::SeekChain(TWCBFOpenStream& record, int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soBeginning:
      target = offset;
      break;
    case soCurrent:
      target = record.Position + offset;
      if (target < 0) throw EStreamError("Trying to move to before beginning of stream.");
      break;
    case soEnd:
      target = record.Size + offset;
      if (target < 0) throw EStreamError("Trying to move to before beginning of stream.");
      break;
    default:
      throw Exception("Invalid Seek mode");
  }
  // This also catches a negative offset from soBeginning. Positions past Size are allowed.
  if (target < 0) throw EStreamError("Trying to move to before beginning of stream.");
  record.Position = target;
  return target;
}

void TFATIndirect::CloseChain(TWCBFOpenStream& record) {
  // Only a buffered stream with new, non-empty data is written to mini sectors. Otherwise the
  // buffer is simply released.
  if (record.HasBuffer && record.Dirty && !record.Buffer.empty() && record.Size > 0) {
    // A stream rewritten in place gives its old mini sectors back first.
    if (record.StartSector < MAXREGSECT) FreeChain(record.StartSector, true);
    size_t size = static_cast<size_t>(record.Size);
    // The count rounds up, so 100 bytes take 2 mini sectors of 64 bytes.
    std::vector<uint32_t> taken =
        AllocateMiniSectors((size + OLE_MINI_SECTOR_SIZE - 1) / OLE_MINI_SECTOR_SIZE);
    // Each block written whole: the last one padded with zero bytes.
    record.Buffer.resize(taken.size() * OLE_MINI_SECTOR_SIZE, 0);
    for (size_t i = 0; i < taken.size();) {
      size_t run = 1;
      while (i + run < taken.size() && taken[i + run] == taken[i] + run) ++run;
      SeekChain(FMiniStream, static_cast<int64_t>(taken[i]) * OLE_MINI_SECTOR_SIZE, soBeginning);
      WriteChain(FMiniStream, record.Buffer.data() + i * OLE_MINI_SECTOR_SIZE,
                 run * OLE_MINI_SECTOR_SIZE);
      i += run;
    }
    record.StartSector = taken[0];
  }
  record.Buffer.clear();
  record.Buffer.shrink_to_fit();
  record.HasBuffer = false;
}

// ---- MiniFAT ------------------------------------------------------------------------------

void TFATIndirect::LoadMiniFat() {
  if (FMiniFatLoaded) return;
  // The table has one entry for every 4 bytes of the MiniFAT chain.
  FMiniFatTable.assign(static_cast<size_t>(FMiniFat.Size / 4), FREESECT);
  FMiniFat.Position = 0;
  size_t bytes = FMiniFatTable.size() * 4;
  if (ReadChain(FMiniFat, FMiniFatTable.data(), bytes) != bytes) RaiseDamagedStream();
  FMiniFatLoaded = true;
}

void TFATIndirect::StoreMiniFat() {
  FMiniFat.Position = 0;
  WriteChain(FMiniFat, FMiniFatTable.data(), FMiniFatTable.size() * 4);
}

std::vector<uint32_t> TFATIndirect::AllocateMiniSectors(size_t count) {
  LoadMiniFat();
  std::vector<uint32_t> taken;
  taken.reserve(count);
  for (size_t m = 0; taken.size() < count; ++m) {
    // When no free entry is left, the table grows by one sector's worth of entries. StoreMiniFat
    // then writes them, extending the MiniFAT chain.
    if (m == FMiniFatTable.size()) FMiniFatTable.resize(FMiniFatTable.size() + FEntries, FREESECT);
    if (FMiniFatTable[m] == FREESECT) taken.push_back(static_cast<uint32_t>(m));
  }
  for (size_t i = 0; i < taken.size(); ++i)
    FMiniFatTable[taken[i]] = i + 1 < taken.size() ? taken[i + 1] : ENDOFCHAIN;
  StoreMiniFat();
  return taken;
}

void TFATIndirect::FreeChain(uint32_t startSector, bool small) {
  if (small) {
    LoadMiniFat();
    // A freed entry reads as FREESECT, so a loop ends when it comes back round.
    for (uint32_t m = startSector; m < MAXREGSECT;) {
      if (m >= FMiniFatTable.size()) throw Exception("MiniFAT internal structure damaged");
      uint32_t next = FMiniFatTable[m];
      FMiniFatTable[m] = FREESECT;
      m = next;
    }
    StoreMiniFat();
    return;
  }
  // A normal chain is freed entry by entry through the FAT cache, and a sector past the file
  // raises.
  for (uint32_t s = startSector; s < MAXREGSECT;) {
    if (s >= FSectorLimit) RaiseDamagedStream();
    uint32_t next = NextSector(s);
    SetFatEntry(s, FREESECT);
    s = next;
  }
}

// ---- allocation ---------------------------------------------------------------------------

uint32_t TFATIndirect::EnsureFatSector(size_t block, size_t slot) {
  uint32_t fatSector = FDifat[block][slot];
  if (fatSector != FREESECT) return fatSector;
  // A new FAT sector sits at the first sector it describes.
  uint64_t sector = SectorOf(block, slot, 0);
  // A sector number from MAXREGSECT up cannot be stored, so the document counts as full.
  if (sector >= MAXREGSECT) throw EStreamError("Compound document full");
  FlushFatCache();
  // The new FAT sector starts all free except entry 0, which marks itself. The old cache is
  // flushed first.
  std::fill(FCache.begin(), FCache.end(), FREESECT);
  FCacheSector = static_cast<uint32_t>(sector);
  FCache[0] = FATSECT;
  FCacheDirty = true;
  SetHeader32(hFatSectors, Header32(hFatSectors) + 1);
  FDifat[block][slot] = static_cast<uint32_t>(sector);
  // The new sector may lie past the end of the file, so the limit grows to include it.
  FSectorLimit = std::max<uint64_t>(FSectorLimit, sector + 1);
  FModified = true;
  return static_cast<uint32_t>(sector);
}

uint32_t TFATIndirect::FirstFreeInCache(size_t block, size_t slot) {
  for (size_t i = 0; i < FEntries; ++i)
    if (FCache[i] == FREESECT) return static_cast<uint32_t>(SectorOf(block, slot, i));
  return FREESECT;
}

uint32_t TFATIndirect::AddDifatSector() {
  // The DIFAT sector sits at the first sector its block describes. With 512-byte sectors the first
  // one is sector 13952.
  uint64_t sector = FN0 + FDifatSectors.size() * FEntries * (FEntries - 1);
  if (sector + 1 >= MAXREGSECT) throw EStreamError("Compound document full");
  std::vector<uint32_t> block(FEntries, FREESECT);
  block[FEntries - 1] = ENDOFCHAIN;
  // It is linked from the header or from the last entry of the previous block.
  if (FDifatSectors.empty())
    SetHeader32(hFirstDifatSector, static_cast<uint32_t>(sector));
  else
    FDifat.back()[FEntries - 1] = static_cast<uint32_t>(sector);
  FDifatSectors.push_back(static_cast<uint32_t>(sector));
  FDifat.push_back(std::move(block));
  SetHeader32(hDifatSectors, Header32(hDifatSectors) + 1);
  FModified = true;
  // Its first slot's FAT sector follows it and describes both.
  uint32_t fatSector = static_cast<uint32_t>(sector + 1);
  FlushFatCache();
  std::fill(FCache.begin(), FCache.end(), FREESECT);
  FCacheSector = fatSector;
  // The DIFAT sector is at `sector` and its FAT sector at `sector + 1`, so entries 0 and 1 mark
  // those two.
  FCache[0] = DIFSECT;
  FCache[1] = FATSECT;
  FCacheDirty = true;
  SetHeader32(hFatSectors, Header32(hFatSectors) + 1);
  FDifat.back()[0] = fatSector;
  FSectorLimit = std::max<uint64_t>(FSectorLimit, sector + 2);
  return fatSector;
}

uint32_t TFATIndirect::FindFreeSector(uint32_t hint) {
  // The sector after the hint is tried first, then any free sector in that hint's FAT sector.
  if (hint != 0 && hint + 1ull < MAXREGSECT) {
    uint64_t candidate = static_cast<uint64_t>(hint) + 1;
    TLocation at = Locate(candidate);
    if (at.Block < FDifat.size()) {
      LoadFatSector(EnsureFatSector(at.Block, at.Slot));
      if (FCache[at.Entry] == FREESECT) return static_cast<uint32_t>(candidate);
      uint32_t free = FirstFreeInCache(at.Block, at.Slot);
      if (free != FREESECT) return free;
    }
  }
  for (size_t block = 0; block < FDifat.size(); ++block)
    for (size_t slot = 0; slot < SlotsOf(block); ++slot) {
      // A slot without a FAT sector gets a new one, whose entries after the first are free, so the
      // scan stops there.
      LoadFatSector(EnsureFatSector(block, slot));
      uint32_t free = FirstFreeInCache(block, slot);
      if (free != FREESECT) return free;
    }
  // When every block is full, a new DIFAT block is added. Its FAT sector serves as the hint, so
  // the search tries the sector right after it.
  return FindFreeSector(AddDifatSector());
}

uint32_t TFATIndirect::AllocateSector(uint32_t hint, uint32_t previous, uint32_t value) {
  uint32_t sector = FindFreeSector(hint);
  FSectorLimit = std::max<uint64_t>(FSectorLimit, static_cast<uint64_t>(sector) + 1);
  SetFatEntry(sector, value);
  // The new sector's own entry is set first, then the previous sector is linked to it.
  if (previous != FREESECT) SetFatEntry(previous, sector);
  return sector;
}

// ---- write-back ---------------------------------------------------------------------------

void TFATIndirect::Close() {
  FlushFatCache();
  if (!FModified) return;
  // DIFAT blocks after the first are written to their sectors, and FDifat[0] goes into the header
  // below.
  for (size_t b = 1; b < FDifat.size(); ++b)
    WriteAt(SectorOffset(FDifatSectors[b - 1]), FDifat[b].data(), FSectorSize);
  SetHeader32(hFirstDirectorySector, FDirectory.StartSector);
  SetHeader32(hFirstMiniFatSector, FMiniFat.StartSector);
  // The MiniFAT sector count is derived from its byte size.
  SetHeader32(hMiniFatSectors, static_cast<uint32_t>(FMiniFat.Size / FSectorSize));
  std::memcpy(FHeader + hDifat, FDifat[0].data(), 109 * 4);
  WriteAt(0, FHeader, sizeof FHeader);
  uint64_t size = static_cast<uint64_t>(FStream.Size());
  // The file is padded with 0xFF bytes to a whole sector: 512 + 700 bytes get 324 more.
  if (size > FFirstSectorOffset && (size - FFirstSectorOffset) % FSectorSize != 0) {
    std::vector<uint8_t> pad(FSectorSize - (size - FFirstSectorOffset) % FSectorSize, 0xFF);
    WriteAt(size, pad.data(), pad.size());
  }
  FModified = false;
}

}  // namespace quarlen
