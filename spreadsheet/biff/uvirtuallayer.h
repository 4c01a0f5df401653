// A small virtual file system over a stream: paths, handles, listings, and other layers
// mounted at folders. The compound-document layer (uvirtuallayer_ole) implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStreams.h"
#include "spreadsheet/biff/uvirtuallayer_types.h"

namespace quarlen {

class TVirtualLayer_Stream;

// File-open modes of the layer.
constexpr uint16_t fmVLRead = 0;
constexpr uint16_t fmVLWrite = 1;
constexpr uint16_t fmVLReadWrite = 2;
constexpr uint16_t fmVLCreate = 0xFF00;

class TVirtualLayer {
 public:
  // Keeps the stream (owned only when `ownsStream`) and moves it to position 0.
  explicit TVirtualLayer(TStream* stream, bool ownsStream = false);
  virtual ~TVirtualLayer();
  TVirtualLayer(const TVirtualLayer&) = delete;
  TVirtualLayer& operator=(const TVirtualLayer&) = delete;

  virtual bool Initialize() { return true; }
  // Writes back what the layer changed, then the mounted layers; raises on failure.
  // Call before destruction when anything was written.
  virtual void Close();

  // A stream on the file at `path`; raises EStreamError "Unable to open " + path.
  std::unique_ptr<TVirtualLayer_Stream> CreateStream(const std::string& path, uint16_t mode);
  // Exact name comparison (letter case counting) over the folder's listing.
  bool FileExists(const std::string& path);
  // A handle of this layer, 0 on failure (also for a path inside a mounted layer).
  uint32_t OpenFile(const std::string& path, uint16_t mode);
  bool CloseFile(uint32_t handle) { return DoCloseFile(handle); }
  int64_t Read(uint32_t handle, void* buffer, int64_t count) { return DoRead(handle, buffer, count); }
  int64_t Write(uint32_t handle, const void* buffer, int64_t count) { return DoWrite(handle, buffer, count); }
  int64_t Seek(uint32_t handle, int64_t offset, int origin) { return DoSeek(handle, offset, origin); }
  int64_t GetFileSize(uint32_t handle) { return DoGetFileSize(handle); }
  std::unique_ptr<TVirtualLayer_FolderList> FindList(const std::string& folder, const std::string& mask);
  bool CopyFile(const std::string& source, const std::string& target);
  bool MoveFile(const std::string& source, const std::string& target);
  void DeleteFile(const std::string& path) { DoDeleteFile(NormalizePath(path)); }

  // Mounts `layer` (owned) at `folder`; paths below it go to that layer.
  void Mount(const std::string& folder, std::unique_ptr<TVirtualLayer> layer);
  // The lock guards mount-table look-ups and listings; a mounted layer uses its parent's.
  void Lock() { LockObject().lock(); }
  void Unlock() { LockObject().unlock(); }

  // "/" followed by the non-empty components; "." dropped, ".." removing the one before it.
  static std::string NormalizePath(std::string_view path);

 protected:
  virtual uint32_t DoOpenFile(const std::string& path, uint16_t mode) = 0;
  virtual bool DoCloseFile(uint32_t handle) = 0;
  virtual std::unique_ptr<TVirtualLayer_FolderList> DoFindFiles(const std::string& folder,
                                                                const std::string& mask) = 0;
  virtual int64_t DoSeek(uint32_t handle, int64_t offset, int origin) = 0;
  virtual int64_t DoRead(uint32_t handle, void* buffer, int64_t count) = 0;
  virtual int64_t DoWrite(uint32_t handle, const void* buffer, int64_t count) = 0;
  virtual int64_t DoGetFileSize(uint32_t handle) = 0;
  virtual void DoDeleteFile(const std::string& path) = 0;
  // Copies through handles of the layer that owns both paths.
  virtual bool DoCopyInLayer(const std::string& source, const std::string& target);
  // Copy, then delete the source when the copy succeeded, else the target.
  virtual bool DoMoveInLayer(const std::string& source, const std::string& target);
  // Called on every mounted layer when the layer it is mounted in goes away.
  virtual void ParentDestroying() {}

  TStream* FStream;

 private:
  struct TVirtualMountPoint {
    std::string Folder;  // normalised, without a trailing "/"
    std::unique_ptr<TVirtualLayer> Layer;
  };
  std::mutex& LockObject() { return FParent ? FParent->LockObject() : FLock; }
  // The layer that owns `path` and the path inside it.
  TVirtualLayer* Resolve(const std::string& path, std::string& inner);
  bool CopyByHandles(TVirtualLayer& from, const std::string& source, TVirtualLayer& to,
                     const std::string& target);

  std::mutex FLock;
  std::vector<TVirtualMountPoint> FMounts;
  bool FOwnsStream;
  TVirtualLayer* FParent = nullptr;
  std::string FMountPath;
};

}  // namespace quarlen
