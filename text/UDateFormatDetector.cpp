// The detection table of date formats and the pattern builder of the date-format notation.
#include "text/UDateFormatDetector.h"

#include <bitset>
#include <cctype>
#include <cstring>
#include <numeric>

#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

const char* const kDetectionFormats[] = {
    "ISODate", "mm/dd/yyyy", "yyyy.mm.dd", "dd/mm/yyyy", "dd.mm.yyyy", "dd-mm-yyyy", "dd mon yyyy",
    "dd-mon-yyyy", "mon dd, yyyy", "mm-dd-yyyy", "yyyy/mm/dd", "yyyymmdd", "mm/dd/yy", "yy.mm.dd",
    "dd/mm/yy", "dd.mm.yy", "dd-mm-yy", "dd mon yy", "mon dd, yy", "mm-dd-yy", "yy/mm/dd", "yymmdd",
    "yyyy-mm-dd", "dd-mon-yy", "dy, dd mon yyyy", "dd.mm.yyyy.", "yyyy:mm:dd", "yyyymm", "yyyy-mm",
    "hh24:mi:ss", "yyyymmddhh24miss", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi", "yyyymmdd hh24:mi:ss",
    "yyyy mm dd hh24:mi:ss", "dd/mm/yyyy hh24:mi:ss", "mm.dd.yyyy hh24.mi.ss", "yyyy/mm/dd hh24:mi",
    "dd/mm/yyyy hh24:mi", "yyyy-mm-ddThh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss", "dd.mm.yyyy hh24:mi:ss",
    "yyyy/mm/dd hh24:mi:ss", "mm/dd/yy hh24:mi:ss", "dd-mm-yy hh24:mi", "dd/mm/yyyy hh24.mi",
    "yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss", "yyyy:mm:dd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi:ss.f", "yyyy-mm-dd hh24:mi:ss.ff", "dd mon yyyy hh24:mi:ss:fff", "hh24:mi:ss:fff",
    "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-ddThh24:mi:ss.fff", "yyyy.mm.dd hh24:mi:ss.fff",
    "yyyy-mm-ddThh24:mi:ss.ffffff", "yyyy-mm-dd-hh24.mi.ss.ffffff", "yyyy-mm-dd hh24:mi:ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy-mm-dd hh24:mi:ss.fffffffff", "mm/dd/yy hh:mi:ss AM",
    "hh24:mi:ss AM", "mon dd yyyy hh:miAM", "mon dd yyyy hh:mi:ss:fffAM", "dd-mon-yy hh.mi.ss.ffffff AM",
    "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss", "mm/dd/yyyy hh:mi:ss AM", "dd/mm/yyyy hh:mi:ss AM",
    "mm/dd/yy hh:mi AM", "yyyy-mm-dd hh24:mi:ssZ", "yyyy-mm-ddThh24:mi:ssZ", "yyyy-mm-ddThh24:mi:ss.fffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffffZ", "dd/mon/yyyy:hh24:mi:ss TZR", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
    "yyyy-mm-dd hh24:mi:ss.ffffffTZR", "dy, dd mon yyyy hh24:mi:ss TZR", "dy mon dd yyyy hh24:mi:ss GMTTZR",
    "dy mon dd hh24:mi:ss TZR yyyy", "yyyy-mm-dd hh24:mi:ssTZR", "yyyy-mm-ddThh24:mi:ssTZR",
    "yyyy-mm-ddThh24:mi:ss.fffTZR", "yyyy:mm:dd hh24:mi:ssTZR", "yyyy-mm-dd hh24:mi:ss UTC", "Excel Time",
    "Excel Date", "Excel DateTime",
};
static_assert(sizeof(kDetectionFormats) / sizeof(kDetectionFormats[0]) == 90);

bool At(std::string_view text, size_t i, std::string_view token) { return text.substr(i, token.size()) == token; }

void AddGroup(TDatePattern& p, const char* regex, TDateToken token) {
  p.Pattern += regex;
  p.Groups.push_back(token);
}

TDatePattern Special(const char* format, const char* pattern, std::vector<TDateToken> groups) {
  return TDatePattern{format, pattern, std::move(groups), false};
}

std::vector<TDatePattern> BuildTable() {
  using T = TDateToken;
  std::vector<TDatePattern> rows;
  for (const char* format : kDetectionFormats) {
    std::string_view f = format;
    if (f == "ISODate") {
      rows.push_back(Special(format, "^ISODATE", {}));
    } else if (f == "yyyymmdd") {
      rows.push_back(Special(format, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)",
                             {T::Century, T::YearInCentury, T::Month, T::Day}));
    } else if (f == "yyyymm") {
      rows.push_back(Special(format, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])$)", {T::Century, T::YearInCentury, T::Month}));
    } else if (f == "Excel Time") {
      rows.push_back(Special(format, R"(^0\.(\d*)$)", {T::None}));
    } else if (f == "Excel Date") {
      rows.push_back(Special(format, R"(^(\d{1,5})$)", {T::None}));
    } else if (f == "Excel DateTime") {
      rows.push_back(Special(format, R"(^(\d{1,5})\.(\d*)$)", {T::None, T::None}));
    } else {
      bool twoDigits = f == "yymmdd" || f == "yyyy-mm" || f == "yyyymmddhh24miss" || f == "yyyymmdd hh24:mi:ss";
      TDatePattern row = BuildDatePattern(f, twoDigits);
      if (f == "yyyy.mm.dd hh24:mi:ss.fff") {
        // The date points accept any character; only the fraction's point is literal.
        for (int n = 0; n < 2; ++n) row.Pattern.replace(row.Pattern.find("\\."), 2, ".");
      } else if (f == "dd-mon-yy hh.mi.ss.ffffff AM") {
        row.Pattern = StringReplace(row.Pattern, "\\.", ".");
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace

TDatePattern BuildDatePattern(std::string_view format, bool twoDigitMonthDay) {
  using T = TDateToken;
  TDatePattern p;
  p.Format = std::string(format);
  p.Pattern = "^";
  size_t i = 0;
  while (i < format.size()) {
    if (At(format, i, "yyyy")) {
      AddGroup(p, R"((\d{4}))", T::Year4);
      i += 4;
    } else if (At(format, i, "yy")) {
      AddGroup(p, R"((\d{2}))", T::Year2);
      i += 2;
    } else if (At(format, i, "mon")) {
      AddGroup(p, R"(([^\d\s\-\\]*))", T::MonthWord);
      i += 3;
    } else if (At(format, i, "mm")) {
      AddGroup(p, twoDigitMonthDay ? "(1[0-2]|0[0-9])" : "(1[0-2]|0?[0-9])", T::Month);
      i += 2;
    } else if (At(format, i, "mi")) {
      AddGroup(p, "([0-5]?[0-9])", T::Minute);
      i += 2;
    } else if (At(format, i, "dd")) {
      AddGroup(p, twoDigitMonthDay ? "([1|2][0-9]|3[0-1]|0[0-9])" : "([1|2][0-9]|3[0-1]|0?[0-9])", T::Day);
      i += 2;
    } else if (At(format, i, "dy")) {
      p.Pattern += R"(\w{3})";
      i += 2;
    } else if (At(format, i, "hh24") || At(format, i, "hh")) {
      AddGroup(p, "(2[0-4]|1[0-9]|0?[0-9])", T::Hour);
      i += At(format, i, "hh24") ? 4 : 2;
    } else if (At(format, i, "ss")) {
      AddGroup(p, "(0?[0-9]|[1-5][0-9])", T::Second);
      i += 2;
    } else if (format[i] == 'f') {
      size_t n = 0;
      while (i + n < format.size() && format[i + n] == 'f' && n < 9) ++n;
      AddGroup(p, n == 1 ? R"((\d))" : (R"((\d{)" + std::to_string(n) + "})").c_str(), T::Fraction);
      i += n;
    } else if (At(format, i, "AM")) {
      AddGroup(p, R"(([^\d\s]*))", T::AmPm);
      i += 2;
    } else if (At(format, i, "TZR")) {
      AddGroup(p, "([+|-]?)", T::ZoneSign);
      AddGroup(p, "(2[0-4]|1[0-9]|0?[0-9])", T::ZoneHour);
      p.Pattern += ":?";
      AddGroup(p, "([0-5]?[0-9])?", T::ZoneMinute);
      i += 3;
    } else if (At(format, i, "GMT") || At(format, i, "UTC")) {
      AddGroup(p, At(format, i, "GMT") ? "(GMT)" : "(UTC)", T::ZoneName);
      p.Utc = true;
      i += 3;
    } else {
      char c = format[i++];
      if (c == ' ') {
        p.Pattern += R"(\s+)";
      } else {
        if (c == 'Z') p.Utc = true;
        if (std::strchr("\\^$.|?*+()[]{}", c)) p.Pattern += '\\';
        p.Pattern += c;
      }
    }
  }
  p.Pattern += "$";
  return p;
}

const std::vector<TDatePattern>& DateDetectionTable() {
  static const std::vector<TDatePattern> table = BuildTable();
  return table;
}

namespace {
// The text inside a pair of quotes that opens the text (a doubled quote stands for one); an
// unclosed quote keeps the rest.
std::string Unquote(const std::string& text, char quote) {
  if (text.empty() || text[0] != quote) return text;
  std::string result;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != quote) {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == quote) {
      result += quote;
      ++i;
    } else {
      break;
    }
  }
  return result;
}
}  // namespace

std::string PrepareDateText(std::string_view value) {
  std::string t = UpperCase(Trim(value));
  return Unquote(Unquote(t, '"'), '\'');
}

TDateFormatDetector::TDateFormatDetector() : FRegexes(DateDetectionTable().size()) {}

TDateFormatDetector::~TDateFormatDetector() = default;

TRegex& TDateFormatDetector::RowRegex(size_t index) {
  auto& regex = FRegexes.at(index);
  if (!regex) regex = std::make_unique<TRegex>(DateDetectionTable()[index].Pattern);
  return *regex;
}

namespace {
// Every row but the first needs a digit, and every row that does not open with a month or day
// name (or the first) opens with a digit (or the '|' its day class also takes): names, cities
// and notes of a sample are settled by the few rows they could match.
const std::vector<size_t>& WordRows() {
  static const std::vector<size_t> rows = [] {
    const auto& table = DateDetectionTable();
    std::vector<size_t> result;
    for (size_t i = 0; i < table.size(); ++i) {
      const std::string& format = table[i].Format;
      if (i == 0 || format.rfind("mon", 0) == 0 || format.rfind("dy", 0) == 0) result.push_back(i);
    }
    return result;
  }();
  return rows;
}

// The characters a row's pattern matches literally, outside any group or class and without
// a quantifier that lets them be absent: a text lacking one cannot match the row. (Every
// pattern that could match without them reads as having none: a top-level alternative, a
// character in a group.)
std::bitset<128> RequiredCharacters(std::string_view pattern) {
  std::bitset<128> required;
  int depth = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    char literal = 0;
    if (c == '\\') {
      if (++i >= pattern.size()) break;
      if (!std::isalnum(static_cast<unsigned char>(pattern[i]))) literal = pattern[i];  // not \d, \s, \w
    } else if (c == '[') {  // a class: none of its characters is required
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
      while (++i < pattern.size() && pattern[i] != ']')
        if (pattern[i] == '\\') ++i;
      continue;
    } else if (c == '{') {  // a repeat count
      while (i < pattern.size() && pattern[i] != '}') ++i;
      continue;
    } else if (c == '(') {
      ++depth;
      continue;
    } else if (c == ')') {
      --depth;
      continue;
    } else if (c == '|' && depth == 0) {
      return {};
    } else if (std::strchr("^$.|?*+", c)) {
      continue;
    } else {
      literal = c;
    }
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (next == '?' || next == '*' || next == '{') continue;
    if (depth == 0 && literal > 0) required.set(static_cast<unsigned char>(literal));
  }
  return required;
}

struct TRowFilter {
  std::vector<std::bitset<128>> Required;  // per row
  std::bitset<128> Any;                    // required by some row
};

const TRowFilter& RowFilter() {
  static const TRowFilter filter = [] {
    TRowFilter f;
    for (const TDatePattern& row : DateDetectionTable()) {
      f.Required.push_back(RequiredCharacters(row.Pattern));
      f.Any |= f.Required.back();
    }
    return f;
  }();
  return filter;
}

// The rows as one expression: its branches are tried in the rows' order and each is anchored
// at the start, so the branch that matches is the first row that would, and its mark names
// the row. One match call instead of one per row is what makes a sample of many values cheap.
std::string AlternationOf(const std::vector<size_t>& rows) {
  const auto& table = DateDetectionTable();
  std::string pattern;
  for (size_t i : rows) {
    if (!pattern.empty()) pattern += '|';
    pattern += "(?:" + table[i].Pattern + ")(*MARK:" + std::to_string(i) + ")";
  }
  return pattern;
}
}  // namespace

std::string TDateFormatDetector::Detect(std::string_view value) {
  if (value.empty()) return "Cannot Detect";
  std::string t = PrepareDateText(value);
  if (t.empty()) return "Cannot Detect";
  const auto& table = DateDetectionTable();
  const bool hasDigit = t.find_first_of("0123456789") != std::string::npos;
  if (!hasDigit) return RowRegex(0).IsMatch(t) ? table[0].Format : "Cannot Detect";
  // Only rows whose literal characters the text holds can match: the text's characters pick
  // the rows, and the few sets of rows a sample meets each get their expression.
  const TRowFilter& filter = RowFilter();
  std::bitset<128> present;
  for (char c : t)
    if (static_cast<unsigned char>(c) < 128) present.set(static_cast<unsigned char>(c));
  present &= filter.Any;
  const bool word = (t[0] < '0' || t[0] > '9') && t[0] != '|';
  // No row needs a NUL, so its bit is free to tell a text opening with a word from the rest.
  present[0] = word;
  auto found = FExpressions.find(present);
  if (found == FExpressions.end()) {
    if (FExpressions.size() >= 256) FExpressions.clear();  // a sample of endless variety
    std::vector<size_t> rows;
    if (word) {
      rows = WordRows();
    } else {
      rows.resize(table.size());
      std::iota(rows.begin(), rows.end(), size_t{0});
    }
    std::erase_if(rows, [&](size_t i) { return (filter.Required[i] & ~present).any(); });
    found = FExpressions.emplace(present, rows.empty() ? nullptr : std::make_unique<TRegex>(AlternationOf(rows))).first;
  }
  TRegex* regex = found->second.get();
  if (!regex || !regex->Match(t)) return "Cannot Detect";
  const std::string_view mark = regex->Mark();
  size_t row = 0;
  for (char c : mark) row = row * 10 + static_cast<size_t>(c - '0');
  return table.at(row).Format;
}

}  // namespace quarlen
