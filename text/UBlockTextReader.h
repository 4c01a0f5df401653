// Reads a text file of any supported encoding line by line as UTF-8. The file is decoded in
// blocks of 256 KiB of raw bytes, each cut right after a line end, so decoding is paid once per
// block and no character or CR LF pair is ever split. Every file is read block by block into
// one reused buffer, so memory stays bounded by the block size (plus the longest line), and a
// reader that needs only the first lines reads only the first block (64 KiB). A block of that
// size stays in the processor's cache between the read, the UTF-8 check and the parsing, and
// costs few fresh pages; blocks of 4 MiB, or a whole file copied into fresh memory first, made
// a 32 MiB file convert at a fraction of the speed of a large one. (SetMemoryLimit still
// offers the whole-file copy.)
//
// Lines are handed out as views into a buffer the reader reuses: a view stays valid until the
// next ReadLine, Reset, Seek, OpenFile or SetEncodingName. Valid UTF-8 is not copied at all.
// CR LF, LF and a lone CR each end a line; a final line end adds no empty line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

class TBlockTextReader {
 public:
  static constexpr int64_t DefaultBlockSize = 262144;    // 256 KiB
  static constexpr int64_t WholeFileLimit = 104857600;   // 100 MiB: the largest file worth holding whole

  TBlockTextReader();
  ~TBlockTextReader();
  TBlockTextReader(const TBlockTextReader&) = delete;
  TBlockTextReader& operator=(const TBlockTextReader&) = delete;

  // Calling order: OpenFile, SetEncodingName, Seek (0 for the start), then HasNextLine /
  // ReadLine in a loop; Reset reads again from the start position.
  void OpenFile(const std::string& fileName);  // raises EInOutError when it cannot be opened
  void CloseFile();                            // a file held in memory can still be read
  // Empty or "Auto Detect": detected from the file. Any written form of an encoding.
  void SetEncodingName(const std::string& name);
  // The encoding a reader of the file reads for `name`: the name itself, or for "" and "Auto
  // Detect" the one the file's byte-order mark shows (DetectFileEncoding).
  static std::string ReadingEncoding(const std::string& fileName, const std::string& name);
  // Reading starts at this byte position (after OpenFile, or to start over elsewhere).
  void Seek(int64_t position);
  void Reset();

  bool HasNextLine() const { return FLinePos < FBlock.size() || RawRemaining(); }
  // The next line without its line end; past the end an empty line. LineIndex counts every call.
  std::string_view ReadLine();
  std::string_view CurrentLine() const { return FCurrentLine; }
  // The line end of the line read last (CR LF, LF or CR); empty for a last line without one.
  // Valid like the line.
  std::string_view CurrentLineEnd() const { return FCurrentLineEnd; }
  // The decoded text after the last line read, to the end of the current block: the lines
  // still to come as far as they are decoded (empty when the next line lies in a block not
  // yet read). Valid like a line.
  std::string_view TextAhead() const {
    return FLinePos < FBlock.size() ? FBlock.substr(FLinePos) : std::string_view();
  }
  int64_t LineIndex() const { return FLineIndex; }

  const std::string& FileName() const { return FFileName; }
  const std::string& EncodingName() const { return FEncodingName; }
  const std::string& EncodingCode() const { return FEncodingCode; }
  int64_t Size() const { return FSize; }
  int64_t StartPosition() const { return FStartPosition; }
  bool InMemory() const { return FInMemory; }
  // Bytes that were undefined in the encoding (or invalid UTF-8) and read as U+FFFD.
  int64_t ReplacementCount() const;
  // The bytes those stand for (an invalid run of several bytes is one U+FFFD).
  int64_t ReplacedByteCount() const;
  // Bytes read from the file since it was opened (a reader of the first lines reads little).
  int64_t BytesRead() const { return FBytesRead; }
  // Read in an encoding of single-byte line ends, the first block from the start position
  // looked like UTF-16 without a byte-order mark: "ucs2le" or "ucs2be" (GuessUtf16WithoutMark);
  // else "". Known once the first line was read.
  const std::string& Utf16WithoutMarkGuess() const { return FUtf16Guess; }

  // For tests and tuning: raw bytes per block, and the size from which a file is no longer
  // read into memory whole (takes effect at the next OpenFile; 0, the default, never does).
  void SetBlockSize(int64_t size) { FBlockSize = size > 0 ? size : 1; }
  void SetMemoryLimit(int64_t size) { FMemoryLimit = size; }
  int64_t BlockSize() const { return FBlockSize; }

 private:
  bool RawRemaining() const;
  void ReadNextBlock();
  size_t NextLineEnd();
  void NextRawBlock(const char*& data, size_t& size);
  size_t FindCut(const char* data, size_t from, size_t to) const;
  void DropBlock();
  void RewindRaw();
  void EnsureRawCapacity(size_t size);

  std::string FFileName;
  std::string FEncodingName;
  std::string FEncodingCode;
  std::unique_ptr<TTextDecoder> FDecoder;
  int64_t FReplacementsBefore = 0;  // of decoders replaced by SetEncodingName
  int64_t FReplacedBytesBefore = 0;

  TInputFile FFile;
  int64_t FSize = 0;
  int64_t FStartPosition = 0;
  int64_t FBlockSize = DefaultBlockSize;
  int64_t FMemoryLimit = 0;
  bool FInMemory = false;

  // In memory: the whole file, read position FMemoryPos.
  std::unique_ptr<char[]> FMemory;
  size_t FMemoryCapacity = 0;
  int64_t FMemoryPos = 0;
  // From the file: bytes read but not yet decoded are [FRawHead, FRawFill) of FRaw.
  std::unique_ptr<char[]> FRaw;
  size_t FRawCapacity = 0;
  size_t FRawHead = 0;
  size_t FRawFill = 0;
  int64_t FFilePos = 0;
  int64_t FBytesRead = 0;

  // The decoded text of the current block (a view into the raw bytes when they are valid
  // UTF-8, else into FText), and the scan position of the next line.
  std::string FText;
  std::string_view FBlock;
  size_t FLinePos = 0;
  // Line ends of the block: bit i of FLineEnds[k] is a CR or LF at 32 * k + i. FEndMask holds
  // those not yet passed of the 32 bytes at FMaskBase; FScanPos is where the next 32 begin.
  std::vector<uint32_t> FLineEnds;
  uint32_t FEndMask = 0;
  size_t FMaskBase = 0;
  size_t FScanPos = 0;
  bool FFirstBlock = true;
  std::string FUtf16Guess;

  std::string_view FCurrentLine;
  std::string_view FCurrentLineEnd;
  int64_t FLineIndex = 0;
};

}  // namespace quarlen
