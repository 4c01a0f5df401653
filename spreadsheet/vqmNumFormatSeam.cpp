// Stand-in for the number-format module (see the header): General, fixed, grouped and percent
// rendering, the settings' date/time patterns and date/time formatting.
#include "spreadsheet/vqmNumFormatSeam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/URtl.h"
#include "spreadsheet/vqmUtils.h"
#include "text/UDateTime.h"

namespace quarlen {

// Turns doubles into cell text in three ways: a General form with up to 15 significant digits,
// simple fixed, grouped and percent patterns, and date/time patterns built from TFormatSettings.
// The parser scans a format string once to set a status and a date/time flag. For date/time
// formats it finds the matching built-in kind by rebuilding each kind's pattern from the settings
// and comparing. RenderValue sends NaN, infinity, missing or failed params and unrecognised
// patterns to General, date/time formats to FormatDateTime, and the rest through snprintf.
// Date/time kinds are the enum range from nfShortDateTime to nfTimeInterval.
bool IsDateTimeFormatKind(TsNumberFormat kind) { return kind >= nfShortDateTime && kind <= nfTimeInterval; }

TsNumFormatList::TsNumFormatList(const TFormatSettings& settings, bool ownsItems)
    : OwnsItems(ownsItems), FormatSettings(settings) {}

// Reuses the index of an entry whose string matches exactly, case-sensitively, or else parses the
// string against the list's own settings and appends it; entries are only appended here, so
// returned indices stay valid.
int TsNumFormatList::AddFormatString(std::string_view formatString) {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GetNumFormatStr() == formatString) return static_cast<int>(i);
  FItems.push_back(std::make_unique<TsNumFormatParams>(ParseNumFormat(formatString, FormatSettings)));
  return static_cast<int>(FItems.size()) - 1;
}

// Only the string and the parser status are kept; RenderValue runs the parser again to learn
// whether the format is date/time.
TsNumFormatParams ParseNumFormat(std::string_view formatString, const TFormatSettings& settings) {
  TsNumFormatParams params;
  params.FormatString = std::string(formatString);
  params.Status = TsNumFormatParser(formatString, settings).Status();
  return params;
}


namespace {

bool IsDateLetter(char c) { return std::strchr("DMYdmy", c) != nullptr; }

// Drops the year letters (day-month) or the day letters (month-year), trims separators left at
// either end, then widens the first month run to at least three letters. Example: "dd/mm/yyyy"
// gives "dd/mm/", then "dd/mm", then "dd/mmm"; for month-year it gives "/mm/yyyy", then "mm/yyyy",
// then "mmm/yyyy".
std::string DayMonthOrMonthYear(std::string_view shortDate, bool dayMonth) {
  std::string s;
  for (char c : shortDate)
    if (!(dayMonth ? (c == 'Y' || c == 'y') : (c == 'D' || c == 'd'))) s += c;
  size_t first = 0;
  while (first < s.size() && !IsDateLetter(s[first])) ++first;
  size_t last = s.size();
  while (last > first && !IsDateLetter(s[last - 1])) --last;
  s = s.substr(first, last - first);
  size_t m = s.find_first_of("Mm");
  if (m != std::string::npos) {
    size_t end = m;
    while (end < s.size() && (s[end] == 'M' || s[end] == 'm')) ++end;
    if (end - m < 3) s.insert(end, 3 - (end - m), s[m]);
  }
  return s;
}

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Shortest text with at most 15 significant digits; fixed notation for decimal exponents -5
// to 14, else mantissa "E" exponent.
}  // namespace

std::string RenderGeneral(double value, const TFormatSettings& settings) {
  if (value == 0) return "0";
  char buf[64];
  // The sign is handled separately; "%.14e" rounds to 15 significant digits, and the loop below
  // keeps the digits before 'e' whatever the decimal point character is.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) digits += *p;
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string result = value < 0 ? "-" : "";
  if (exponent >= -5 && exponent <= 14) {
    if (exponent < 0) {
      result += "0";
      result += settings.DecimalSeparator;
      // Negative exponents get -exponent-1 leading zeros: 0.00001234 (exponent -5) becomes
      // "0.00001234".
      result.append(static_cast<size_t>(-exponent - 1), '0');
      result += digits;
    } else {
      std::string whole = digits.substr(0, std::min(digits.size(), static_cast<size_t>(exponent) + 1));
      // Pads with zeros when the exponent exceeds the digit count: 1.2e10 has digits "12" and
      // becomes "12000000000".
      whole.append(static_cast<size_t>(exponent) + 1 - whole.size(), '0');
      result += whole;
      if (digits.size() > static_cast<size_t>(exponent) + 1) {
        result += settings.DecimalSeparator;
        result += digits.substr(static_cast<size_t>(exponent) + 1);
      }
    }
  } else {
    result += digits[0];
    if (digits.size() > 1) {
      result += settings.DecimalSeparator;
      result += digits.substr(1);
    }
    result += 'E';
    // to_string adds no plus sign, so 1e15 renders as "1E15" and 1.5e-6 as "1.5E-6".
    result += std::to_string(exponent);
  }
  return result;
}

namespace {

// "0", "0.00", "#,##0.0", "0%", "0.00%" and the like; false for anything else.
bool ParseSimpleNumberFormat(std::string_view f, bool& grouped, int& decimals, bool& percent) {
  grouped = false;
  percent = false;
  decimals = 0;
  // Grouping is recognised only as this exact prefix; "#,###" or "##0" are rejected.
  if (f.size() >= 5 && f.substr(0, 5) == "#,##0") {
    grouped = true;
    f.remove_prefix(5);
  } else if (!f.empty() && f[0] == '0') {
    f.remove_prefix(1);
  } else {
    return false;
  }
  if (!f.empty() && f[0] == '.') {
    f.remove_prefix(1);
    while (!f.empty() && f[0] == '0') {
      ++decimals;
      f.remove_prefix(1);
    }
  }
  if (!f.empty() && f[0] == '%') {
    percent = true;
    f.remove_prefix(1);
  }
  // Any leftover character, such as a second '%' or a literal, rejects the pattern.
  return f.empty();
}

}  // namespace

// Removes every "A"/"a" with the run of "/", "M", "P", "m", "p" after it, and the blank
// before it.
std::string StripAmPm(std::string_view format) {
  // Example: "hh:nn AM/PM" becomes "hh:nn", and "h:nn ampm" becomes "h:nn".
  std::string result;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == 'A' || format[i] == 'a') {
      while (i + 1 < format.size() && std::strchr("/MPmp", format[i + 1]) != nullptr) ++i;
      while (!result.empty() && result.back() == ' ') result.pop_back();
      continue;
    }
    result += format[i];
  }
  return result;
}

// Brackets the hour part, which is everything before the first colon, so "h:nn" becomes "[h]:nn"
// and "h" becomes "[h]"; a string already starting with '[' is returned unchanged.
std::string BracketElapsedHours(std::string_view format) {
  if (!format.empty() && format[0] == '[') return std::string(format);
  size_t colon = format.find(':');
  if (colon == std::string_view::npos) return std::string("[").append(format).append("]");
  return std::string("[").append(format.substr(0, colon)).append("]").append(format.substr(colon));
}

std::string BuildDateTimeFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                      std::string_view formatString) {
  // Only nfTimeInterval reads formatString; each other kind is derived from the settings alone.
  switch (kind) {
    case nfShortDateTime: return settings.ShortDateFormat + " " + settings.ShortTimeFormat;
    case nfShortDate: return settings.ShortDateFormat;
    case nfLongDate: return settings.LongDateFormat;
    case nfShortTime: return StripAmPm(settings.ShortTimeFormat);
    case nfLongTime: return StripAmPm(settings.LongTimeFormat);
    case nfShortTimeAM:
    case nfLongTimeAM: {
      const std::string& f = kind == nfShortTimeAM ? settings.ShortTimeFormat : settings.LongTimeFormat;
      // Keeps the settings pattern if it already contains an A or a, or else strips any marker and
      // appends " AM/PM".
      return f.find_first_of("Aa") != std::string::npos ? f : StripAmPm(f) + " AM/PM";
    }
    case nfDayMonth: return DayMonthOrMonthYear(settings.ShortDateFormat, true);
    case nfMonthYear: return DayMonthOrMonthYear(settings.ShortDateFormat, false);
    case nfTimeInterval: return formatString.empty() ? "[h]:nn:ss" : BracketElapsedHours(formatString);
    default: return "";
  }
}

namespace {
std::string FormatDateTime(std::string_view pattern, double value, const TFormatSettings& settings);
}

std::string RenderValue(double value, const TsNumFormatParams* params, const TFormatSettings& settings) {
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (params == nullptr || params->Status != pstOK) return RenderGeneral(value, settings);
  std::string format = params->GetNumFormatStr();
  // Date/time detection comes first, so such a format never reaches the simple-pattern parser.
  if (TsNumFormatParser(format, settings).IsDateTimeFormat()) return FormatDateTime(format, value, settings);
  bool grouped, percent;
  int decimals;
  if (!ParseSimpleNumberFormat(format, grouped, decimals, percent)) return RenderGeneral(value, settings);
  double shown = percent ? value * 100 : value;
  // The check uses the scaled value, so 1e13 with a percent pattern (1e15 after scaling) falls
  // back to General.
  if (std::fabs(shown) >= 1e15) return RenderGeneral(value, settings);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(shown));
  std::string text = buf;
  size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Inserts from the right so earlier positions stay valid: "1234567" becomes "1234,567", then
  // "1,234,567".
  if (grouped)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
      whole.insert(static_cast<size_t>(i), 1, settings.ThousandSeparator);
  std::string result = whole;
  if (!fraction.empty()) result += settings.DecimalSeparator + fraction;
  if (percent) result += "%";
  // The minus sign is added only when a nonzero digit shows, so -0.001 with "0.00" prints "0.00"
  // and not "-0.00".
  if (shown < 0 && text.find_first_of("123456789") != std::string::npos) result = "-" + result;
  return result;
}

namespace {
// A date/time value formatted by a pattern: d, m, y, h, n or m after h (minutes), s, z, AMPM,
// AM/PM, A/P, "/" and ":" as the separators, quoted literals.
std::string FormatDateTime(std::string_view pattern, double value, const TFormatSettings& settings) {
  // Years 1 to 9999 only; anything else is shown as a number.
  if (!(value > -693594 && value < 2958466)) return RenderGeneral(value, settings);
  double whole = std::trunc(value);
  int64_t ms = RoundHalfAway(std::fabs(value - whole) * 86400000.0);
  int64_t days = static_cast<int64_t>(whole);
  // Rounding can reach a whole day, e.g. 0.9999999999 rounds to 86400000 ms, so the value carries
  // into the next day with ms 0.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value < 0 ? -1 : 1;
  }
  int year, month, day;
  CivilFromDays(days - 25569, year, month, day);
  int weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);  // Sunday 0; day 0 was a Saturday
  int hour = static_cast<int>(ms / 3600000), minute = static_cast<int>(ms / 60000 % 60);
  int second = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);

  // A pattern with an AM/PM marker shows the hour on the 12-hour clock.
  std::string lower = LowerCase(pattern);
  // Decided once for the whole pattern, so an hour written before the marker also uses the 12-hour
  // clock.
  bool twelveHour = lower.find("ampm") != std::string::npos || lower.find("am/pm") != std::string::npos ||
                    lower.find("a/p") != std::string::npos;
  std::string out;
  bool lastWasHour = false;
  size_t i = 0;
  auto runOf = [&](char c) {
    size_t n = 0;
    while (i + n < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + n])) == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A quote with no closing quote copies the rest of the pattern literally and ends the loop.
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out += pattern.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // "ampm" uses the settings' strings, while "am/pm" and "a/p" echo the pattern's own letters,
    // so "am/pm" prints "am" or "pm" in the case written.
    if (lower.compare(i, 4, "ampm") == 0) {
      out += hour < 12 ? settings.TimeAMString : settings.TimePMString;
      i += 4;
      continue;
    }
    if (lower.compare(i, 5, "am/pm") == 0) {
      out += hour < 12 ? std::string(pattern.substr(i, 2)) : std::string(pattern.substr(i + 3, 2));
      i += 5;
      continue;
    }
    if (lower.compare(i, 3, "a/p") == 0) {
      out += hour < 12 ? pattern[i] : pattern[i + 2];
      i += 3;
      continue;
    }
    // The run is counted case-insensitively, so "MMM" and "mmm" are treated alike.
    size_t n = runOf(lc);
    switch (lc) {
      // One or two y's give a two-digit year; three or more give the full year.
      case 'y': out += n <= 2 ? TwoDigits(year % 100) : std::to_string(year); break;
      case 'd':
        if (n == 1) out += std::to_string(day);
        else if (n == 2) out += TwoDigits(day);
        else if (n == 3) out += settings.ShortDayNames[weekday];
        else out += settings.LongDayNames[weekday];
        break;
      case 'm':
        // An m run of one or two letters means minutes only when the last field letter was an
        // hour, so "hh:mm" shows minutes and "mm/dd" shows the month.
        if (lastWasHour && n <= 2) {
          out += n == 1 ? std::to_string(minute) : TwoDigits(minute);
        } else if (n == 1) {
          out += std::to_string(month);
        } else if (n == 2) {
          out += TwoDigits(month);
        } else if (n == 3) {
          out += settings.ShortMonthNames[month - 1];
        } else {
          out += settings.LongMonthNames[month - 1];
        }
        break;
      case 'h': {
        int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        out += n == 1 ? std::to_string(h) : TwoDigits(h);
        break;
      }
      case 'n': out += n == 1 ? std::to_string(minute) : TwoDigits(minute); break;
      case 's': out += n == 1 ? std::to_string(second) : TwoDigits(second); break;
      case 'z': {
        char buf[8];
        // Three or more z's pad milliseconds to three digits; fewer show them unpadded.
        std::snprintf(buf, sizeof buf, n >= 3 ? "%03d" : "%d", milli);
        out += buf;
        break;
      }
      case '/': out += settings.DateSeparator; break;
      case ':': out += settings.TimeSeparator; break;
      default: out.append(pattern.substr(i, n == 0 ? 1 : n)); break;
    }
    // Only field letters update the flag, so separators and literals between h and m do not break
    // the hour-minute link.
    if (std::strchr("ydmhnsz", lc) != nullptr) lastWasHour = lc == 'h';
    i += n == 0 ? 1 : n;
  }
  return out;
}
}  // namespace

TsNumFormatParser::TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings) {
  bool& isDateTime = FDateTime;
  TsNumberFormat& kind = FKind;
  bool elapsed = false;
  for (size_t i = 0; i < formatString.size(); ++i) {
    char c = formatString[i];
    if (c == '"') {
      // Jumps to the closing quote; the loop's ++i then moves past it.
      i = formatString.find('"', i + 1);
      if (i == std::string_view::npos) {
        FStatus = pstOpenQuote;
        return;
      }
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after a backslash, underscore or asterisk is skipped so it never counts as a
      // date letter.
      ++i;
    } else if (c == '[') {
      size_t end = formatString.find(']', i);
      if (end == std::string_view::npos) {
        FStatus = pstBadBracket;
        return;
      }
      std::string inner = LowerCase(formatString.substr(i + 1, end - i - 1));
      // Brackets holding one repeated letter from h, m, n or s, such as "[hh]" or "[ss]", mark an
      // elapsed-time format; other bracket contents are ignored.
      if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
          std::strchr("hmns", inner[0]) != nullptr)
        elapsed = isDateTime = true;
      i = end;
    } else if (std::strchr("yYmMdDhHsS", c) != nullptr) {
      if (SameText(formatString.substr(i, 7), "General")) {
        // Skips the rest of "General" (matched in any case) so its letters do not mark the format
        // as date/time.
        i += 6;
        continue;
      }
      isDateTime = true;
    }
  }
  // For non-date formats FKind keeps its default value.
  if (!isDateTime) return;
  if (elapsed) {
    kind = nfTimeInterval;
    return;
  }
  static const TsNumberFormat kinds[] = {nfShortDateTime, nfShortDate, nfLongDate, nfShortTime, nfLongTime,
                                         nfShortTimeAM, nfLongTimeAM, nfDayMonth, nfMonthYear};
  // The first match wins, so if two kinds build the same string from these settings, the earlier
  // kind in this list is chosen.
  for (TsNumberFormat k : kinds) {
    std::string built = BuildDateTimeFormatString(k, settings);
    if (built.size() != formatString.size()) continue;
    if (SameText(built, formatString)) {
      kind = k;
      return;
    }
    std::string alt;
    // Translates the built pattern: '/' becomes the date separator (except in AM kinds, where it
    // is part of "AM/PM"), ':' becomes the time separator, and n becomes m, so a user's "hh:mm"
    // can match a built "hh:nn".
    for (char c : built) {
      if (c == '/' && k != nfShortTimeAM && k != nfLongTimeAM) alt += settings.DateSeparator;
      else if (c == ':') alt += settings.TimeSeparator;
      else if (c == 'n' || c == 'N') alt += 'm';
      else alt += c;
    }
    if (SameText(alt, formatString)) {
      kind = k;
      return;
    }
  }
}

}  // namespace quarlen
