// Line counting for the record estimates of line-based readers and the pages, and the
// process-wide cache that spares a second count of an unchanged file. CR LF, LF and a lone CR
// each end a line, exactly as the block text reader splits lines. Beyond 256 MiB the count of
// the first 256 MiB is scaled to the file size and flagged as an estimate.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

class TInputFile;

struct TCountLineResult {
  int64_t LineCount = 0;
  bool Estimated = false;  // LineCount was extrapolated from the start of the file
};

class TTxtFileLineCounter {
 public:
  static constexpr int64_t ExactCountLimit = 268435456;  // 256 MiB

  explicit TTxtFileLineCounter(std::string fileName) : FileName(std::move(fileName)) {}
  // By the file's byte-order mark: two-byte counting for UTF-16, byte counting otherwise.
  // Raises EInOutError when the file cannot be opened.
  TCountLineResult Count();

  std::string FileName;
  int64_t ExactLimit = ExactCountLimit;  // bytes counted before extrapolating

 private:
  TCountLineResult CountByteLines(TInputFile& file);
  // UTF-16: counts the code units at even offsets; (first, second) are the bytes of LF
  // (0A 00 little endian, 00 0A big endian).
  TCountLineResult CountTwoByteLines(TInputFile& file, uint8_t first, uint8_t second);
};

TCountLineResult CountFileLines(const std::string& fileName);

// Keyed by the file name as passed (letter case counts); an entry holds while the file's
// modification time (full resolution) and size are unchanged. Nothing is dropped in a run.
class TFileLineCountCache {
 public:
  static TCountLineResult GetLineCount(const std::string& fileName);
  // The same for a caller that has just looked at the file (GetFileStamp): no look again.
  static TCountLineResult GetLineCount(const std::string& fileName, int64_t size, int64_t modified);
  static void Clear();
  static int Count();
};

}  // namespace quarlen
