// See uvirtuallayer.h.
#include "spreadsheet/biff/uvirtuallayer.h"

#include <vector>

#include "spreadsheet/biff/uvirtuallayer_stream.h"

namespace quarlen {

TVirtualLayer::TVirtualLayer(TStream* stream, bool ownsStream)
    : FStream(stream), FOwnsStream(ownsStream) {
  // The position is reset only when a stream is given; a null stream is kept as it is, and the
  // destructor deletes it only when `ownsStream` was true.
  if (FStream) FStream->SetPosition(0);
}

TVirtualLayer::~TVirtualLayer() {
  // Each mounted layer gets ParentDestroying while this layer is still whole. Clearing FMounts
  // then destroys those layers, and only after that is the stream deleted.
  for (auto& mount : FMounts) mount.Layer->ParentDestroying();
  FMounts.clear();
  if (FOwnsStream) delete FStream;
}

void TVirtualLayer::Close() {
  // The base only forwards to the mounted layers. An override such as the compound-document layer
  // writes its own data first and then calls this.
  for (auto& mount : FMounts) mount.Layer->Close();
}

std::string TVirtualLayer::NormalizePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The `<=` bound makes the loop also see the empty piece after a trailing slash or an empty
  // path, and such pieces are dropped. For example, "a/./b/../c/" keeps "a" and "c" and gives
  // "/a/c". A ".." at the root has nothing to remove, so "/../x" gives "/x".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  // When every component cancels out, the result is the root "/".
  return result.empty() ? "/" : result;
}

void TVirtualLayer::Mount(const std::string& folder, std::unique_ptr<TVirtualLayer> layer) {
  std::lock_guard<std::mutex> guard(LockObject());
  // Setting the parent makes LockObject of the child return this layer's lock. Normalising the
  // folder lets Resolve compare plain strings.
  layer->FParent = this;
  layer->FMountPath = NormalizePath(folder);
  FMounts.push_back({layer->FMountPath, std::move(layer)});
}

TVirtualLayer* TVirtualLayer::Resolve(const std::string& path, std::string& inner) {
  std::string normal = NormalizePath(path);
  std::lock_guard<std::mutex> guard(LockObject());
  TVirtualMountPoint* best = nullptr;
  for (auto& mount : FMounts) {
    const std::string& f = mount.Folder;
    // A path counts as below a mount only when the character after the folder prefix is '/'. So
    // "/data" takes "/data" and "/data/x" but not "/database".
    bool below = normal == f || (normal.size() > f.size() && normal.compare(0, f.size(), f) == 0 &&
                                 normal[f.size()] == '/');
    // The longest folder wins, so with mounts "/a" and "/a/b" the path "/a/b/c" goes to "/a/b".
    // For two equal folders the strict `>` keeps the first one mounted.
    if (below && (!best || f.size() > best->Folder.size())) best = &mount;
  }
  if (!best) {
    inner = normal;
    return this;
  }
  // The folder prefix is cut off, so "/a/b/c" under "/a/b" becomes "/c", and "/a/b" itself becomes
  // "/".
  inner = NormalizePath(normal.substr(best->Folder.size()));
  return best->Layer.get();
}

std::unique_ptr<TVirtualLayer_Stream> TVirtualLayer::CreateStream(const std::string& path,
                                                                  uint16_t mode) {
  std::string inner;
  TVirtualLayer* layer = Resolve(path, inner);
  // The child resolves the inner path again against its own mounts, so nested mounts are followed
  // one level per call. On this layer the stream gets the caller's path as given.
  if (layer != this) return layer->CreateStream(inner, mode);
  return std::make_unique<TVirtualLayer_Stream>(*this, path, mode);
}

uint32_t TVirtualLayer::OpenFile(const std::string& path, uint16_t mode) {
  std::string inner;
  // Unlike CreateStream and FindList, this does not forward: a path inside a mounted layer gives
  // 0.
  if (Resolve(path, inner) != this) return 0;
  return DoOpenFile(inner, mode);
}

std::unique_ptr<TVirtualLayer_FolderList> TVirtualLayer::FindList(const std::string& folder,
                                                                  const std::string& mask) {
  std::string inner;
  TVirtualLayer* layer = Resolve(folder, inner);
  if (layer != this) return layer->FindList(inner, mask);
  std::lock_guard<std::mutex> guard(LockObject());
  std::unique_ptr<TVirtualLayer_FolderList> list = DoFindFiles(inner, mask);
  // A null listing from DoFindFiles is replaced by an empty one, so mount entries can still be
  // added.
  if (!list) list = std::make_unique<TVirtualLayer_FolderList>();
  for (auto& mount : FMounts) {
    // The parent of each mount folder is split off. "/a/b" gives cut 2, parent "/a" and name "b",
    // while "/x" gives cut 0 and parent "/". Mounts directly in the listed folder appear as
    // folders of size 0.
    size_t cut = mount.Folder.rfind('/');
    std::string parent = cut == 0 ? "/" : mount.Folder.substr(0, cut);
    if (parent == inner) list->Add(std::make_unique<TVirtualLayer_Item>(mount.Folder.substr(cut + 1), 0, true));
  }
  // Every mounted layer lists "..", unless its backend already gave one.
  if (FParent && !list->HasFolder(".."))
    list->Add(std::make_unique<TVirtualLayer_Item>("..", 0, true));
  return list;
}

bool TVirtualLayer::FileExists(const std::string& path) {
  std::string normal = NormalizePath(path);
  size_t cut = normal.rfind('/');
  // "/dir/f.txt" splits into folder "/dir" and name "f.txt". The path "/" leaves an empty name and
  // gives false.
  std::string folder = cut == 0 ? "/" : normal.substr(0, cut);
  std::string name = normal.substr(cut + 1);
  if (name.empty()) return false;
  // The name serves as the mask, and each listed name is then compared exactly, since a mask may
  // match more names than the one asked for.
  std::unique_ptr<TVirtualLayer_FolderList> list = FindList(folder, name);
  for (int i = 0; i < list->Count(); ++i)
    if ((*list)[i].Name == name) return true;
  return false;
}

bool TVirtualLayer::CopyByHandles(TVirtualLayer& from, const std::string& source,
                                  TVirtualLayer& to, const std::string& target) {
  // The two handles may belong to different layers. The source is opened for reading and the
  // target with fmVLCreate.
  uint32_t in = from.DoOpenFile(source, fmVLRead);
  if (in == 0) return false;
  uint32_t out = to.DoOpenFile(target, fmVLCreate);
  if (out == 0) {
    from.DoCloseFile(in);
    return false;
  }
  bool ok = true;
  int64_t left = from.DoGetFileSize(in);
  char buffer[1024];
  while (ok && left > 0) {
    // The copy runs in 1024-byte chunks, so 2500 bytes go as 1024, 1024 and 452. A short read or
    // write stops the loop with false, and both handles are closed on every path after the target
    // opened.
    int64_t chunk = left < 1024 ? left : 1024;
    ok = from.DoRead(in, buffer, chunk) == chunk && to.DoWrite(out, buffer, chunk) == chunk;
    left -= chunk;
  }
  from.DoCloseFile(in);
  to.DoCloseFile(out);
  return ok;
}

bool TVirtualLayer::DoCopyInLayer(const std::string& source, const std::string& target) {
  return CopyByHandles(*this, source, *this, target);
}

bool TVirtualLayer::DoMoveInLayer(const std::string& source, const std::string& target) {
  bool copied = DoCopyInLayer(source, target);
  // After a failed copy the target is deleted, so a partly written file is not left behind.
  DoDeleteFile(copied ? source : target);
  return copied;
}

bool TVirtualLayer::CopyFile(const std::string& source, const std::string& target) {
  std::string from, to;
  TVirtualLayer* a = Resolve(source, from);
  TVirtualLayer* b = Resolve(target, to);
  // When both paths resolve to one layer, its overridable in-layer copy is used; otherwise the
  // copy goes through handles of the two layers.
  if (a == b) return a->DoCopyInLayer(from, to);
  return CopyByHandles(*a, from, *b, to);
}

bool TVirtualLayer::MoveFile(const std::string& source, const std::string& target) {
  std::string from, to;
  TVirtualLayer* a = Resolve(source, from);
  TVirtualLayer* b = Resolve(target, to);
  if (a == b) return a->DoMoveInLayer(from, to);
  return DoMoveInLayer(NormalizePath(source), NormalizePath(target));
}

}  // namespace quarlen
