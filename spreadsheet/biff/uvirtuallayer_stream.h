// A stream on one file of a virtual layer: reads, writes and seeks go to the layer with the
// file's handle, which is closed when the stream goes away.
#pragma once

#include <string>

#include "app/UStreams.h"

namespace quarlen {

class TVirtualLayer;

class TVirtualLayer_Stream : public TStream {
 public:
  // Opens the file; raises EStreamError "Unable to open " + file name when it cannot.
  TVirtualLayer_Stream(TVirtualLayer& layer, const std::string& fileName, uint16_t mode);
  // Closes the handle when Close was not called; a failure then goes unreported.
  ~TVirtualLayer_Stream() override;
  TVirtualLayer_Stream(const TVirtualLayer_Stream&) = delete;
  TVirtualLayer_Stream& operator=(const TVirtualLayer_Stream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  // Closes the handle (a small stream goes to the mini stream here); raises on failure.
  void Close();
  const std::string& FileName() const { return FFileName; }

 private:
  TVirtualLayer& FLayer;
  uint32_t FHandle;
  std::string FFileName;
};

}  // namespace quarlen
