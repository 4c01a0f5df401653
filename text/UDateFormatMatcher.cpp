// Date-format matchers of target columns.
#include "text/UDateFormatMatcher.h"

#include "app/URtl.h"
#include "text/UDateFormatParser.h"
#include "text/UStrUtils.h"

namespace quarlen {

// Assigning a default-constructed value empties the three strings and sets IsNumeric to false.
void ClearDestItemInfo(TDestItemInfo& info) { info = TDestItemInfo(); }

std::string TDateFormatMatcher::DetectDateFormat(int columnIndex, const TSampleRows& sampleRows) {
  TDateFormatParser* parser = GetDateFormatParser();
  // Without a parser the result is ""; with one, the column-or-default detection never answers "".
  return parser ? parser->DetectColumnFormatOrDefault(sampleRows, columnIndex) : std::string();
}

std::string TDateFormatMatcher::MatchDateFormat(std::string_view columnName, int columnIndex,
                                                const TSampleRows& sampleRows) {
  // All three checks must pass; with the base class's own IsEnabled, which returns false, every
  // column gets "".
  if (IsEnabled() && AcceptsColumn(columnName) && GetDateFormatParser())
    return DetectDateFormat(columnIndex, sampleRows);
  return std::string();
}

TStringList TDateFormatMatcher::GetDateFormats() {
  TDateFormatParser* parser = GetDateFormatParser();
  return parser ? parser->FormatList() : TStringList();
}

TDateFormatParser* TFileDateFormatMatcher::GetDateFormatParser() {
  // The parser belongs to the table structure; with no structure, every lookup here gives "" or an
  // empty list.
  return FTableStruct ? &FTableStruct->GetDateFormatParser() : nullptr;
}

std::string TFileDateFormatMatcher::DetectDateFormat(int columnIndex, const TSampleRows& sampleRows) {
  TDateFormatParser* parser = GetDateFormatParser();
  if (!parser) return std::string();
  std::string format = parser->DetectColumnFormat(sampleRows, columnIndex);
  std::string upper = UpperCase(format);
  // Upper-casing makes the check ignore letter case; a column whose last non-empty value is an
  // Excel serial gets "" instead of a serial format.
  if (upper == "CANNOT DETECT" || StrContains(upper, "EXCEL")) return std::string();
  return parser->NormalizeFormat(format);
}

}  // namespace quarlen
