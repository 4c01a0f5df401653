// Which date format a text is written in: an ordered table of (regular expression, format)
// rows, the first matching row wins. The same table gives the date-format parser the pattern
// and the meaning of each captured group for every format.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/URegex.h"

namespace quarlen {

// What a captured group of a date pattern holds.
enum class TDateToken {
  None,           // captured but carries no date part (an Excel serial's digits)
  Year4,          // yyyy
  Year2,          // yy: 2000 + the two digits
  Century,        // "19" or "20" of a year split in two groups
  YearInCentury,  // the last two digits after a Century group
  Month,          // mm
  MonthWord,      // mon
  Day,            // dd
  Hour,           // hh24 or hh
  Minute,         // mi
  Second,         // ss
  Fraction,       // f .. fffffffff
  AmPm,           // AM
  ZoneSign,       // sign of TZR ("" when absent)
  ZoneHour,       // hours of TZR
  ZoneMinute,     // minutes of TZR (may be absent)
  ZoneName,       // the letters GMT or UTC
};

struct TDatePattern {
  std::string Format;
  std::string Pattern;
  std::vector<TDateToken> Groups;  // one per capture group, in order
  bool Utc = false;                // the format names UTC itself: "Z", "GMT" or "UTC"
};

// The pattern of a format in the date-format notation: "^" + one piece per token or
// character + "$". With `twoDigitMonthDay` the month and day take exactly two digits (the
// formats written without separators).
TDatePattern BuildDatePattern(std::string_view format, bool twoDigitMonthDay = false);

// The 90 rows of the detection table, in the order they are tried.
const std::vector<TDatePattern>& DateDetectionTable();

// Trimmed, upper-cased and stripped of one pair of enclosing double, then single quotes:
// the form in which a value is matched against the table.
std::string PrepareDateText(std::string_view value);

class TDateFormatDetector {
 public:
  TDateFormatDetector();
  ~TDateFormatDetector();
  TDateFormatDetector(const TDateFormatDetector&) = delete;
  TDateFormatDetector& operator=(const TDateFormatDetector&) = delete;

  // The format of the first row that matches, or "Cannot Detect".
  std::string Detect(std::string_view value);
  // The compiled expression of row `index` (compiled on first use).
  TRegex& RowRegex(size_t index);

 private:
  std::vector<std::unique_ptr<TRegex>> FRegexes;
  // The rows a text can match as one expression, by the characters that decide them and
  // whether the text opens with a word (compiled on first use; none when no row can match).
  std::unordered_map<std::bitset<128>, std::unique_ptr<TRegex>> FExpressions;
};

}  // namespace quarlen
