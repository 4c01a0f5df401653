// Line counting for the record estimates of line-based readers and the pages, and the
// process-wide cache that spares a second count of an unchanged file. CR LF, LF and a lone CR
// each end a line, exactly as the block text reader splits lines. Beyond 256 MiB the count of
// the first 256 MiB is scaled to the file size and flagged as an estimate.
#pragma once

#include <cstdint>
#include <string>

#include "text/UEncoding.h"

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
  // Line ends as an encoding writes them (TTextDecoder::LineEndCodes, Width 1, 2 or 4): the
  // lines a reader of the file in that encoding reads. A last unit cut short (a truncated
  // UTF-16 or UTF-32 file) is read as a character of its own, so it counts like one.
  TCountLineResult Count(const TLineEndCodes& codes);
  // The lines a block reader reads from the file in `encoding`, counted in the decoded text:
  // for an encoding whose line ends the bytes do not all show (TLineEndCodes::Hidden). Beyond
  // ExactLimit bytes the count so far is scaled to the size, as Count scales it.
  TCountLineResult CountDecoded(const std::string& encoding);

  std::string FileName;
  int64_t ExactLimit = ExactCountLimit;  // bytes counted before extrapolating
  TLineEndCodes Counted;                 // the line ends the last Count() counted
  // The last Count() took "CR 00 LF" (or a last "LF 00") for one line end of UTF-16 without a
  // byte-order mark, where a reader of single bytes reads more lines.
  bool Paired = false;

 private:
  // `nl`: a second LF byte (EBCDIC's NL), or -1. `pairs`: "CR 00 LF" is one line end, and a
  // last "LF 00" or "CR 00" ends the last line (UTF-16 little endian without a mark, read as
  // bytes).
  TCountLineResult CountByteLines(TInputFile& file, unsigned char cr, unsigned char lf, int nl, bool pairs);
  // Code units of W bytes at multiples of W (UTF-16, UTF-32), the whole file.
  template <size_t W>
  TCountLineResult CountUnitLines(TInputFile& file, const TLineEndCodes& codes);
};

TCountLineResult CountFileLines(const std::string& fileName);

// Keyed by the file name as passed (letter case counts); an entry holds while the file's
// modification time (full resolution) and size are unchanged. Nothing is dropped in a run.
class TFileLineCountCache {
 public:
  static TCountLineResult GetLineCount(const std::string& fileName);
  // The same for a caller that has just looked at the file (GetFileStamp): no look again.
  static TCountLineResult GetLineCount(const std::string& fileName, int64_t size, int64_t modified);
  // The lines as a reader of the file in `encoding` (a name a reader reads, resolved: no "Auto
  // Detect") splits them. The same entry as above where the encoding's line ends are those the
  // byte-order mark gives (and that count took no "CR 00 LF" for one); an entry of its own for
  // others (IBM037's LF is the byte 25).
  // Estimated, with the count above, for an encoding whose line ends are not found among the
  // bytes (a reader refuses such a file); counted in the decoded text for one whose bytes do
  // not show every line end (UTF-7).
  static TCountLineResult GetLineCount(const std::string& fileName, const std::string& encoding);
  static void Clear();
  static int Count();
};

}  // namespace quarlen
