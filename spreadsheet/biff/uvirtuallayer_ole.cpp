// See uvirtuallayer_ole.h. The directory is held in memory while the layer lives; entries
// are found only through the sibling trees, walked with an explicit stack and a visited set.
#include "spreadsheet/biff/uvirtuallayer_ole.h"

#include <algorithm>
#include <cstring>

#include "text/UUtf8.h"

namespace quarlen {

namespace {

// Only a–z are upper-cased; every other code unit, non-ASCII letters included, compares as it is.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// The directory order of the format: shorter names first, then by upper-cased code units.
int CompareNames(const std::u16string& a, const std::u16string& b) {
  // Length decides first, so "ZZ" sorts before "AAA". For equal lengths, "abc" against "ABD"
  // compares C with D and gives -1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty components are dropped, so "/a//b/" gives {"a", "b"}. Unlike NormalizePath, "." and ".."
  // are kept as names.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::u16string OleNameFromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte sets the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A continuation byte or any other lead gives 0, and so does a sequence running past the
    // end. Either way the result is one U+FFFD, and only that byte is consumed.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      ++i;
    } else {
      // `0x7F >> len` keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and
      // 0x07 for 4.
      cp = len == 1 ? c : c & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // On a bad continuation byte, a value above 0x10FFFF or a surrogate, only the lead byte is
      // consumed, so the bytes after it are scanned again as new sequences.
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        ++i;
      } else {
        i += len;
      }
    }
    // Code points above the BMP are split into a surrogate pair. U+1F600 gives 0xF600, so the high
    // unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string OleNameToUtf8(const std::u16string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    uint32_t cp = name[i];
    // Only a high surrogate followed by a low one is joined back into one code point; a lone
    // surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8Char(out, cp);
  }
  return out;
}

TVirtualLayer_OLE::TVirtualLayer_OLE(TStream& stream)
    : TVirtualLayer(&stream), FFAT(std::make_unique<TFATIndirect>(stream)) {}

TVirtualLayer_OLE::~TVirtualLayer_OLE() = default;

void TVirtualLayer_OLE::Format() {
  // One engine builds the new header and directory and writes them back in Close. A fresh engine
  // then reads the result the same way an existing file is read.
  FFAT = std::make_unique<TFATIndirect>(*FStream);
  FFAT->Initialize(true);
  FFAT->Close();
  FFAT = std::make_unique<TFATIndirect>(*FStream);
  Initialize();
}

bool TVirtualLayer_OLE::Initialize() {
  // Handle slots are rebuilt. Slot 0 is filled here with Entry 0, so user handles from DoOpenFile
  // start at 2.
  FHandles.clear();
  FDirectory.clear();
  if (!FFAT->Initialize(false)) return false;
  THandleSlot directory;
  directory.Entry = 0;
  directory.Record = FFAT->DirectoryRecord().CopyWithoutBuffer();
  FHandles.push_back(std::move(directory));
  // Every entry of the chain: an unused one may come before used ones.
  TWCBFOpenStream& chain = FFAT->DirectoryRecord();
  // The directory size is a whole number of sectors, so one 512-byte sector gives four entries.
  size_t count = static_cast<size_t>(chain.Size / OLE_DIRECTORY_ENTRY_SIZE);
  FDirectory.resize(count);
  chain.Position = 0;
  // A short read of the directory chain raises.
  if (count > 0 && FFAT->ReadChain(chain, FDirectory.data(), count * OLE_DIRECTORY_ENTRY_SIZE) !=
                       count * OLE_DIRECTORY_ENTRY_SIZE)
    RaiseDamagedStream();
  return !FDirectory.empty();
}

void TVirtualLayer_OLE::Close() {
  // When nothing was modified, only FFAT->Close runs, and it returns after flushing the FAT cache.
  if (FFAT->Modified()) {
    TWCBFOpenStream& mini = FFAT->MiniStreamRecord();
    // The root entry records where the mini stream lives now, since CloseChain may have grown or
    // moved it.
    FDirectory[0].StartSector = mini.StartSector;
    FDirectory[0].SizeLow = static_cast<uint32_t>(mini.Size);
    FDirectory[0].SizeHigh = 0;
    // Unused entries at the end are dropped, and the last sector is filled with proper
    // unused entries (which also end the directory for readers that stop at one).
    size_t used = FDirectory.size();
    while (used > 1 && !FDirectory[used - 1].IsUsed()) --used;
    // For example, 512-byte sectors hold four entries, so five used entries are padded to eight.
    size_t perSector = FFAT->SectorSize() / OLE_DIRECTORY_ENTRY_SIZE;
    std::vector<TWCBFStructuredStorageDirectoryEntry> entries(FDirectory.begin(), FDirectory.begin() + used);
    for (auto& entry : entries)
      if (!entry.IsUsed()) entry = TWCBFStructuredStorageDirectoryEntry::Free();
    entries.resize((used + perSector - 1) / perSector * perSector,
                   TWCBFStructuredStorageDirectoryEntry::Free());
    TWCBFOpenStream& chain = FFAT->DirectoryRecord();
    chain.Position = 0;
    // The directory is written from offset 0 through its chain record, and WriteChain allocates
    // sectors when the entries need more than the chain holds.
    FFAT->WriteChain(chain, entries.data(), entries.size() * OLE_DIRECTORY_ENTRY_SIZE);
  }
  // The engine closes after the directory, so the FAT and header it writes include any sectors the
  // directory write took.
  FFAT->Close();
  TVirtualLayer::Close();
}

TVirtualLayer_OLE::THandleSlot* TVirtualLayer_OLE::SlotOf(uint32_t handle) {
  // Handles are 1-based. A handle of 0, one past the table or one whose slot was freed gives null.
  if (handle == 0 || handle > FHandles.size()) return nullptr;
  THandleSlot& slot = FHandles[handle - 1];
  return slot.Entry == NOSTREAM ? nullptr : &slot;
}

uint32_t TVirtualLayer_OLE::SearchTree(uint32_t root, const std::u16string& name,
                                       std::vector<bool>& seen) {
  std::vector<uint32_t> stack{root};
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    if (i == NOSTREAM) continue;
    // `seen` is shared across all steps of a FindEntry walk, so an entry reachable twice raises,
    // whether it sits in one tree or under two folders.
    if (i >= FDirectory.size() || seen[i]) RaiseDamagedStream();
    seen[i] = true;
    const auto& entry = FDirectory[i];
    // Unused entries are not returned, but their sibling links are still followed.
    if (entry.IsUsed() && SameName(entry.NameText(), name)) return i;
    stack.push_back(entry.RightSibling);
    stack.push_back(entry.LeftSibling);  // the left subtree first
  }
  return NOSTREAM;
}

uint32_t TVirtualLayer_OLE::FindEntry(const std::string& path) {
  // A directory holding only the root finds nothing, not even "/".
  if (FDirectory.size() < 2) return NOSTREAM;
  std::vector<bool> seen(FDirectory.size());
  // The root is marked seen at the start, so a link that leads back to entry 0 raises.
  seen[0] = true;
  uint32_t current = 0;
  for (const std::string& part : SplitPath(path)) {
    // Each component is searched among the children of the previous entry. Under an entry whose
    // Child is NOSTREAM, SearchTree returns NOSTREAM at once.
    current = SearchTree(FDirectory[current].Child, OleNameFromUtf8(part), seen);
    if (current == NOSTREAM) return NOSTREAM;
  }
  return current;
}

void TVirtualLayer_OLE::InsertIntoTree(uint32_t folder, uint32_t entry) {
  // A folder without children takes the new entry as its direct child.
  if (FDirectory[folder].Child == NOSTREAM) {
    FDirectory[folder].Child = entry;
    return;
  }
  std::u16string name = FDirectory[entry].NameText();
  std::vector<bool> seen(FDirectory.size());
  uint32_t node = FDirectory[folder].Child;
  for (;;) {
    if (node >= FDirectory.size() || seen[node]) RaiseDamagedStream();
    seen[node] = true;
    // This is a binary-tree descent by CompareNames: smaller names go left, all others right, so
    // an equal name ends up on the right. The entry is linked as a leaf.
    uint32_t& link = CompareNames(name, FDirectory[node].NameText()) < 0
                         ? FDirectory[node].LeftSibling
                         : FDirectory[node].RightSibling;
    if (link == NOSTREAM) {
      link = entry;
      return;
    }
    node = link;
  }
}

uint32_t TVirtualLayer_OLE::DoOpenFile(const std::string& path, uint16_t mode) {
  uint32_t index = FindEntry(path);
  // Without fmVLCreate a missing path gives 0. In any mode, a path naming a storage or the root
  // gives 0.
  if (index == NOSTREAM && mode != fmVLCreate) return 0;
  if (index != NOSTREAM && FDirectory[index].ObjectType != STGTY_STREAM) return 0;
  if (mode == fmVLCreate) {
    if (index == NOSTREAM) {
      std::string normal = NormalizePath(path);
      size_t cut = normal.rfind('/');
      std::u16string name = OleNameFromUtf8(normal.substr(cut + 1));
      // Names are never cut short: one the format cannot hold is not created.
      if (name.empty() || name.size() > 31) return 0;
      // A name directly under "/" goes into the root (entry 0). Otherwise the parent must exist
      // and be a storage or the root.
      uint32_t folder = cut == 0 ? 0 : FindEntry(normal.substr(0, cut));
      if (folder == NOSTREAM || FDirectory.empty() ||
          (FDirectory[folder].ObjectType != STGTY_STORAGE && FDirectory[folder].ObjectType != STGTY_ROOT))
        return 0;
      FFAT->SetModified();
      index = NOSTREAM;
      // The first STGTY_EMPTY entry after the root is reused, and only when there is none is an
      // entry appended.
      for (size_t i = 1; i < FDirectory.size(); ++i)
        if (FDirectory[i].ObjectType == STGTY_EMPTY) {
          index = static_cast<uint32_t>(i);
          break;
        }
      if (index == NOSTREAM) {
        index = static_cast<uint32_t>(FDirectory.size());
        FDirectory.push_back(TWCBFStructuredStorageDirectoryEntry::Free());
      }
      FDirectory[index] = TWCBFStructuredStorageDirectoryEntry::New(STGTY_STREAM);
      FDirectory[index].SetName(name);
      InsertIntoTree(folder, index);
    } else {
      // Creating over an existing stream truncates it. Its chain is freed in the MiniFAT or in the
      // FAT, chosen by its size against the cutoff, and the entry is left with no sectors and size
      // 0.
      FFAT->SetModified();
      auto& entry = FDirectory[index];
      int64_t size = FFAT->EntrySize(entry);
      if (entry.StartSector < MAXREGSECT) FFAT->FreeChain(entry.StartSector, size < OLE_MINI_STREAM_CUTOFF);
      entry.StartSector = ENDOFCHAIN;
      entry.SizeLow = entry.SizeHigh = 0;
    }
  }
  const auto& entry = FDirectory[index];
  TWCBFOpenStream record;
  // A stream below the cutoff is loaded whole into the record's buffer; a larger one has its
  // sector chain walked now.
  FFAT->OpenChain(record, entry.StartSector, FFAT->EntrySize(entry), mode);
  size_t slot = 0;
  while (slot < FHandles.size() && FHandles[slot].Entry != NOSTREAM) ++slot;
  if (slot == FHandles.size()) FHandles.emplace_back();
  FHandles[slot].Entry = index;
  FHandles[slot].Record = std::move(record);
  return static_cast<uint32_t>(slot + 1);
}

bool TVirtualLayer_OLE::DoCloseFile(uint32_t handle) {
  THandleSlot* slot = SlotOf(handle);
  if (!slot) return false;
  uint32_t index = slot->Entry;
  // The slot is free whatever happens below.
  TWCBFOpenStream record = std::move(slot->Record);
  slot->Entry = NOSTREAM;
  slot->Record.Reset();
  // CloseChain may write the buffer to new mini sectors and change StartSector, so the entry is
  // updated from the record after it.
  FFAT->CloseChain(record);
  // WriteChain sets Dirty even for a zero-byte write. SizeHigh can be 0 because WriteChain refuses
  // positions past 32 bits.
  if (record.Dirty) {
    FDirectory[index].StartSector = record.StartSector;
    FDirectory[index].SizeLow = static_cast<uint32_t>(record.Size);
    FDirectory[index].SizeHigh = 0;
  }
  return true;
}

std::unique_ptr<TVirtualLayer_FolderList> TVirtualLayer_OLE::DoFindFiles(const std::string& folder,
                                                                         const std::string& mask) {
  auto list = std::make_unique<TVirtualLayer_FolderList>();
  // A folder with no components means the root, unless the directory holds only the root.
  uint32_t index = SplitPath(folder).empty() ? (FDirectory.size() < 2 ? NOSTREAM : 0) : FindEntry(folder);
  if (index == NOSTREAM) return list;
  TMaskFile matcher(mask);
  std::vector<bool> seen(FDirectory.size());
  // Only the sibling tree under the folder's Child is walked, so the listing holds one level.
  seen[index] = true;
  std::vector<uint32_t> stack{FDirectory[index].Child};
  while (!stack.empty()) {
    uint32_t i = stack.back();
    stack.pop_back();
    if (i == NOSTREAM) continue;
    if (i >= FDirectory.size() || seen[i]) RaiseDamagedStream();
    seen[i] = true;
    const auto& entry = FDirectory[i];
    if (entry.IsUsed()) {
      std::string name = OleNameToUtf8(entry.NameText());
      if (matcher.Matches(name)) {
        // Only STGTY_STORAGE entries are listed as folders, and with size 0.
        bool isFolder = entry.ObjectType == STGTY_STORAGE;
        list->Add(std::make_unique<TVirtualLayer_Item>(name, isFolder ? 0 : FFAT->EntrySize(entry), isFolder));
      }
    }
    stack.push_back(entry.RightSibling);
    stack.push_back(entry.LeftSibling);
  }
  return list;
}

int64_t TVirtualLayer_OLE::DoSeek(uint32_t handle, int64_t offset, int origin) {
  THandleSlot* slot = SlotOf(handle);
  // An invalid handle gives -1 here, while read, write and size give 0.
  return slot ? FFAT->SeekChain(slot->Record, offset, origin) : -1;
}

int64_t TVirtualLayer_OLE::DoRead(uint32_t handle, void* buffer, int64_t count) {
  THandleSlot* slot = SlotOf(handle);
  if (!slot || count <= 0) return 0;
  return static_cast<int64_t>(FFAT->ReadChain(slot->Record, buffer, static_cast<size_t>(count)));
}

int64_t TVirtualLayer_OLE::DoWrite(uint32_t handle, const void* buffer, int64_t count) {
  THandleSlot* slot = SlotOf(handle);
  if (!slot || count <= 0) return 0;
  return static_cast<int64_t>(FFAT->WriteChain(slot->Record, buffer, static_cast<size_t>(count)));
}

int64_t TVirtualLayer_OLE::DoGetFileSize(uint32_t handle) {
  THandleSlot* slot = SlotOf(handle);
  // The size comes from the directory entry, which DoCloseFile updates, so bytes written through a
  // handle that is still open are not counted.
  return slot ? FFAT->EntrySize(FDirectory[slot->Entry]) : 0;
}

void TVirtualLayer_OLE::DoDeleteFile(const std::string&) {
  // MoveFile and DoMoveInLayer call this after copying, so a move within this layer throws once
  // the copy is done.
  throw Exception("Not implemented or not possible to be done.");
}

void TVirtualLayer_OLE::RenameFile(const std::string&, const std::string&) {
  throw Exception("Not implemented or not possible to be done.");
}

void TVirtualLayer_OLE::MakeFolder(const std::string&) {
  throw Exception("Not implemented or not possible to be done.");
}

void TVirtualLayer_OLE::RemoveFolder(const std::string&) {
  throw Exception("Not implemented or not possible to be done.");
}

}  // namespace quarlen
