// Number forms of source values and their plain number texts.
#include "writers/UNumberFormatParser.h"

#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"
#include "writers/UDBImportSettings.h"

namespace quarlen {

namespace {

size_t CodePoints(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool EndsWithMinus(std::string_view value) { return !value.empty() && value.back() == '-'; }

// The text inside one pair of quotes (doubled quotes inside stand for one); the text as it
// was when nothing would be left.
std::string Unquote(const std::string& text, char quote) {
  if (text.empty() || text[0] != quote) return text;
  std::string inner = DequoteString(text, quote);
  return inner.empty() ? text : inner;
}

std::string AfterWrapper(std::string_view trimmed, std::string_view opening) {
  size_t at = trimmed.find(opening);
  if (at == std::string_view::npos) return std::string(trimmed);
  std::string inner(trimmed.substr(at + opening.size()));
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  return inner;
}

}  // namespace

const char* NumberFormatName(TNumberFormat format) {
  static const char* const kNames[] = {"nfUndefined", "nfNethedland", "nfBoolean",    "nfHex",
                                       "nfDollar",    "nfNumberInt",  "nfNumberLong", "nfNormal"};
  return kNames[format];
}

TNumberFormatParser::TNumberFormatParser(char systemSeparator, char importSeparator)
    : FSystemSeparator(systemSeparator), FImportSeparator(importSeparator) {}

TNumberFormatParser::TNumberFormatParser()
    : TNumberFormatParser(GetDecimalSeparator(), TDBImportSettings::DecimalSeparator) {}

bool TNumberFormatParser::IsHexText(std::string_view value) {
  if (value.empty()) return false;
  bool letter = false;
  for (char c : value) {
    if (c >= 'A' && c <= 'F') letter = true;
    else if (c < '0' || c > '9') return false;
  }
  if (!letter) return false;
  // 1E5 is a decimal number in scientific notation, never hexadecimal.
  double number = 0;
  return !TryStrToFloat(value, number);
}

TNumberFormat TNumberFormatParser::Detect(std::string_view value) const {
  if (EndsWithMinus(value)) return nfNethedland;
  size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    std::string_view after = value.substr(comma + 1);
    std::string_view before = value.substr(0, comma);
    size_t length = CodePoints(after);
    // A "." after the comma makes the comma a thousands separator (1,234.50): in a decimal-
    // comma number the points come before it.
    if (!after.empty() && after.find('.') == std::string_view::npos) {
      if (length == 3 && (before == "0" || FSystemSeparator == ',')) return nfNethedland;
      if (length != 3 && after.find(',') == std::string_view::npos) return nfNethedland;
    }
  }
  std::string word = LowerCase(Trim(value));
  for (const char* b : {"true", "false", "y", "n", "yes", "no", "是", "否"})
    if (word == b) return nfBoolean;
  if (IsHexText(value)) return nfHex;
  std::string trimmed = Trim(value);
  if (trimmed.rfind("$", 0) == 0 || trimmed.rfind("US$", 0) == 0) return nfDollar;
  if (trimmed.rfind("NumberInt", 0) == 0) return nfNumberInt;
  if (trimmed.rfind("NumberLong", 0) == 0) return nfNumberLong;
  return nfNormal;
}

std::string TNumberFormatParser::NormalizeNethedland(std::string_view value) const {
  std::string r(value);
  if (EndsWithMinus(r)) r = "-" + r.substr(0, r.find('-'));
  r = StringReplace(r, ".", "");
  return StringReplace(r, ",", ".");
}

std::string TNumberFormatParser::Normalize(std::string_view value, TNumberFormat format,
                                           std::string_view context) const {
  const bool db = context == "DB";
  std::string r;
  std::string trimmed = Trim(value);
  switch (format) {
    case nfNethedland:
      r = db && FSystemSeparator == ',' ? std::string(value) : NormalizeNethedland(value);
      break;
    case nfBoolean: {
      std::string word = LowerCase(trimmed);
      r = word == "true" || word == "y" || word == "yes" || word == "是" ? "1" : "0";
      break;
    }
    case nfHex: {
      // A 64-bit hexadecimal number; anything else fails the record rather than reach the script.
      bool ok = !trimmed.empty() && trimmed.size() <= 16;
      uint64_t n = 0;
      for (char c : trimmed) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) ok = false;
        n = n * 16 + static_cast<uint64_t>(digit < 0 ? 0 : digit);
      }
      if (!ok) throw Exception("'" + trimmed + "' is not a valid integer value");
      r = std::to_string(n);
      break;
    }
    case nfDollar:
      // The amount after the sign, its thousands separators dropped as for plain numbers, so
      // that the script can carry it without quotes.
      r = StrAfter(value, "$");
      r = FImportSeparator == ',' ? StringReplace(r, ",", ".") : StringReplace(r, ",", "");
      break;
    case nfNumberInt: r = AfterWrapper(trimmed, "NumberInt("); break;
    case nfNumberLong: r = AfterWrapper(trimmed, "NumberLong("); break;
    case nfNormal:
    case nfUndefined:
      if (db && FSystemSeparator == ',') {
        r = StringReplace(value, ".", ",");
      } else if (db && FSystemSeparator != '.' && FSystemSeparator != ' ' && FSystemSeparator != '\0') {
        r = StringReplace(StringReplace(value, ",", ""), ".", std::string(1, FSystemSeparator));
      } else {
        // The script rules; also the database side with a blank system separator.
        r = FImportSeparator == ',' ? StringReplace(value, ",", ".") : StringReplace(value, ",", "");
      }
      break;
  }
  r = Unquote(r, '\'');
  r = Unquote(r, '"');
  return Trim(r);
}

}  // namespace quarlen
