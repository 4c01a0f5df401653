// The sector engine of OLE2 compound documents (the Compound File Binary Format): header,
// FAT, DIFAT, MiniFAT, mini stream and directory chains. Reads any conforming file and
// writes new ones; every number taken from a file is checked before it is used, so a damaged
// file ends in "Damaged stream" instead of a hang, a crash or a forged allocation.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "app/UStreams.h"

namespace quarlen {

static_assert(std::endian::native == std::endian::little,
              "compound documents are little-endian and read by plain copies");

constexpr uint32_t FREESECT = 0xFFFFFFFF;    // also the empty link of a directory entry
constexpr uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr uint32_t FATSECT = 0xFFFFFFFD;
constexpr uint32_t DIFSECT = 0xFFFFFFFC;
constexpr uint32_t MAXREGSECT = 0xFFFFFFF0;  // every value from here up ends a chain
constexpr uint32_t NOSTREAM = 0xFFFFFFFF;
constexpr uint32_t OLE_MINI_SECTOR_SIZE = 64;
constexpr uint32_t OLE_MINI_STREAM_CUTOFF = 4096;
constexpr int OLE_DIRECTORY_ENTRY_SIZE = 128;

// Access modes of a chain (the platform's file-open modes).
constexpr uint16_t fmOLERead = 0;
constexpr uint16_t fmOLEWrite = 1;
constexpr uint16_t fmOLEReadWrite = 2;
constexpr uint16_t fmOLECreate = 0xFF00;

// Object types of a directory entry.
constexpr uint8_t STGTY_EMPTY = 0;
constexpr uint8_t STGTY_STORAGE = 1;
constexpr uint8_t STGTY_STREAM = 2;
constexpr uint8_t STGTY_ROOT = 5;

// One 128-byte directory entry, laid out as in the file.
struct TWCBFStructuredStorageDirectoryEntry {
  char16_t Name[32];      // UTF-16LE, terminated
  uint16_t NameLength;    // bytes including the terminator; 0 = unused entry
  uint8_t ObjectType;
  uint8_t Colour;         // 0 red, 1 black
  uint32_t LeftSibling;
  uint32_t RightSibling;
  uint32_t Child;
  uint8_t ClassId[16];
  uint32_t StateBits;
  uint32_t CreationTime[2];
  uint32_t ModificationTime[2];
  uint32_t StartSector;
  uint32_t SizeLow;
  uint32_t SizeHigh;

  // An unused entry as written: zero bytes with empty links.
  static TWCBFStructuredStorageDirectoryEntry Free();
  // A new entry of the given type: black, no links, start ENDOFCHAIN, size 0, name length 2.
  static TWCBFStructuredStorageDirectoryEntry New(uint8_t objectType);
  static TWCBFStructuredStorageDirectoryEntry Root();
  bool IsUsed() const { return NameLength != 0 && ObjectType != STGTY_EMPTY; }
  // The name up to its terminator, at most 31 code units.
  std::u16string NameText() const;
  void SetName(const std::u16string& name);  // at most 31 code units
};
static_assert(sizeof(TWCBFStructuredStorageDirectoryEntry) == OLE_DIRECTORY_ENTRY_SIZE);

// One open chain: a stream, the directory, the MiniFAT or the mini stream.
struct TWCBFOpenStream {
  uint32_t StartSector = ENDOFCHAIN;
  int64_t Position = 0;
  int64_t Size = 0;
  bool Dirty = false;
  uint16_t Mode = fmOLEReadWrite;
  bool Internal = false;     // the engine's own chains ignore the access mode
  bool HasBuffer = false;    // a small stream held in memory while open
  std::vector<uint8_t> Buffer;
  // The chain's sectors in order, once walked (walked at most once per open).
  bool ChainKnown = false;
  std::vector<uint32_t> Chain;

  void Reset();
  TWCBFOpenStream CopyWithoutBuffer() const;
};

class TFATIndirect {
 public:
  // Keeps the stream (not owned) and moves it to position 0.
  explicit TFATIndirect(TStream& stream);
  // Frees without writing back: call Close to finish a file.
  ~TFATIndirect() = default;
  TFATIndirect(const TFATIndirect&) = delete;
  TFATIndirect& operator=(const TFATIndirect&) = delete;

  // With `create`, writes a new header and Root Entry. Without, reads and checks the header:
  // false when the stream is not a compound document (too short, wrong signature, sector
  // shifts other than 9/6 in version 3 or 12/6 in version 4); a major version other than 3
  // or 4 raises "OLE file version %d not supported.". A damaged DIFAT, directory or MiniFAT
  // chain raises "Damaged stream".
  bool Initialize(bool create);

  // Fills a record; a stream below the cutoff is loaded from the mini stream into memory, a
  // larger one has its chain walked, and a size that its chain cannot hold is "Damaged stream".
  void OpenChain(TWCBFOpenStream& record, uint32_t startSector, int64_t size, uint16_t mode);
  size_t ReadChain(TWCBFOpenStream& record, void* buffer, size_t count);
  size_t WriteChain(TWCBFOpenStream& record, const void* buffer, size_t count);
  int64_t SeekChain(TWCBFOpenStream& record, int64_t offset, int origin);
  // Stores a small stream's changed buffer into the mini stream and frees the buffer.
  void CloseChain(TWCBFOpenStream& record);
  // Marks every sector (or mini sector) of a chain free.
  void FreeChain(uint32_t startSector, bool small);
  // Takes a free sector near `hint`, marks it `value`, links `previous` (FREESECT: none) to it.
  uint32_t AllocateSector(uint32_t hint, uint32_t previous, uint32_t value);

  // The write-back: FAT, DIFAT and header, and the file padded to whole sectors; only when
  // something was written. Raises when the stream cannot be written.
  void Close();

  void SetModified() { FModified = true; }
  bool Modified() const { return FModified; }
  uint32_t SectorSize() const { return FSectorSize; }
  int MajorVersion() const { return FMajorVersion; }
  // A directory entry's stream size (version 3 ignores the high 32 bits).
  int64_t EntrySize(const TWCBFStructuredStorageDirectoryEntry& entry) const;
  TWCBFOpenStream& DirectoryRecord() { return FDirectory; }
  TWCBFOpenStream& MiniStreamRecord() { return FMiniStream; }

 private:
  struct TLocation {
    size_t Block, Slot, Entry;
  };
  TLocation Locate(uint64_t sector) const;
  uint64_t SectorOf(size_t block, size_t slot, size_t entry) const;
  size_t SlotsOf(size_t block) const { return block == 0 ? 109 : FEntries - 1; }
  uint64_t SectorOffset(uint32_t sector) const {
    return FFirstSectorOffset + static_cast<uint64_t>(sector) * FSectorSize;
  }
  uint32_t Header32(size_t offset) const;
  void SetHeader32(size_t offset, uint32_t value);
  void SetupGeometry(unsigned sectorShift);

  void ReadSector(uint32_t sector, void* buffer);  // the whole sector or "Damaged stream"
  void WriteAt(uint64_t offset, const void* buffer, size_t count);
  void LoadFatSector(uint32_t fatSector);
  void FlushFatCache();
  uint32_t FatSectorFor(uint64_t sector);  // reading: checked, else "Damaged stream"
  uint32_t NextSector(uint32_t sector);
  void SetFatEntry(uint32_t sector, uint32_t value);
  std::vector<uint32_t> WalkChain(uint32_t startSector);
  void EnsureChain(TWCBFOpenStream& record);

  uint32_t EnsureFatSector(size_t block, size_t slot);
  uint32_t FirstFreeInCache(size_t block, size_t slot);
  uint32_t AddDifatSector();
  uint32_t FindFreeSector(uint32_t hint);

  size_t WriteSectors(TWCBFOpenStream& record, const uint8_t* data, size_t count);
  void LoadMiniFat();
  void StoreMiniFat();
  std::vector<uint32_t> AllocateMiniSectors(size_t count);
  void LoadSmallStream(TWCBFOpenStream& record);

  TStream& FStream;
  bool FModified = false;
  bool FCreated = false;
  uint32_t FCacheSector = FREESECT;  // the FAT sector in the cache
  std::vector<uint32_t> FCache;
  bool FCacheDirty = false;
  uint8_t FHeader[512] = {};
  int FMajorVersion = 3;
  uint32_t FSectorSize = 512;
  uint64_t FEntries = 128;      // E: FAT entries per sector
  uint64_t FN0 = 109 * 128;     // sectors the header's DIFAT covers
  uint64_t FFirstSectorOffset = 512;
  // Sectors the file holds (read) or that have been handed out (written): no chain, FAT or
  // DIFAT reference may reach past it.
  uint64_t FSectorLimit = 0;
  std::vector<std::vector<uint32_t>> FDifat;  // block 0: the header's 109 slots
  std::vector<uint32_t> FDifatSectors;        // where blocks 1.. live
  TWCBFOpenStream FDirectory, FMiniFat, FMiniStream;
  bool FMiniFatLoaded = false;
  std::vector<uint32_t> FMiniFatTable;
};

// "Damaged stream", the one message of every damaged structure.
[[noreturn]] void RaiseDamagedStream();

}  // namespace quarlen
