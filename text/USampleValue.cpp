// Sample-value tests (see USampleValue.h).
#include "text/USampleValue.h"

#include <cmath>

#include "app/URtl.h"

namespace quarlen {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent;
// no "inf", "nan" or hexadecimal forms.
bool HasFloatSyntax(std::string_view text) {
  // The text is trimmed before the check, which is what lets blanks around a number pass; "t"
  // views the trimmed copy, so that copy must stay alive through the loop.
  std::string trimmed = Trim(text);
  std::string_view t = trimmed;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // The digits are counted on both sides of the point together, so ".5" and "5." pass, while ".",
  // "+" and "" fail.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    // An exponent letter with no digits after it, as in "1e" or "2E+", fails the whole text.
    if (expDigits == 0) return false;
  }
  // Anything left over, as in "1.5x" or the comma in "1,5", fails.
  return i == t.size();
}

bool ReadsAsFloat(std::string_view text) {
  double value;
  // The syntax test runs first and shuts out any form the conversion might also take; the finite
  // test rejects an infinite result.
  return HasFloatSyntax(text) && TryStrToFloat(text, value) && std::isfinite(value);
}

bool HasColumn(const std::vector<TStringList>& rows, int column) {
  // The column is 0-based and only the first row is checked: column 2 needs at least 3 values in
  // rows[0].
  return !rows.empty() && column >= 0 && rows[0].Count() >= column + 1;
}

template <typename Test>
bool EveryNumberValue(const std::vector<TStringList>& rows, int column, Test test) {
  if (!HasColumn(rows, column)) return false;
  // This stays false until one value passes, so a column of only empty and "N/A" values is not a
  // number column.
  bool result = false;
  for (const TStringList& row : rows) {
    const std::string& value = row[column];
    if (value.empty() || SameText(value, "N/A")) continue;
    if (!test(value)) return false;
    result = true;
  }
  return result;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é", two bytes, counts 1.
int64_t CharacterCount(std::string_view text) {
  int64_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

bool IsFloatText(std::string_view text) { return CharacterCount(text) < 256 && ReadsAsFloat(text); }

bool IsNumericColumn(const std::vector<TStringList>& rows, int column) {
  return EveryNumberValue(rows, column, [](const std::string& v) { return IsFloatText(v); });
}

bool IsIntegerColumn(const std::vector<TStringList>& rows, int column) {
  return EveryNumberValue(rows, column, [](const std::string& v) {
    int value;
    // The text must round-trip exactly: "007" converts to 7 but writes back as "7", so it fails.
    return TryStrToInt(v, value) && IntToStr(value) == v;
  });
}

bool IsLargeIntColumn(const std::vector<TStringList>& rows, int column) {
  return EveryNumberValue(rows, column, [](const std::string& v) {
    int64_t value;
    return TryStrToInt64(v, value) && IntToStr(value) == v;
  });
}

bool IsFloatColumn(const std::vector<TStringList>& rows, int column) {
  return EveryNumberValue(rows, column, [](const std::string& v) {
    int64_t value;
    // Unlike IsNumericColumn there is no 256-character limit here.
    return ReadsAsFloat(v) || TryStrToInt64(v, value);
  });
}

bool HasLongValue(const std::vector<TStringList>& rows, int column) {
  if (!HasColumn(rows, column)) return false;
  for (const TStringList& row : rows)
    if (CharacterCount(row[column]) > 255) return true;
  return false;
}

}  // namespace quarlen
