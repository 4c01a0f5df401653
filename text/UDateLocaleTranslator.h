// Turns the month abbreviations and AM/PM designators of the locale into the English forms
// the date formats and target databases expect, and month words into month numbers. The
// locale is always English (United States), whatever the process locale.
#pragma once

#include <string>
#include <string_view>

#include "app/UStringList.h"

namespace quarlen {

class TDateLocaleTranslator {
 public:
  TDateLocaleTranslator();

  // The value contains the locale AM or PM designator (letter case counting).
  bool HasLocaleAmPm(std::string_view value) const;
  // The first locale AM designator becomes "AM", then the first PM designator "PM".
  std::string TranslateAmPm(std::string_view value) const;
  // The value contains one of the twelve locale month abbreviations (letter case counting).
  bool HasLocaleMonthName(std::string_view value) const;
  // For January to December in turn, the first locale abbreviation becomes "jan" .. "dec".
  std::string TranslateMonthNames(std::string_view value) const;
  // TranslateMonthNames, then the whole text lower-cased and every word that names a month
  // (abbreviated or written out, such as "sep", "sept" or "september") replaced by its
  // number without a leading zero: 17-May-2020 gives 17-5-2020.
  std::string MonthNamesToNumbers(std::string_view value) const;

  // 1..12 for an English month word (any letter case; the abbreviation, the full name or a
  // longer abbreviation such as "Sept"; a final "." allowed), else 0.
  static int MonthNumber(std::string_view word);

  const TStringList& LocaleAmPm() const { return FLocaleAmPm; }
  const TStringList& LocaleMonths() const { return FLocaleMonths; }
  const TStringList& EnglishMonths() const { return FEnglishMonths; }

 private:
  TStringList FLocaleAmPm;     // AM, PM
  TStringList FLocaleMonths;   // Jan .. Dec
  TStringList FEnglishMonths;  // jan .. dec
};

}  // namespace quarlen
