// What the workbook model needs of the number-format code, and a small stand-in for it: the
// fixed en-US format settings, the number-format kinds, a list of number formats, the
// date/time format strings of the settings, and display texts for General, fixed, grouped and
// percent formats and for date/time values.
//
// MERGE: this whole module gives way to vqmNumFormat (the number-format parser, renderer and
// list). The model calls only the names declared here; each has the same name and meaning
// there, so replacing the include of this header by vqmNumFormat's is the whole change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// The locale record of the spreadsheet code; patterns use d, m, y, h, n (minutes), s, z.
struct TFormatSettings {
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  int32_t TwoDigitYearCenturyWindow = 50;
};

// The settings every workbook uses: English (United States), whatever the process locale.
const TFormatSettings& DefaultFormatSettings();

enum TsNumberFormat : int32_t {
  nfGeneral,
  nfFixed,
  nfFixedTh,
  nfExp,
  nfPercentage,
  nfFraction,
  nfCurrency,
  nfCurrencyRed,
  nfShortDateTime,
  nfShortDate,
  nfLongDate,
  nfShortTime,
  nfLongTime,
  nfShortTimeAM,
  nfLongTimeAM,
  nfDayMonth,
  nfMonthYear,
  nfTimeInterval,
  nfText,
  nfCustom,
};

bool IsDateTimeFormatKind(TsNumberFormat kind);

// One number format of a workbook.
class TsNumFormatParams {
 public:
  explicit TsNumFormatParams(std::string formatString) : FFormatString(std::move(formatString)) {}
  virtual ~TsNumFormatParams() = default;
  std::string GetNumFormatStr() const { return FFormatString; }

 private:
  std::string FFormatString;
};

// The workbook's number formats, each kept once.
class TsNumFormatList {
 public:
  TsNumFormatList(const TFormatSettings& settings, bool ownsItems);
  int AddFormatString(std::string_view formatString);
  TsNumFormatParams* Items(int i) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int i);
  void Clear() { FItems.clear(); }
  const TFormatSettings& FormatSettings() const { return FFormatSettings; }

 private:
  TFormatSettings FFormatSettings;
  std::vector<std::unique_ptr<TsNumFormatParams>> FItems;
};

// The date/time format string of a kind, built from the settings' patterns (nfTimeInterval
// brackets the hours of the given string, or gives "[h]:nn:ss").
std::string BuildDateTimeFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                      std::string_view formatString = {});

// The display text of a value through a number format (none = General); NaN gives "".
std::string RenderValue(double value, const TsNumFormatParams* params, const TFormatSettings& settings);

// A date/time value (days since 1899-12-30) formatted by a pattern of the settings' notation
// (d, m, y, h, n, s, z, AMPM, AM/PM, A/P, "/" and ":" as the separators, quoted literals).
std::string FormatDateTime(std::string_view pattern, double value, const TFormatSettings& settings);

// Parses a number-format string: false when it is not a valid format; otherwise whether it
// shows a date or time, and the kind it amounts to (nfCustom when no built kind matches).
bool TryParseNumFormat(std::string_view formatString, const TFormatSettings& settings,
                       bool& isDateTime, TsNumberFormat& kind);

}  // namespace quarlen
