// See vqmStreams.h.
#include "spreadsheet/vqmStreams.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quarlen {

namespace {

// Reads until count bytes arrived or the stream ends.
size_t ReadFully(TStream& stream, uint8_t* data, size_t count) {
  // A read of zero bytes counts as the end of the stream; shorter reads just loop, so fewer than
  // count bytes return only at the end.
  size_t done = 0;
  while (done < count) {
    size_t n = stream.Read(data + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

std::string CreateTempFileName(const std::string& prefix, const std::string& suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  // mkstemps fills the six X's in place and is told the suffix length: prefix "vqm" and suffix
  // ".tmp" give /tmp/vqmXXXXXX.tmp with 4 trailing bytes.
  std::string pattern = folder + prefix + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    int error = errno;
    throw EFCreateError("Cannot create a temporary file in \"" + folder + "\". " + std::strerror(error));
  }
  // Only the name is returned; the file stays on disk and OpenFile reopens it by name.
  close(fd);
  return std::string(name.data());
}

void ResetStream(TStream* stream) {
  if (stream != nullptr) stream->SetPosition(0);
}

// A bufSize of zero or less gives 1 MiB.
TBufStream::TBufStream(const std::string& fileName, bool keepFile, int64_t bufSize)
    : FBufSize(bufSize <= 0 ? 1048576 : bufSize), FKeepTmpFile(keepFile), FFileName(fileName) {}

std::unique_ptr<TBufStream> TBufStream::CreateBuffered(const std::string& fileName, bool keepFile,
                                                       int64_t bufSize) {
  return std::unique_ptr<TBufStream>(new TBufStream(fileName, keepFile, bufSize));
}

std::unique_ptr<TBufStream> TBufStream::CreateTemp(int64_t bufSize, const std::string& namePrefix) {
  auto stream = CreateBuffered("", false, bufSize);
  stream->FTempPrefix = namePrefix;
  return stream;
}

std::unique_ptr<TBufStream> TBufStream::Create(const std::string& fileName, uint16_t mode, int64_t bufSize) {
  // keepFile uses the same bits as IsWriting: 0xFF00 (create) or 1 (write) keep the file, 0x40
  // alone does not.
  auto stream = CreateBuffered(fileName, (mode & 0xFF01) != 0, bufSize);
  stream->FFileMode = mode;
  return stream;
}

TBufStream::~TBufStream() {
  try {
    if (FKeepTmpFile) Flush();
  } catch (const std::exception&) {
    // Nothing to report to from here; callers that care call Flush() first.
  }
  // Taken before the reset below, which clears FFileStream.
  bool created = FFileStream != nullptr && IsWriting();
  FFileStream.reset();
  // Only a file this stream made is removed: a name handed in for a stream that never wrote
  // is somebody else's file.
  if (!FKeepTmpFile && created && !FFileName.empty()) {
    std::error_code ec;
    std::filesystem::remove(FFileName, ec);
  }
}

void TBufStream::OpenFile() {
  if (FFileStream) return;
  if (FFileName.empty()) FFileName = CreateTempFileName(FTempPrefix, ".tmp");
  TFileStream::TMode mode;
  if ((FFileMode & 0xFF00) == 0xFF00) mode = TFileStream::fmCreate;
  else if ((FFileMode & 3) == 0) mode = TFileStream::fmOpenRead;
  else mode = TFileStream::fmOpenReadWrite;
  FFileStream = std::make_unique<TFileStream>(FFileName, mode);
  FFileSize = FFileStream->Size();
}

void TBufStream::Flush() {
  // Nothing to do when the buffer is empty, already matches the file, or the stream only reads.
  if (FBuffer.empty() || FBufWritten || !IsWriting()) return;
  OpenFile();
  FFileStream->SetPosition(FBufStart);
  FFileStream->WriteBuffer(FBuffer.data(), FBuffer.size());
  FFileSize = std::max(FFileSize, BufferEnd());
  // Example: 50 bytes buffered from 100 with FBufPos 20 write bytes 100 to 149 and leave FBufStart
  // 120, FBufPos 0.
  FBufStart += static_cast<int64_t>(FBufPos);  // the position stays where it was
  FBuffer.clear();
  FBufPos = 0;
  FBufWritten = true;
}

void TBufStream::FillBuffer(int64_t position) {
  FBufStart = position;
  FBufPos = 0;
  // Clamped to what is left of the file: 1 MiB buffers, a 1.5 MiB file and position 1 MiB read 0.5
  // MiB; at or past the end nothing is read.
  int64_t want = std::min(FBufSize, std::max<int64_t>(FFileSize - position, 0));
  FBuffer.resize(static_cast<size_t>(want));
  if (want > 0) {
    FFileStream->SetPosition(position);
    FBuffer.resize(ReadFully(*FFileStream, FBuffer.data(), FBuffer.size()));
  }
  // The loaded bytes equal the file, so Flush will not write them back.
  FBufWritten = true;
}

size_t TBufStream::Read(void* buffer, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (IsWriting()) {
    // A writing stream serves a read from memory only when all of it lies in the buffer; otherwise
    // the buffer goes to disk and the file is read directly.
    if (FBufPos + count <= FBuffer.size()) {
      std::memcpy(out, FBuffer.data() + FBufPos, count);
      FBufPos += count;
      return count;
    }
    int64_t p = Position();
    Flush();
    // With an empty buffer Flush opens nothing, so a stream with no file yet has nothing to read.
    if (!FFileStream) return 0;
    FFileStream->SetPosition(p);
    size_t n = ReadFully(*FFileStream, out, count);
    FBuffer.clear();
    FBufPos = 0;
    FBufStart = p + static_cast<int64_t>(n);
    return n;
  }
  size_t done = 0;
  while (done < count) {
    if (FBufPos < FBuffer.size()) {
      size_t n = std::min(count - done, FBuffer.size() - FBufPos);
      std::memcpy(out + done, FBuffer.data() + FBufPos, n);
      FBufPos += n;
      done += n;
      continue;
    }
    int64_t p = Position();
    OpenFile();
    if (p >= FFileSize) break;
    // Example: with 1 MiB buffers, a 3 MiB request whose first 200 KiB came from memory reads the
    // other 2.8 MiB directly.
    if (static_cast<int64_t>(count - done) >= FBufSize) {
      // Large reads go straight into the caller's memory.
      FFileStream->SetPosition(p);
      size_t n = ReadFully(*FFileStream, out + done, count - done);
      done += n;
      FBuffer.clear();
      FBufPos = 0;
      FBufStart = p + static_cast<int64_t>(n);
      break;
    }
    FillBuffer(p);
    // The file ended before its recorded size.
    if (FBuffer.empty()) break;
  }
  return done;
}

size_t TBufStream::Write(const void* buffer, size_t count) {
  if (!IsWriting()) throw EStreamError("Stream write error: \"" + FFileName + "\" is open for reading");
  if (count == 0) return 0;
  // Strictly below FBufSize: with 1048576, FBufPos 1048000 plus 576 bytes goes to the file
  // instead.
  if (static_cast<int64_t>(FBufPos + count) < FBufSize) {
    if (FBufPos + count > FBuffer.size()) FBuffer.resize(FBufPos + count);
    std::memcpy(FBuffer.data() + FBufPos, buffer, count);
    FBufPos += count;
    FBufWritten = false;
    return count;
  }
  int64_t p = Position();
  Flush();
  // Flush opens no file when the buffer is empty, so the file is opened here.
  OpenFile();
  FFileStream->SetPosition(p);
  size_t n = FFileStream->Write(buffer, count);
  FBuffer.clear();
  FBufPos = 0;
  FBufStart = p + static_cast<int64_t>(n);
  FFileSize = std::max(FFileSize, FBufStart);
  return n;
}

int64_t TBufStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case soBeginning: target = offset; break;
    case soCurrent: target = FBufStart + static_cast<int64_t>(FBufPos) + offset; break;
    default: target = Size() + offset; break;
  }
  if (target < 0) throw EStreamError("Trying to move to before beginning of stream.");
  // A target inside the buffer, its end included, only moves FBufPos and keeps the buffer.
  if (target >= FBufStart && target <= BufferEnd()) {
    FBufPos = static_cast<size_t>(target - FBufStart);
    return target;
  }
  if (IsWriting()) Flush();
  FBuffer.clear();
  FBufPos = 0;
  FBufStart = target;
  return target;
}

int64_t TBufStream::Size() {
  // A writing stream opens no file here; the position counts because a direct read or write leaves
  // it past the buffer's end.
  if (!IsWriting()) OpenFile();
  return std::max({FFileSize, BufferEnd(), FBufStart + static_cast<int64_t>(FBufPos)});
}

}  // namespace quarlen
