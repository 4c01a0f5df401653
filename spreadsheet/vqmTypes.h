// Types the spreadsheet code shares: the locale record it passes around, the kinds of number
// format, and the exception class it raises.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/UExceptions.h"

namespace quarlen {

// The regional settings a workbook formats and reads values with. Date and time patterns use
// d, m, y, h, n (minutes), s, z (milliseconds) and AMPM.
struct TFormatSettings {
  uint8_t CurrencyFormat = 0;  // positive currency pattern, 0-3
  uint8_t NegCurrFormat = 0;   // negative currency pattern, 0-15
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
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  int TwoDigitYearCenturyWindow = 50;
};

// The platform's default settings: always English (United States), whatever the process locale.
const TFormatSettings& DefaultFormatSettings();

// What a number format amounts to; the date/time kinds run from nfShortDateTime to nfTimeInterval.
enum TsNumberFormat : uint8_t {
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
  nfCustom
};

// The error values a cell can hold.
enum TsErrorValue : uint8_t {
  errOK,
  errEmptyIntersection,
  errDivideByZero,
  errWrongType,
  errIllegalRef,
  errWrongName,
  errOverflow,
  errArgError,
  errFormulaNotSupported
};

// Failures of the spreadsheet code.
class ETarrowind : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace quarlen

namespace quarlen {

// A decimal number as the settings write it: optional sign, digits with the settings' decimal
// separator, optional exponent; blanks around are allowed, thousand separators are not.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

}  // namespace quarlen
