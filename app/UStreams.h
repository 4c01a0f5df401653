// Seekable byte streams shared by the file-format code: the abstract stream, a growing memory
// stream and a buffered file stream, with the stream error class they raise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/UExceptions.h"

namespace quarlen {

// Failures of a stream operation (read past a damaged structure, cannot write, bad seek).
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  // Bytes actually moved; fewer than asked at the end of the stream or on failure.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // The new position; origin is a TSeekOrigin.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Size();  // seeks to the end and back unless a stream knows better
  // Cuts or extends the stream; raises EStreamError where that is not possible.
  virtual void SetSize(int64_t size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // As Read/Write, but anything short raises EStreamError ("Stream read error" /
  // "Stream write error").
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
  // Copies `count` bytes from the source's position; 0 copies the whole source from its start.
  // Returns the bytes copied; a short read or write raises EStreamError.
  int64_t CopyFrom(TStream& source, int64_t count);

 protected:
  // What a short write raises: a stream that knows why says so.
  virtual std::string WriteErrorText() const { return "Stream write error"; }
};

// Bytes in memory. Writing past the end grows the stream; a gap left by a seek past the end
// reads as zero bytes.
class TMemoryStream : public TStream {
 public:
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  void Clear() {
    FData.clear();
    FPosition = 0;
  }
  void SetSize(int64_t size) override { FData.resize(static_cast<size_t>(size)); }
  void Reserve(size_t size) { FData.reserve(size); }
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  std::string ToString() const { return std::string(FData.begin(), FData.end()); }

 private:
  std::vector<uint8_t> FData;
  size_t FPosition = 0;
};

// A file. fmCreate makes a new empty file (replacing one of the same name) open for reading
// and writing, fmCreateNew the same but only when no file of that name exists; fmOpenRead
// opens an existing file read-only, fmOpenReadWrite for both.
// A file that cannot be opened raises EStreamError naming it.
class TFileStream : public TStream {
 public:
  enum TMode { fmOpenRead = 0, fmOpenReadWrite = 2, fmCreate = 0xFF00, fmCreateNew = 0xFF01 };
  TFileStream(const std::string& fileName, TMode mode);
  // Takes over an open C stream; `fileName` names it in messages.
  TFileStream(std::FILE* file, const std::string& fileName) : FFileName(fileName), FFile(file) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;
  // Writes what is buffered and closes; raises EStreamError when anything was not written.
  void Close();
  const std::string& FileName() const { return FFileName; }

 protected:
  // The file and the system's reason ("No space left on device").
  std::string WriteErrorText() const override;

 private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
  bool FWriting = false;  // the last operation was a write (C streams need a seek between)
  bool FFailed = false;   // a write fell short
  int FWriteError = 0;    // why, as the system said
};

}  // namespace quarlen
