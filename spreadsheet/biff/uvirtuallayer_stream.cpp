// See uvirtuallayer_stream.h.
#include "spreadsheet/biff/uvirtuallayer_stream.h"

#include "spreadsheet/biff/uvirtuallayer.h"

namespace quarlen {

TVirtualLayer_Stream::TVirtualLayer_Stream(TVirtualLayer& layer, const std::string& fileName,
                                           uint16_t mode)
    : FLayer(layer), FHandle(layer.OpenFile(fileName, mode)), FFileName(fileName) {
  // A zero handle means the layer could not open the file; zero later also marks a closed stream,
  // which lets Close run more than once.
  if (FHandle == 0) throw EStreamError("Unable to open " + fileName);
}

TVirtualLayer_Stream::~TVirtualLayer_Stream() {
  try {
    Close();
  } catch (...) {
  }
}

void TVirtualLayer_Stream::Close() {
  if (FHandle == 0) return;
  // The handle is cleared before CloseFile, so if CloseFile raises the stream still counts as
  // closed and the destructor does not close it again.
  uint32_t handle = FHandle;
  FHandle = 0;
  FLayer.CloseFile(handle);
}

size_t TVirtualLayer_Stream::Read(void* buffer, size_t count) {
  return static_cast<size_t>(FLayer.Read(FHandle, buffer, static_cast<int64_t>(count)));
}

size_t TVirtualLayer_Stream::Write(const void* buffer, size_t count) {
  return static_cast<size_t>(FLayer.Write(FHandle, buffer, static_cast<int64_t>(count)));
}

int64_t TVirtualLayer_Stream::Seek(int64_t offset, int origin) {
  // Any unknown origin is taken as soBeginning.
  if (origin != soBeginning && origin != soCurrent && origin != soEnd) origin = soBeginning;
  return FLayer.Seek(FHandle, offset, origin);
}

}  // namespace quarlen
