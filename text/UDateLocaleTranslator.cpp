// Month names and AM/PM designators of the fixed English (United States) locale.
#include "text/UDateLocaleTranslator.h"

#include "app/URtl.h"

namespace quarlen {

namespace {

const char* const kMonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

// The first occurrence of `from` replaced by `to` (letter case counting).
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  // An empty search text counts as not found, so the text comes back unchanged instead of having
  // the replacement put at its front.
  size_t pos = from.empty() ? std::string_view::npos : text.find(from);
  if (pos == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, pos)) + std::string(to) + std::string(text.substr(pos + from.size()));
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TDateLocaleTranslator::TDateLocaleTranslator() {
  // Fixed English (United States) texts: the AM/PM pair maps onto itself, and the locale months
  // differ from the English ones only in letter case.
  FLocaleAmPm = {"AM", "PM"};
  FLocaleMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  FEnglishMonths = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
}

bool TDateLocaleTranslator::HasLocaleAmPm(std::string_view value) const {
  for (const auto& designator : FLocaleAmPm)
    if (!designator.empty() && value.find(designator) != std::string_view::npos) return true;
  return false;
}

std::string TDateLocaleTranslator::TranslateAmPm(std::string_view value) const {
  // Only the first occurrence of each designator is replaced.
  std::string result = ReplaceFirst(value, FLocaleAmPm[0], "AM");
  return ReplaceFirst(result, FLocaleAmPm[1], "PM");
}

bool TDateLocaleTranslator::HasLocaleMonthName(std::string_view value) const {
  for (const auto& month : FLocaleMonths)
    if (!month.empty() && value.find(month) != std::string_view::npos) return true;
  return false;
}

std::string TDateLocaleTranslator::TranslateMonthNames(std::string_view value) const {
  std::string result(value);
  // "17-May-2020" gives "17-may-2020"; only the first occurrence of each month is replaced.
  for (int m = 0; m < 12; ++m) result = ReplaceFirst(result, FLocaleMonths[m], FEnglishMonths[m]);
  return result;
}

int TDateLocaleTranslator::MonthNumber(std::string_view word) {
  // "Sept." loses its dot and is a prefix of "september", giving 9; words under three letters,
  // such as "ma", give 0, as does "mays", which is longer than "may".
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.size() < 3) return 0;
  std::string lower = LowerCase(word);
  for (int m = 0; m < 12; ++m) {
    std::string_view name = kMonthNames[m];
    // No three-letter prefix is shared by two months, so the first match is the only one.
    if (lower.size() <= name.size() && name.substr(0, lower.size()) == lower) return m + 1;
  }
  return 0;
}

std::string TDateLocaleTranslator::MonthNamesToNumbers(std::string_view value) const {
  // Whole words only: replacing "sep" inside "september" would leave "9tember".
  std::string text = LowerCase(TranslateMonthNames(value));
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Digits, blanks and separators are copied as they are.
    if (!IsAsciiLetter(text[i])) {
      result += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsAsciiLetter(text[end])) ++end;
    std::string_view word = std::string_view(text).substr(i, end - i);
    int month = MonthNumber(word);
    // Words that name no month stay, lower-cased: "17 May 2020 PM" gives "17 5 2020 pm".
    result += month ? std::to_string(month) : std::string(word);
    i = end;
  }
  return result;
}

}  // namespace quarlen
