// A seekable byte stream over a disk file that keeps a window of the file in memory, for the
// workbook's buffered-stream option and the temporary streams of the readers and writers.
//
// Use:
//   auto tmp = TBufStream::CreateTemp();               // temporary file, deleted when freed
//   auto out = TBufStream::Create(name, TFileStream::fmCreate);       // keeps its file
//   auto in  = TBufStream::Create(name, TFileStream::fmOpenRead | 0x40);  // reads it
// Small writes cost one memory copy; the file is touched only when the buffer (1 MiB by
// default) would overflow, and no file exists before then. Read loops until the count is met
// or the file ends. Writing to a stream opened for reading raises EStreamError. Call Flush()
// before freeing a kept file when a failure to write must be seen (the destructor cannot
// raise).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UStreams.h"

namespace quarlen {

// A file that cannot be created, or that exists where it must not.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TBufStream : public TStream {
 public:
  static constexpr uint16_t kModeCreate = 0xFF00;

  // fileName empty: a new temporary file (mkstemps under TMPDIR, made on first need).
  static std::unique_ptr<TBufStream> CreateBuffered(const std::string& fileName, bool keepFile,
                                                    int64_t bufSize = -1);
  static std::unique_ptr<TBufStream> CreateTemp(int64_t bufSize = -1, const std::string& namePrefix = "vqm");
  // mode as the platform file stream's: 0xFF00 create, low bits 0 read / 1 write / 2 both,
  // 0x40 (share) ignored. A stream opened for writing keeps its file; one opened for reading
  // never deletes it.
  static std::unique_ptr<TBufStream> Create(const std::string& fileName, uint16_t mode,
                                            int64_t bufSize = -1);

  ~TBufStream() override;
  TBufStream(const TBufStream&) = delete;
  TBufStream& operator=(const TBufStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;

  // Writes the buffer into the file (opening it when needed); raises EStreamError on failure.
  void Flush();

  // Empty for a temporary stream until its file is made.
  const std::string& FileName() const { return FFileName; }
  bool FileCreated() const { return FFileStream != nullptr; }
  bool IsWriting() const { return (FFileMode & 0xFF01) != 0; }

 private:
  TBufStream(const std::string& fileName, bool keepFile, int64_t bufSize);
  void OpenFile();
  void FillBuffer(int64_t position);
  int64_t BufferEnd() const { return FBufStart + static_cast<int64_t>(FBuffer.size()); }

  std::unique_ptr<TFileStream> FFileStream;
  std::vector<uint8_t> FBuffer;  // the file from FBufStart on
  size_t FBufPos = 0;
  int64_t FBufStart = 0;
  int64_t FFileSize = 0;
  bool FBufWritten = false;
  int64_t FBufSize = 1048576;
  bool FKeepTmpFile = false;
  std::string FFileName;
  uint16_t FFileMode = kModeCreate;
  std::string FTempPrefix = "vqm";
};

// Sets the stream's position to 0 (nothing for a null stream).
void ResetStream(TStream* stream);

// A new unique file under TMPDIR (or /tmp) whose name starts with prefix and ends with suffix;
// it exists, empty and private, when this returns. Raises EFCreateError when it cannot.
std::string CreateTempFileName(const std::string& prefix, const std::string& suffix = "");

}  // namespace quarlen
