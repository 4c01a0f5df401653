// The compound-document layer: a compound document seen as folders (storages) and files
// (streams) by path, over the sector engine of uvirtuallayer_ole_helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/biff/uvirtuallayer.h"
#include "spreadsheet/biff/uvirtuallayer_ole_helpers.h"

namespace quarlen {

class TVirtualLayer_OLE : public TVirtualLayer {
 public:
  explicit TVirtualLayer_OLE(TStream& stream);
  ~TVirtualLayer_OLE() override;

  // Reads the header and every entry of the directory chain; false when the stream is not a
  // compound document or its directory is empty.
  bool Initialize() override;
  // Makes the stream a new, empty compound document and opens it.
  void Format();
  // When something was written: the directory, then FAT, DIFAT and header. Raises on failure.
  void Close() override;

  const std::vector<TWCBFStructuredStorageDirectoryEntry>& Directory() const { return FDirectory; }

 protected:
  uint32_t DoOpenFile(const std::string& path, uint16_t mode) override;
  bool DoCloseFile(uint32_t handle) override;
  std::unique_ptr<TVirtualLayer_FolderList> DoFindFiles(const std::string& folder,
                                                        const std::string& mask) override;
  int64_t DoSeek(uint32_t handle, int64_t offset, int origin) override;
  int64_t DoRead(uint32_t handle, void* buffer, int64_t count) override;
  int64_t DoWrite(uint32_t handle, const void* buffer, int64_t count) override;
  int64_t DoGetFileSize(uint32_t handle) override;
  void DoDeleteFile(const std::string& path) override;

 public:
  // The operations nothing calls: renaming, folders, free space and the writable query.
  void RenameFile(const std::string& source, const std::string& target);
  void MakeFolder(const std::string& path);
  void RemoveFolder(const std::string& path);
  int64_t GetFreeSpace(const std::string&) { return 0; }
  bool IsWritable() { return true; }

 private:
  struct THandleSlot {
    uint32_t Entry = NOSTREAM;
    TWCBFOpenStream Record;
  };
  THandleSlot* SlotOf(uint32_t handle);
  // The entry at `path` (NOSTREAM when there is none): names compared with a-z upper-cased.
  uint32_t FindEntry(const std::string& path);
  // Searches the sibling tree under `root` without recursion; a link out of the directory
  // or an entry met twice is "Damaged stream".
  uint32_t SearchTree(uint32_t root, const std::u16string& name, std::vector<bool>& seen);
  void InsertIntoTree(uint32_t folder, uint32_t entry);

  std::unique_ptr<TFATIndirect> FFAT;
  std::vector<THandleSlot> FHandles;
  std::vector<TWCBFStructuredStorageDirectoryEntry> FDirectory;
};

// Compound-document names are UTF-16; paths are UTF-8. Invalid sequences become U+FFFD.
std::u16string OleNameFromUtf8(std::string_view text);
std::string OleNameToUtf8(const std::u16string& name);

}  // namespace quarlen
