// Memory and file streams; see UStreams.h.
#include "app/UStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "app/UFileSystem.h"

namespace quarlen {

int64_t TStream::Size() {
  int64_t position = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size can not be changed"); }

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError(WriteErrorText());
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // A memory source is written in one piece, with no staging copy.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
    int64_t position = memory->Position();
    if (count > memory->Size() - position) throw EStreamError("Stream read error");
    WriteBuffer(memory->Memory() + position, static_cast<size_t>(count));
    memory->SetPosition(position + count);
    return count;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  int64_t left = count;
  while (left > 0) {
    size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    source.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    left -= static_cast<int64_t>(chunk);
  }
  return count;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (FPosition >= FData.size()) return 0;
  size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  if (FPosition > FData.max_size() - count) return 0;
  size_t end = FPosition + count;
  if (end > FData.size()) {
    // Grow geometrically, so a stream written in small pieces costs linear time.
    if (end > FData.capacity()) FData.reserve(std::max(end, FData.capacity() * 2));
    if (FPosition >= FData.size()) {
      // Appending: the new bytes are copied in, not zero-filled first.
      FData.resize(FPosition);  // a gap before the position becomes zero bytes
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      FData.insert(FData.end(), bytes, bytes + count);
      FPosition = end;
      return count;
    }
    FData.resize(end);
  }
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  int64_t base = origin == soCurrent ? static_cast<int64_t>(FPosition)
                 : origin == soEnd   ? static_cast<int64_t>(FData.size())
                                     : 0;
  int64_t target = base + offset;
  if (target < 0) throw EStreamError("Trying to move to before beginning of stream.");
  FPosition = static_cast<size_t>(target);
  return target;
}

TFileStream::TFileStream(const std::string& fileName, TMode mode) : FFileName(fileName) {
  const char* how = mode == fmOpenRead        ? "rb"
                    : mode == fmOpenReadWrite ? "r+b"
                    : mode == fmCreateNew     ? "w+bx"
                                              : "w+b";
  FFile = std::fopen(fileName.c_str(), how);
  if (!FFile) {
    int error = errno;
    bool creating = mode == fmCreate || mode == fmCreateNew;
    throw EStreamError(std::string(creating ? "Cannot create file \"" : "Cannot open file \"") +
                       fileName + "\". " + std::strerror(error));
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  if (!FFile) return 0;
  if (FWriting) {
    std::fseek(FFile, 0, SEEK_CUR);  // C streams need a seek between writing and reading
    FWriting = false;
  }
  return std::fread(buffer, 1, count, FFile);
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  if (!FFile) return 0;
  if (!FWriting) {
    std::fseek(FFile, 0, SEEK_CUR);
    FWriting = true;
  }
  errno = 0;
  size_t written = std::fwrite(buffer, 1, count, FFile);
  if (written != count) {
    FFailed = true;
    FWriteError = errno ? errno : EIO;
  }
  return written;
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
  if (!FFile) throw EStreamError("Stream is closed");
  int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  if (origin == soCurrent && offset == 0) {
    long position = std::ftell(FFile);
    if (position < 0) throw EStreamError("Seek error on \"" + FFileName + "\"");
    return position;
  }
  if (offset > std::numeric_limits<long>::max() || offset < std::numeric_limits<long>::min() ||
      std::fseek(FFile, static_cast<long>(offset), whence) != 0) {
    const int error = errno;
    if (origin == soBeginning && offset < 0)
      throw EStreamError("Trying to move to before beginning of stream.");
    // A seek first writes out what the stream holds: a full disk or a file-size limit shows here.
    if (FWriting && std::ferror(FFile)) {
      FFailed = true;
      throw EStreamError("Cannot write file \"" + FFileName + "\". " + std::strerror(error));
    }
    throw EStreamError("Seek error on \"" + FFileName + "\". " + std::strerror(error));
  }
  FWriting = false;
  return std::ftell(FFile);
}

int64_t TFileStream::Size() {
  if (!FFile) return 0;
  long position = std::ftell(FFile);
  std::fseek(FFile, 0, SEEK_END);
  long size = std::ftell(FFile);
  std::fseek(FFile, position, SEEK_SET);
  FWriting = false;
  return size;
}

void TFileStream::SetSize(int64_t size) {
  // Through the open file: its name may not be the file's (a stream taken over has none).
  int error = EIO;
  if (!FFile || std::fflush(FFile) != 0 || !ResizeStreamFile(FFile, size, error))
    throw EStreamError("Cannot change the size of \"" + FFileName + "\". " + std::strerror(error));
  FWriting = false;
}

std::string TFileStream::WriteErrorText() const {
  return "Cannot write file \"" + FFileName + "\". " + std::strerror(FWriteError ? FWriteError : EIO);
}

void TFileStream::Close() {
  if (!FFile) return;
  // The first reason is the one to give: a write that fell short says why the flush fails too.
  const auto fail = [this] {
    FFailed = true;
    if (!FWriteError) FWriteError = errno;
  };
  errno = 0;
  if (std::fflush(FFile) != 0 || std::ferror(FFile)) fail();
  errno = 0;
  if (std::fclose(FFile) != 0) fail();
  FFile = nullptr;
  if (FFailed) throw EStreamError(WriteErrorText());
}

}  // namespace quarlen
