// Recognition of values typed as text: booleans, numbers (plain, grouped, percent, exponent,
// currency, fraction) and dates or times, each with the number-format kind that shows it again.
#include <cmath>
#include <cstdio>

#include "app/URtl.h"
#include "spreadsheet/vqmCurrency.h"
#include "spreadsheet/vqmNumFormat.h"
#include "text/UDateTime.h"

namespace quarlen {

// Compares the text with both words without regard to case, trying trueText first, so when both
// words are the same the value is true. When neither matches, value is left untouched.
bool TryTextToBool(std::string_view text, std::string_view trueText, std::string_view falseText, bool& value) {
  if (SameText(text, trueText)) {
    value = true;
    return true;
  }
  if (SameText(text, falseText)) {
    value = false;
    return true;
  }
  return false;
}

bool HasCharTwice(std::string_view text, char c) {
  size_t count = 0;
  for (char x : text) count += x == c;
  return count == 2;
}

// Reads a number whose decimal and thousand separators are not known in advance, judging them by
// the shape of the text alone. For example, "1.234,5" gives 1234.5 with ',' as decimal and '.' as
// thousand separator, and "1,234,567" gives 1234567 with ',' as thousand separator. Both
// separators come back as 0 when the text has no ',' or '.'.
bool TryTextToFloatAuto(std::string_view text, double& value, char& decimalSeparator, char& thousandSeparator,
                        std::string& warning) {
  decimalSeparator = 0;
  thousandSeparator = 0;
  warning.clear();
  if (text.empty()) return false;
  bool percent = false;
  // Scans from the right; a trailing '%' and the blanks before it are set aside before digits are
  // read.
  long i = static_cast<long>(text.size()) - 1;
  if (text[static_cast<size_t>(i)] == '%') {
    percent = true;
    --i;
    while (i >= 0 && text[static_cast<size_t>(i)] == ' ') --i;
  }
  // Right of the first separator from the right.
  long firstPos = -1;
  char first = 0;
  for (; i >= 0; --i) {
    char c = text[static_cast<size_t>(i)];
    // Any character below '%' in code order, such as a blank, ends the attempt.
    if (static_cast<unsigned char>(c) < '%') return false;
    if (c >= '0' && c <= '9') {
      continue;
    } else if (c == ',' || c == '.') {
      first = c;
      // The post-decrement makes the second scan start just left of this separator.
      firstPos = i--;
      break;
    } else if (!(c == '+' || c == '-' || c == 'E' || c == 'e')) {
      return false;
    }
  }
  // Counts the digits right of the rightmost separator, including an exponent's digits: "1.5E3"
  // gives 2.
  long digitsAfterFirst = 0;
  if (firstPos >= 0)
    for (size_t k = static_cast<size_t>(firstPos) + 1; k < text.size(); ++k)
      digitsAfterFirst += text[k] >= '0' && text[k] <= '9';
  // Left of it: digits, signs and separators at four positions' distance.
  bool decided = false;
  long lastPos = firstPos;
  for (; i >= 0 && firstPos >= 0; --i) {
    char c = text[static_cast<size_t>(i)];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') continue;
    if (c != ',' && c != '.') return false;
    // Separators left of the first one must stand exactly four positions apart, with three digits
    // between them. In "12,34.5" the ',' is only three positions from the '.', so the text is
    // rejected.
    if (lastPos - i != 4) return false;
    if (!decided) {
      decided = true;
      if (c == first) {
        // Grouped digits: the last group, too, holds three ("1.234.5" is no number).
        if (digitsAfterFirst != 3) return false;
        thousandSeparator = c;
        decimalSeparator = c == ',' ? '.' : ',';
      } else {
        decimalSeparator = first;
        thousandSeparator = c;
      }
    } else if (c != thousandSeparator) {
      return false;
    }
    lastPos = i;
  }
  // A lone separator is taken as the decimal one. "1,234" thus reads as 1.234, and because three
  // digits follow and there is no percent sign, the warning is set.
  if (firstPos >= 0 && !decided) {
    decimalSeparator = first;
    thousandSeparator = first == ',' ? '.' : ',';
    if (digitsAfterFirst == 3 && !percent) {
      warning = "Assuming usage of decimal separator in \"" + std::string(text) + "\".";
    }
  }
  std::string number;
  for (char c : text)
    if (!(thousandSeparator && c == thousandSeparator && decided)) number += c;
  if (percent) {
    while (!number.empty() && (number.back() == '%' || number.back() == ' ')) number.pop_back();
  }
  // The default settings, with only the decimal separator replaced, read the cleaned text. A
  // percent result is scaled by 0.01, so "50%" gives 0.5.
  TFormatSettings settings = DefaultFormatSettings();
  if (decimalSeparator) settings.DecimalSeparator = decimalSeparator;
  double result = 0;
  if (!TryStrToFloat(number, result, settings)) return false;
  value = percent ? result * 0.01 : result;
  return true;
}

// Reads a typed number and picks a kind that would show it the same way: with auto-detection,
// "1,234.5" gives nfFixedTh with 1 decimal, "3.25" gives nfFixed with 2, and "12%" gives
// nfPercentage. With autoDetect false, only the settings' decimal separator is accepted.
// currencySymbol ends empty unless the symbol was found and the value was read.
bool TryTextToNumberKind(std::string_view text, bool autoDetect, const TFormatSettings& settings, double& value,
                         TsNumberFormat& kind, int& decimals, std::string& currencySymbol, std::string& warning) {
  warning.clear();
  std::string t(text);
  currencySymbol = settings.CurrencyString;
  // Once the currency symbol is removed, a sign that RemoveSignFromText reports is put back in
  // front as '-'.
  if (RemoveCurrencySymbol(currencySymbol, t)) {
    if (RemoveSignFromText(t)) t = "-" + t;
    if (t.empty()) {
      currencySymbol.clear();
      return false;
    }
  } else {
    currencySymbol.clear();
  }
  char decimalSeparator = 0, thousandSeparator = 0;
  bool ok;
  if (!autoDetect) {
    ok = TryStrToFloat(t, value, settings);
    if (t.find(settings.DecimalSeparator) != std::string::npos) decimalSeparator = settings.DecimalSeparator;
  } else {
    ok = TryTextToFloatAuto(t, value, decimalSeparator, thousandSeparator, warning);
  }
  if (!ok) {
    currencySymbol.clear();
    return false;
  }
  // Only the auto-detecting path sets a thousand separator, so the other path never yields
  // nfFixedTh.
  bool grouped = thousandSeparator && t.find(thousandSeparator) != std::string::npos;
  kind = grouped ? nfFixedTh : nfGeneral;
  decimals = 0;
  size_t point = decimalSeparator ? t.find(decimalSeparator) : std::string::npos;
  if (point == std::string::npos) {
    if (!t.empty() && t.back() == '%') kind = nfPercentage;
    else if (!t.empty() && (t.back() == 'E' || t.back() == 'e')) kind = nfExp;
  } else {
    // Characters after the decimal separator count as decimals until an exponent or a percent sign
    // ends them.
    for (size_t i = point + 1; i < t.size(); ++i) {
      char c = t[i];
      if (c == '+' || c == '-' || c == 'E' || c == 'e') {
        kind = nfExp;
        break;
      }
      if (c == '%') {
        kind = nfPercentage;
        break;
      }
      ++decimals;
    }
  }
  // One to eight decimals on a plain number give nfFixed; more decimals stay nfGeneral, and
  // grouped, percent or exponent kinds keep their kind.
  if (kind == nfGeneral && decimals >= 1 && decimals <= 8) kind = nfFixed;
  return true;
}

// Reads "3/4" or a mixed "1 3/4" (1.75, mixed true, one denominator digit). Only digits, at most
// one blank and exactly one slash are allowed.
bool TryFractionTextToFloat(std::string_view text, double& value, bool& mixed, int& denominatorDigits) {
  std::string parts[3];  // integer, numerator, denominator
  int part = 0;
  bool slash = false;
  for (char c : text) {
    if (c == ' ') {
      // A blank is allowed once, after a non-empty whole part and before the slash.
      if (slash || part != 0 || parts[0].empty()) return false;
      part = 1;
    } else if (c == '/') {
      if (slash) return false;
      slash = true;
      if (part == 0) {
        // Without a blank, the digits read so far are the numerator, not a whole part.
        parts[1] = parts[0];
        parts[0].clear();
      }
      part = 2;
    } else if (c >= '0' && c <= '9') {
      parts[part] += c;
    } else {
      return false;
    }
  }
  if (!slash || parts[1].empty() || parts[2].empty()) return false;
  for (const std::string& p : parts)
    if (p.size() > 18) return false;
  double denominator = std::stod(parts[2]);
  // A zero denominator fails rather than giving an infinite value.
  if (denominator == 0) return false;
  mixed = !parts[0].empty();
  double whole = mixed ? std::stod(parts[0]) : 0;
  value = whole + std::stod(parts[1]) / denominator;
  denominatorDigits = static_cast<int>(parts[2].size());
  return true;
}

namespace {

// Reads a date and/or time as the settings' short date pattern and a time of hours, minutes,
// optional seconds and an optional AM/PM marker write them.
bool TryStrToDateTime(std::string_view text, double& value, const TFormatSettings& settings) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  size_t pos = 0;
  // Reads up to maxDigits digits at pos and advances pos past them; returns false when no digit is
  // there.
  auto number = [&](int& out, int maxDigits) {
    size_t start = pos;
    out = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && static_cast<int>(pos - start) < maxDigits)
      out = out * 10 + (t[pos++] - '0');
    return pos > start;
  };
  double days = 0;
  bool hasDate = false;
  if (t.find(settings.DateSeparator) != std::string::npos) {
    // The order of day, month and year from the pattern.
    std::string order;
    // The first 'd', 'm' and 'y' of the pattern set the field order, so "dd/mm/yyyy" gives "dmy".
    // A pattern lacking any one of them makes every date fail.
    for (char c : LowerCase(settings.ShortDateFormat))
      if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order += c;
    if (order.size() != 3) return false;
    int fields[3] = {0, 0, 0};
    int yearDigits = 0;
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (pos >= t.size() || t[pos] != settings.DateSeparator) return false;
        ++pos;
      }
      size_t start = pos;
      if (!number(fields[k], order[k] == 'y' ? 4 : 2)) return false;
      if (order[k] == 'y') yearDigits = static_cast<int>(pos - start);
    }
    int day = fields[order.find('d')], month = fields[order.find('m')], year = fields[order.find('y')];
    // A year typed with one or two digits is placed by the window: with a window of 50, "05"
    // becomes 2005 and "72" becomes 1972.
    if (yearDigits <= 2) year += year < settings.TwoDigitYearCenturyWindow ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || year < 1) return false;
    // Days are counted from 30 December 1899, so 1 January 1900 gives 2.
    days = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
    hasDate = true;
    while (pos < t.size() && t[pos] == ' ') ++pos;
  }
  double time = 0;
  if (pos < t.size()) {
    int h = 0, m = 0, s = 0;
    if (!number(h, 2)) return false;
    if (pos >= t.size() || t[pos] != settings.TimeSeparator) return false;
    ++pos;
    if (!number(m, 2)) return false;
    if (pos < t.size() && t[pos] == settings.TimeSeparator) {
      ++pos;
      if (!number(s, 2)) return false;
    }
    while (pos < t.size() && t[pos] == ' ') ++pos;
    if (pos < t.size()) {
      std::string marker = t.substr(pos);
      bool am = SameText(marker, settings.TimeAMString) || SameText(marker, "AM");
      bool pm = SameText(marker, settings.TimePMString) || SameText(marker, "PM");
      if (!am && !pm) return false;
      if (h < 1 || h > 12) return false;
      // With a marker, the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes
      // 13.
      h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || m > 59 || s > 59) return false;
    // The time is a fraction of a day, so 6:00 gives 0.25; it is added to the date's days.
    time = (h * 3600.0 + m * 60.0 + s) / 86400.0;
  } else if (!hasDate) {
    return false;
  }
  value = days + time;
  return true;
}

}  // namespace

// Reads a date or time and picks the first listed kind whose rendering equals the text exactly.
// Without a match the kind stays nfCustom, but true is still returned.
bool TryTextToDateTimeKind(std::string_view text, double& value, TsNumberFormat& kind,
                           const TFormatSettings& settings) {
  if (!TryStrToDateTime(text, value, settings)) return false;
  kind = nfCustom;
  static const TsNumberFormat kTimes[] = {nfLongTimeAM, nfShortTimeAM, nfLongTime, nfShortTime};
  static const TsNumberFormat kDates[] = {nfShortDateTime, nfLongDate, nfShortDate, nfMonthYear, nfDayMonth};
  auto tryKinds = [&](const TsNumberFormat* kinds, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      TsNumFormatParams params = ParseNumFormat(BuildDateTimeFormatString(kinds[k], settings), settings);
      if (RenderValue(value, &params, settings) == text) {
        kind = kinds[k];
        return;
      }
    }
  };
  // A value no larger than 1 in magnitude is tried only against the time kinds; any other value is
  // tried only against the date kinds.
  if (std::fabs(value) <= 1) tryKinds(kTimes, 4);
  else tryKinds(kDates, 5);
  return true;
}

}  // namespace quarlen
