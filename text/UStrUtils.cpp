// String routines, the shared regular-expression cache, time texts and set-type names.
#include "text/UStrUtils.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "text/URegex.h"

namespace quarlen {

void SplitString(std::string_view text, std::string_view delimiter, TStringList& list) {
  list.Clear();
  // Only the whole text is trimmed, not the pieces: "a , b" split on "," gives "a " and " b".
  std::string rest = Trim(text);
  if (delimiter.empty()) {
    list.Add(rest);
    return;
  }
  std::string_view view = rest;
  size_t start = 0;
  // Adjacent delimiters give empty items ("a,,b" gives "a", "", "b"), and an empty text gives one
  // empty item.
  for (size_t pos; (pos = view.find(delimiter, start)) != std::string_view::npos;) {
    list.Add(std::string(view.substr(start, pos - start)));
    start = pos + delimiter.size();
  }
  // The last piece is always added, so n delimiters give n+1 items, and a trailing delimiter gives
  // an empty last item.
  list.Add(std::string(view.substr(start)));
}

std::string DequoteString(std::string_view value, char quote) {
  std::string result;
  if (!value.empty() && value[0] == quote) {
    // Up to the matching closing quote; an unterminated value keeps everything after the
    // opening quote.
    for (size_t i = 1; i < value.size(); ++i) {
      if (value[i] == quote) {
        // A doubled quote inside stands for one quote: "a""b" with quote '"' gives a"b.
        if (i + 1 < value.size() && value[i + 1] == quote) {
          result += quote;
          ++i;
        } else {
          break;
        }
      } else {
        result += value[i];
      }
    }
  } else {
    result = std::string(value);
  }
  // A quote left at only one end is stripped: an unquoted ab" gives ab.
  bool starts = !result.empty() && result.front() == quote;
  bool ends = !result.empty() && result.back() == quote;
  if (starts && !ends) result.erase(0, 1);
  else if (ends && !starts) result.pop_back();
  // For double and single quotes, a result of exactly two quote characters is cleared; six quotes
  // in a row reach this case, as "" after the loop.
  if ((quote == '"' || quote == '\'') && result.size() == 2 && result[0] == quote && result[1] == quote)
    result.clear();
  return result;
}

int CountOccurrences(std::string_view part, std::string_view text) {
  // An empty part returns 0, since find would keep returning the same position forever. Matches do
  // not overlap: "aa" in "aaaa" counts 2.
  if (part.empty()) return 0;
  int count = 0;
  for (size_t pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + part.size()))
    ++count;
  return count;
}

int LastCharPos(char c, std::string_view text) {
  size_t pos = text.rfind(c);
  // The position is 1-based: 'c' in "abc" gives 3, and -1 means absent.
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos) + 1;
}

bool StrContains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string StrAfterLastChar(std::string_view text, char c) {
  size_t pos = text.rfind(c);
  return std::string(pos == std::string_view::npos ? text : text.substr(pos + 1));
}

std::string StrAfter(std::string_view text, std::string_view part) {
  size_t pos = text.find(part);
  // When part is absent the result is empty, unlike StrAfterLastChar, which then returns the whole
  // text.
  return pos == std::string_view::npos ? std::string() : std::string(text.substr(pos + part.size()));
}

std::string StrBefore(std::string_view text, std::string_view part) {
  size_t pos = text.find(part);
  return pos == std::string_view::npos ? std::string() : std::string(text.substr(0, pos));
}

std::string StrBetween(std::string_view text, std::string_view start, std::string_view end) {
  // The end is searched only after start: "a[b]c" with "[" and "]" gives "b", and a missing start
  // or end gives "".
  return StrBefore(StrAfter(text, start), end);
}

std::string PadLeft(std::string_view text, int width, char c) {
  // Width is measured in bytes, not UTF-8 characters.
  if (width <= static_cast<int>(text.size())) return std::string(text);
  return std::string(width - text.size(), c) + std::string(text);
}

std::string ReplaceLineBreaks(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c == '\r' || c == '\n') c = ' ';
  return result;
}

std::string StrRight(std::string_view text, int count) {
  if (count <= 0) return std::string();
  if (count >= static_cast<int>(text.size())) return std::string(text);
  return std::string(text.substr(text.size() - count));
}

std::string StrDropRight(std::string_view text, int count) {
  if (count <= 0) return std::string(text);
  if (count >= static_cast<int>(text.size())) return std::string();
  return std::string(text.substr(0, text.size() - count));
}

std::string RemoveTrailingChar(std::string_view text, char c) {
  // At most one trailing c is removed.
  if (!text.empty() && text.back() == c) text.remove_suffix(1);
  return std::string(text);
}

// ---- regular expressions ----------------------------------------------------------------

namespace {

// Compiled expressions by text. Per thread, so the routines stay safe even if a second
// thread ever uses them; bounded, because callers may pass expressions built from data.
TRegex& CachedRegex(std::string_view expression) {
  constexpr size_t kMaxEntries = 256;
  thread_local std::unordered_map<std::string, std::unique_ptr<TRegex>> cache;
  auto it = cache.find(std::string(expression));
  if (it != cache.end()) return *it->second;
  auto regex = std::make_unique<TRegex>(expression);  // may raise before the cache changes
  // When full, the whole map is emptied before the new entry goes in, so it never holds more than
  // kMaxEntries; expressions are compiled case-sensitive.
  if (cache.size() >= kMaxEntries) cache.clear();
  return *cache.emplace(std::string(expression), std::move(regex)).first->second;
}

}  // namespace

bool RegexMatch(std::string_view text, std::string_view expression) {
  // One TRegex per expression and thread is shared by every caller; the convenience forms leave no
  // text or match state behind in it.
  return CachedRegex(expression).IsMatch(text);
}

std::string RegexFirstMatch(std::string_view text, std::string_view expression) {
  return CachedRegex(expression).FirstMatch(text);
}

void RegexAllMatches(std::string_view text, std::string_view expression, TStringList& list) {
  list.Clear();
  for (auto& match : CachedRegex(expression).AllMatches(text)) list.Add(std::move(match));
}

void RegexGroups(std::string_view text, std::string_view expression, TStringList& list) {
  list.Clear();
  for (auto& group : CachedRegex(expression).Groups(text)) list.Add(std::move(group));
}

bool IsEmail(std::string_view text) {
  return RegexMatch(text, R"(\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
}

// ---- time texts -------------------------------------------------------------------------

std::string FormatElapsedTime(double milliseconds, bool withMilliseconds) {
  // Rounded first when milliseconds are shown, so 59999.6 ms reads 00:01:00.000 rather
  // than a four-digit millisecond field.
  double rest = withMilliseconds ? std::round(milliseconds) : milliseconds;
  // Hours and minutes are truncated. Example: 3723456.7 ms with milliseconds rounds to 3723457: 1
  // h, rest 123457 gives 2 min, rest 3457 gives 3 s and 457 ms, printed "01:02:03.457".
  int64_t hours = rest >= 3600000 ? static_cast<int64_t>(rest / 3600000) : 0;
  rest -= static_cast<double>(hours) * 3600000;
  int64_t minutes = rest >= 60000 ? static_cast<int64_t>(rest / 60000) : 0;
  rest -= static_cast<double>(minutes) * 60000;
  int64_t seconds = static_cast<int64_t>(rest / 1000);
  char buffer[96];
  if (withMilliseconds) {
    int64_t ms = static_cast<int64_t>(std::llround(rest - static_cast<double>(seconds) * 1000));
    // With %.2lld each field has at least two digits; hours above 99 print in full.
    std::snprintf(buffer, sizeof(buffer), "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(ms));
  } else {
    std::snprintf(buffer, sizeof(buffer), "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
  }
  return buffer;
}

double EstimateRemainingTime(double elapsed, int32_t done, int32_t total) {
  if (done == 0 || total == 0) return 0;
  // elapsed divided by the done fraction is the projected total time. 30000 ms for 25 of 100 gives
  // 120000 - 30000 = 90000 ms.
  return elapsed / (static_cast<double>(done) / static_cast<double>(total)) - elapsed;
}

std::string ExpandDateMacros(std::string_view name) {
  if (name.find('#') == std::string_view::npos) return std::string(name);
  // The clock is read only when a '#' makes a macro possible.
  return ExpandDateMacros(name, NowLocal());
}

std::string ExpandDateMacros(std::string_view name, const TLocalTime& now) {
  if (name.find('#') == std::string_view::npos) return std::string(name);
  auto two = [](int v) { return PadLeft(std::to_string(v), 2, '0'); };
  // The year is padded to four digits, and each other field to two, so month 3 gives "03".
  std::string result = StringReplace(name, "#yyyy#", PadLeft(std::to_string(now.Year), 4, '0'), true);
  result = StringReplace(result, "#mm#", two(now.Month), true);
  result = StringReplace(result, "#dd#", two(now.Day), true);
  result = StringReplace(result, "#hh#", two(now.Hour), true);
  result = StringReplace(result, "#mi#", two(now.Minute), true);
  result = StringReplace(result, "#ss#", two(now.Second), true);
  return result;
}

// ---- set-type names ---------------------------------------------------------------------

bool IsSetType(std::string_view typeName) { return StrContains(typeName, "Set"); }

// The cut is at the first "Set": "TableSet" gives "Table". IsSetType matches "Set" anywhere, with
// case.
std::string RemoveSetSuffix(std::string_view typeName) {
  size_t pos = typeName.find("Set");
  return std::string(pos == std::string_view::npos ? typeName : typeName.substr(0, pos));
}

std::string GetSetItemNoun(std::string_view typeName) {
  // Only these two names have their own nouns; any other name, even one that is not a set type,
  // gives "files", and IsFileSetType is true for it.
  if (typeName == "TableSet") return "tables";
  if (typeName == "MongoCollectionSet") return "collections";
  return "files";
}

bool IsFileSetType(std::string_view typeName) { return GetSetItemNoun(typeName) == "files"; }

}  // namespace quarlen
