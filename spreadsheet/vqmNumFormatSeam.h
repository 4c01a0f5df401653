// Stand-in for the number-format module vqmNumFormat, built alongside it: the names and
// signatures the workbook model calls, with a small renderer (General, fixed, grouped and
// percent formats, and date/time formats in the settings' notation).
//
// MERGE: this module gives way to vqmNumFormat. Everything declared here exists there with
// the same name, signature and meaning; replacing the include of this header by
// "spreadsheet/vqmNumFormat.h" (in tarrowind.h) and deleting these two files is the change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/vqmTypes.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

enum TsNumFormatParserStatus : uint8_t {
  pstOK,
  pstBadColorIndex,
  pstBadBracket,
  pstMixedDateNumber,
  pstOpenQuote,
  pstTwoCurrencies,
  pstTwoFractions,
  pstTwoExponents,
  pstBadGeneral,
  pstBadDenominator
};

// Parses a format string at creation and never raises.
class TsNumFormatParser {
 public:
  TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings);
  virtual ~TsNumFormatParser() = default;
  TsNumFormatParserStatus Status() const { return FStatus; }
  TsNumberFormat GetNumFormat() const { return FKind; }
  bool IsDateTimeFormat() const { return FDateTime; }

 private:
  TsNumFormatParserStatus FStatus = pstOK;
  TsNumberFormat FKind = nfCustom;
  bool FDateTime = false;
};

// The parsed form of one number format.
class TsNumFormatParams {
 public:
  virtual ~TsNumFormatParams() = default;
  TsNumFormatParserStatus Status = pstOK;
  std::string FormatString;
  virtual std::string GetNumFormatStr() const { return FormatString; }
};

// The workbook's list of distinct number formats.
class TsNumFormatList {
 public:
  TsNumFormatList(const TFormatSettings& settings, bool ownsItems);
  virtual ~TsNumFormatList() = default;
  TsNumFormatList(const TsNumFormatList&) = delete;
  TsNumFormatList& operator=(const TsNumFormatList&) = delete;

  bool OwnsItems = true;
  TFormatSettings FormatSettings;

  int AddFormatString(std::string_view formatString);
  TsNumFormatParams* Items(int i) const { return FItems.at(static_cast<size_t>(i)).get(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TsNumFormatParams>> FItems;
};

TsNumFormatParams ParseNumFormat(std::string_view formatString, const TFormatSettings& settings);
// The display text of a value through a number format (none = General); NaN gives "".
std::string RenderValue(double value, const TsNumFormatParams* params, const TFormatSettings& settings);
std::string RenderGeneral(double value, const TFormatSettings& settings);
// The date/time format string of a kind, built from the settings' patterns (nfTimeInterval
// brackets the hours of the given string, or gives "[h]:nn:ss").
std::string BuildDateTimeFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                      std::string_view formatString = {});
std::string StripAmPm(std::string_view format);
std::string BracketElapsedHours(std::string_view format);
bool IsDateTimeFormatKind(TsNumberFormat kind);

}  // namespace quarlen
