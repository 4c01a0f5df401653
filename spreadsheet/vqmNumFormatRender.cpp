// Rendering of a cell value through a parsed number format, as Excel (en-US) displays it.
// Numbers are first rounded to 15 significant digits, then half away from zero at the digits
// shown; times round at the smallest unit shown (never coarser than a second) and carry into
// the date. Nothing here raises: what a format cannot show (a date outside 1899-12-30 to
// 9999-12-31, a fraction or time beyond 64-bit integers) is shown as General.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "spreadsheet/vqmNumFormat.h"
#include "text/UDateTime.h"

namespace quarlen {

namespace {

constexpr double kInt64Limit = 9.223372036854776E18;
constexpr int64_t kLastDay = 2958465;  // 9999-12-31

// A finite non-negative value as up to 15 significant decimal digits: value = 0.d1d2... x 10^Exp10
// with Digits holding "d1d2..." (no trailing zeros kept beyond Count).
struct TDecimal {
  char Digits[24];
  int Count = 0;  // significant digits in Digits
  int Exp10 = 0;  // position of the decimal point: digits before it

  // `shortCuts` off takes the 15-digit rounding for every value (tests compare the two).
  explicit TDecimal(double x, bool shortCuts = true) {
    if (x == 0) {
      Count = 0;
      Exp10 = 1;
      return;
    }
    if (shortCuts && x < 1E15 && x == std::trunc(x)) {
      // A whole number of up to 15 digits is its own rounding.
      auto result = std::to_chars(Digits, Digits + sizeof(Digits), static_cast<uint64_t>(x));
      Count = Exp10 = static_cast<int>(result.ptr - Digits);
      Trim();
      return;
    }
    char buffer[40];
    // The shortest digits that read back as x (at most 17) round to the same 15 digits as x
    // itself: x and they lie in the interval of values that read back as x, and a boundary of
    // the 15-digit rounding (a 16-digit number ending in 5) inside that interval would itself be
    // a shorter or closer such form. Only where the shortest form is that boundary (16 digits
    // ending in 5) is x itself needed. This holds for normal doubles; the shortest form is much
    // quicker to find.
    if (shortCuts && x >= std::numeric_limits<double>::min()) {
      Parse(buffer, std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::scientific).ptr);
      if (!(Count == 16 && Digits[15] == '5')) {
        RoundTo(15);
        Trim();
        return;
      }
      Count = 0;
    }
    Parse(buffer, std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::scientific, 14).ptr);
    Trim();
  }

  // Takes the digits and exponent of to_chars' scientific form, d.ddde[+-]xx.
  void Parse(const char* p, const char* end) {
    Digits[Count++] = *p++;
    if (*p == '.') ++p;
    while (p < end && *p != 'e') Digits[Count++] = *p++;
    ++p;  // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
    Exp10 = exponent + 1;
  }

  void Trim() {
    while (Count > 0 && Digits[Count - 1] == '0') --Count;
    if (Count == 0) Exp10 = 1;
  }

  char At(int i) const { return i >= 0 && i < Count ? Digits[i] : '0'; }

  // Keeps `keep` significant digits, rounding half away from zero.
  void RoundTo(int keep) {
    if (keep >= Count) return;
    if (keep < 0) {
      Count = 0;
      Exp10 = 1;
      return;
    }
    bool up = Digits[keep] >= '5';
    Count = keep;
    if (up) {
      int i = keep - 1;
      while (i >= 0 && Digits[i] == '9') Digits[i--] = '0';
      if (i >= 0) {
        ++Digits[i];
      } else {
        // 9.99 -> 10.0: one more digit in front
        std::memmove(Digits + 1, Digits, static_cast<size_t>(keep));
        Digits[0] = '1';
        ++Count;
        ++Exp10;
        if (Count > 16) Count = 16;
      }
    }
    Trim();
  }

  // Rounds to `decimals` digits after the point.
  void RoundToDecimals(int decimals) {
    if (Count == 0) return;
    int keep = Exp10 + decimals;
    if (keep < 0) {
      Count = 0;
      Exp10 = 1;
      return;
    }
    if (keep == 0) {
      // Below the last shown digit: rounds to 0 or to one unit of it.
      bool up = Digits[0] >= '5';
      Count = 0;
      Exp10 = 1;
      if (up) {
        Digits[0] = '1';
        Count = 1;
        Exp10 = 1 - decimals;
      }
      return;
    }
    RoundTo(keep);
  }

  bool IsZero() const { return Count == 0; }
};

// Integer digits of a rounded decimal ("" for 0).
void IntegerText(const TDecimal& d, std::string& out) {
  out.clear();
  if (d.IsZero() || d.Exp10 <= 0) return;
  for (int i = 0; i < d.Exp10; ++i) out += d.At(i);
}

void FractionText(const TDecimal& d, int decimals, std::string& out) {
  out.clear();
  for (int i = 0; i < decimals; ++i) out += d.IsZero() ? '0' : d.At(d.Exp10 + i);
}

bool IsIntDigitToken(TsNumFormatToken t) {
  return t == tkIntHash || t == tkIntZero || t == tkIntQuest || t == tkIntGroup;
}
bool IsIntToken(TsNumFormatToken t) { return t == tkIntHash || t == tkIntZero || t == tkIntQuest; }
bool IsDecDigitToken(TsNumFormatToken t) { return t == tkDecZero || t == tkDecHash || t == tkDecQuest; }
bool IsNumToken(TsNumFormatToken t) { return t == tkNumHash || t == tkNumQuest || t == tkNumZero; }
bool IsDenToken(TsNumFormatToken t) {
  return t == tkDenHash || t == tkDenQuest || t == tkDenZero || t == tkDenFixed;
}
bool IsDigitPlace(TsNumFormatToken t) { return IsIntDigitToken(t) || IsNumToken(t); }
bool IsInNumberLiteral(TsNumFormatToken t) {
  return t == tkLiteral || t == tkSign || t == tkParen || t == tkPercent || t == tkCurrency || t == tkSpace ||
         t == tkEscaped;
}
// Literals that digits may fill across inside an integer part ("000-0000").
bool IsIntegerLiteral(TsNumFormatToken t) {
  return t == tkLiteral || t == tkSign || t == tkParen || t == tkSpace || t == tkEscaped;
}
bool ZeroFills(TsNumFormatToken t) {
  return t == tkIntZero || t == tkIntGroup || t == tkDecZero || t == tkNumZero || t == tkDenZero;
}
bool SpaceFills(TsNumFormatToken t) {
  return t == tkIntQuest || t == tkDecQuest || t == tkNumQuest || t == tkDenQuest;
}
// Positions a digit token shows at least (zeros or blanks).
int32_t MinDigits(const TsNumFormatElement& e) {
  if (e.Token == tkIntGroup) return e.Count;
  if (ZeroFills(e.Token) || SpaceFills(e.Token)) return e.Count;
  return 0;
}
int32_t Capacity(const TsNumFormatElement& e) { return e.Token == tkIntGroup ? 4 : e.Count; }

class TRenderer {
 public:
  TRenderer(const TsNumFormatSection& section, const TFormatSettings& settings, std::string& out)
      : FElements(section.Elements), FSettings(settings), out(out) {}

  // Renders a number through the section's elements; false when it cannot be shown.
  bool Render(double x, const TsNumFormatSection& section);
  bool NonZeroShown() const { return FNonZero; }

 private:
  const std::vector<TsNumFormatElement>& FElements;
  const TFormatSettings& FSettings;
  std::string& out;
  bool FNonZero = false;
  std::string FInt, FFrac;  // scratch texts

  // Date and time of the value.
  bool FHasTime = false;
  int64_t FDays = 0;
  int64_t FHour = 0, FMinute = 0, FSecond = 0;
  int64_t FSub = 0;  // fraction of the second in units of 10^-FSubDigits
  int FSubDigits = 0;
  int FYear = 0, FMonth = 0, FDay = 0, FWeekday = 0;

  void Note(std::string_view digits) {
    for (char c : digits)
      if (c >= '1' && c <= '9') FNonZero = true;
  }
  bool PrepareDateTime(double x, const TsNumFormatSection& section);
  void AppendNumber(int64_t value, int minDigits);
  size_t IntegerRunEnd(size_t i) const;
  void FillInteger(size_t begin, size_t end, const std::string& digits);
  void FillDecimals(size_t begin, size_t end, const std::string& digits);
  bool IsExponentPattern(size_t i) const;
  bool IsFractionPattern(size_t i, int64_t& denominator) const;
  void RenderFixed(size_t& i, double x);
  void RenderExponent(size_t& i, double x);
  bool RenderFraction(size_t& i, double x, int64_t denominator);
};

void TRenderer::AppendNumber(int64_t value, int minDigits) {
  if (value >= 0 && value < 100 && minDigits <= 2) {  // months, days, hours, minutes, seconds
    if (value >= 10 || minDigits == 2) out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
    return;
  }
  char buffer[24];
  const auto length = static_cast<size_t>(std::to_chars(buffer, buffer + sizeof(buffer), value).ptr - buffer);
  if (static_cast<int>(length) < minDigits) out.append(static_cast<size_t>(minDigits) - length, '0');
  out.append(buffer, length);
}

bool TRenderer::PrepareDateTime(double x, const TsNumFormatSection& section) {
  bool elapsedOnly = section.Kinds.Has(skTimeInterval) && !section.Kinds.Has(skDate);
  if (!(x >= 0) || x >= (elapsedOnly ? 1E11 : static_cast<double>(kLastDay + 1))) return false;
  FHasTime = section.Kinds.Has(skTime);
  for (const TsNumFormatElement& e : FElements)
    if (e.Token == tkMilliSec && e.Count > FSubDigits) FSubDigits = std::min<int>(e.Count, 3);
  int64_t scale = 1;
  for (int k = 0; k < FSubDigits; ++k) scale *= 10;
  int64_t total;
  if (FHasTime) {
    // Round at the smallest unit shown, never coarser than a second.
    total = RoundHalfAway(x * 86400.0 * static_cast<double>(scale));
    int64_t perDay = 86400 * scale;
    FDays = total / perDay;
    int64_t rest = total % perDay;
    FSub = rest % scale;
    int64_t seconds = rest / scale;
    FHour = seconds / 3600;
    FMinute = seconds / 60 % 60;
    FSecond = seconds % 60;
  } else {
    FDays = RoundHalfAway(x * 86400000.0) / 86400000;
  }
  if (section.Kinds.Has(skDate)) {
    if (FDays > kLastDay) return false;
    static const int64_t kEpoch = DaysFromCivil(1899, 12, 30);
    CivilFromDays(FDays + kEpoch, FYear, FMonth, FDay);
    FWeekday = static_cast<int>((FDays + 6) % 7);  // 1899-12-30 was a Saturday
  }
  return true;
}

size_t TRenderer::IntegerRunEnd(size_t i) const {
  // The integer part: digit tokens, possibly with literals and thousands separators between them.
  size_t end = i, k = i;
  while (k < FElements.size()) {
    TsNumFormatToken t = FElements[k].Token;
    if (IsIntDigitToken(t)) end = k + 1;
    else if (!(IsIntegerLiteral(t) || t == tkThousandSep)) break;
    ++k;
  }
  return end;
}

// Integer digits fill the placeholders from the right; the leftmost placeholder takes whatever is
// left. Zeros and "?" pad to their counts; a thousands group or separator groups the digits.
void TRenderer::FillInteger(size_t begin, size_t end, const std::string& digits) {
  Note(digits);
  bool grouped = false;
  size_t first = end;
  for (size_t k = begin; k < end; ++k) {
    TsNumFormatToken t = FElements[k].Token;
    if (t == tkIntGroup || t == tkThousandSep) grouped = true;
    if (IsDigitPlace(t) && first == end) first = k;
  }
  if (grouped) {
    // A grouped number is one run: its digits, padded, then grouped; literals follow.
    int32_t zeros = 0, blanks = 0;
    for (size_t k = begin; k < end; ++k) {
      if (ZeroFills(FElements[k].Token)) zeros += MinDigits(FElements[k]);
      if (SpaceFills(FElements[k].Token)) blanks += MinDigits(FElements[k]);
    }
    std::string padded;
    if (static_cast<int32_t>(digits.size()) < zeros) padded.assign(static_cast<size_t>(zeros) - digits.size(), '0');
    padded += digits;
    size_t digitCount = padded.size();
    if (static_cast<int32_t>(digitCount) < zeros + blanks)
      out.append(static_cast<size_t>(zeros + blanks) - digitCount, ' ');
    for (size_t k = 0; k < digitCount; ++k) {
      out += padded[k];
      size_t left = digitCount - 1 - k;
      if (left > 0 && left % 3 == 0) out += FSettings.ThousandSeparator;
    }
    for (size_t k = begin; k < end; ++k)
      if (IsIntegerLiteral(FElements[k].Token)) out += FElements[k].Text;
    return;
  }
  // Right to left into a scratch text, then reversed.
  std::string& rev = FFrac;
  rev.clear();
  size_t remaining = digits.size();
  for (size_t k = end; k-- > begin;) {
    const TsNumFormatElement& e = FElements[k];
    if (!IsDigitPlace(e.Token)) {
      rev.append(e.Text.rbegin(), e.Text.rend());
      continue;
    }
    size_t take = k == first ? remaining : std::min<size_t>(remaining, static_cast<size_t>(Capacity(e)));
    for (size_t d = 0; d < take; ++d) rev += digits[remaining - 1 - d];
    remaining -= take;
    int32_t min = MinDigits(e);
    for (int32_t d = static_cast<int32_t>(take); d < min; ++d) rev += ZeroFills(e.Token) ? '0' : ' ';
  }
  out.append(rev.rbegin(), rev.rend());
}

// Decimal digits fill the placeholders from the left; trailing zeros show only under "0" ("?"
// shows a blank, "#" nothing).
void TRenderer::FillDecimals(size_t begin, size_t end, const std::string& digits) {
  Note(digits);
  size_t lastNonZero = 0;  // one past
  for (size_t k = 0; k < digits.size(); ++k)
    if (digits[k] != '0') lastNonZero = k + 1;
  size_t pos = 0;
  for (size_t k = begin; k < end; ++k) {
    const TsNumFormatElement& e = FElements[k];
    if (!IsDecDigitToken(e.Token)) {
      out += e.Text;
      continue;
    }
    for (int32_t d = 0; d < e.Count; ++d, ++pos) {
      if (pos < lastNonZero) out += digits[pos];
      else if (e.Token == tkDecZero) out += '0';
      else if (e.Token == tkDecQuest) out += ' ';
    }
  }
}

bool TRenderer::IsExponentPattern(size_t i) const {
  size_t k = i;
  while (k < FElements.size() && IsIntToken(FElements[k].Token)) ++k;
  if (k == i) return false;
  if (k < FElements.size() && FElements[k].Token == tkDecimalSep) {
    ++k;
    while (k < FElements.size() && IsDecDigitToken(FElements[k].Token)) ++k;
  }
  return k < FElements.size() && FElements[k].Token == tkExpChar;
}

bool TRenderer::IsFractionPattern(size_t i, int64_t& denominator) const {
  size_t k = i, n = FElements.size();
  if (k < n && IsIntDigitToken(FElements[k].Token)) {
    while (k < n && IsIntDigitToken(FElements[k].Token)) ++k;
    while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
  }
  size_t num = k;
  while (k < n && IsNumToken(FElements[k].Token)) ++k;
  if (k == num) return false;
  while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
  if (k >= n || FElements[k].Token != tkFracSymbol) return false;
  ++k;
  while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
  size_t den = k;
  int64_t digits = 0;
  denominator = 0;
  while (k < n && IsDenToken(FElements[k].Token)) {
    if (FElements[k].Token == tkDenFixed) {
      denominator = -static_cast<int64_t>(FElements[k].Count);
      return k == den && FElements[k].Count > 0;
    }
    digits += FElements[k].Count;
    ++k;
  }
  denominator = digits;
  return k > den;
}

void TRenderer::RenderFixed(size_t& i, double x) {
  size_t intEnd = IntegerRunEnd(i);
  size_t k = intEnd;
  int decimals = 0;
  size_t decBegin = 0, decEnd = 0;
  bool hasPoint = k < FElements.size() && FElements[k].Token == tkDecimalSep;
  if (hasPoint) {
    decBegin = decEnd = k + 1;
    for (size_t j = k + 1; j < FElements.size(); ++j) {
      TsNumFormatToken t = FElements[j].Token;
      if (IsDecDigitToken(t)) {
        decimals += FElements[j].Count;
        decEnd = j + 1;
      } else if (!IsIntegerLiteral(t)) {
        break;
      }
    }
  }
  TDecimal d(x);
  d.RoundToDecimals(decimals);
  IntegerText(d, FInt);
  if (i < intEnd) FillInteger(i, intEnd, FInt);
  if (hasPoint && decimals > 0) {
    FractionText(d, decimals, FInt);
    size_t mark = out.size();
    out += FSettings.DecimalSeparator;
    FillDecimals(decBegin, decEnd, FInt);
    if (out.size() == mark + 1) out.pop_back();  // nothing after the separator: none shown
    i = decEnd;
  } else {
    i = intEnd;
  }
}

void TRenderer::RenderExponent(size_t& i, double x) {
  size_t n = FElements.size();
  size_t intBegin = i, k = i;
  int32_t intPlaces = 0;
  while (k < n && IsIntToken(FElements[k].Token)) intPlaces += FElements[k++].Count;
  size_t intEnd = k;
  int decimals = 0;
  size_t decBegin = k, decEnd = k;
  bool hasPoint = k < n && FElements[k].Token == tkDecimalSep;
  if (hasPoint) {
    decBegin = ++k;
    while (k < n && IsDecDigitToken(FElements[k].Token)) decimals += FElements[k++].Count;
    decEnd = k;
  }
  const std::string& expChar = FElements[k].Text;  // tkExpChar
  ++k;
  std::string_view sign;
  if (k < n && FElements[k].Token == tkExpSign) sign = FElements[k++].Text;
  int32_t expDigits = 0;
  while (k < n && FElements[k].Token == tkExpDigits) expDigits += FElements[k++].Count;
  i = k;

  // Engineering notation when the integer part has several places: the exponent is a multiple
  // of their number.
  int step = std::max<int32_t>(1, std::min<int32_t>(intPlaces, 300));
  TDecimal d(x);
  int exponent = 0;
  if (!d.IsZero()) {
    for (int pass = 0; pass < 2; ++pass) {
      int e10 = d.Exp10 - 1;
      exponent = (e10 >= 0 ? e10 / step : -((-e10 + step - 1) / step)) * step;
      int intDigits = e10 - exponent + 1;
      int before = d.Exp10;
      d.RoundTo(intDigits + decimals);
      if (d.Exp10 == before) break;  // rounding did not carry into a new digit
    }
  }
  int intDigits = d.IsZero() ? 0 : d.Exp10 - exponent;
  FInt.clear();
  for (int m = 0; m < intDigits; ++m) FInt += d.At(m);
  FillInteger(intBegin, intEnd, FInt);
  if (hasPoint) {
    FInt.clear();
    for (int m = 0; m < decimals; ++m) FInt += d.IsZero() ? '0' : d.At(intDigits + m);
    size_t mark = out.size();
    out += FSettings.DecimalSeparator;
    FillDecimals(decBegin, decEnd, FInt);
    if (out.size() == mark + 1 && decimals == 0) out.pop_back();
  }
  out += expChar;
  if (exponent < 0) out += '-';
  else if (sign == "+") out += '+';
  AppendNumber(exponent < 0 ? -static_cast<int64_t>(exponent) : exponent, std::max<int32_t>(1, expDigits));
}

bool TRenderer::RenderFraction(size_t& i, double x, int64_t denominator) {
  size_t n = FElements.size();
  size_t k = i;
  size_t intBegin = k, intEnd = k, litEnd = k;
  if (IsIntDigitToken(FElements[k].Token)) {
    while (k < n && IsIntDigitToken(FElements[k].Token)) ++k;
    intEnd = k;
    while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
    litEnd = k;
  }
  bool hasInt = intEnd > intBegin;
  size_t numBegin = k;
  while (k < n && IsNumToken(FElements[k].Token)) ++k;
  size_t numEnd = k;
  while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
  size_t numLitEnd = k;
  size_t frac = k++;  // tkFracSymbol
  while (k < n && IsInNumberLiteral(FElements[k].Token)) ++k;
  size_t denBegin = k;
  while (k < n && IsDenToken(FElements[k].Token)) ++k;
  size_t denEnd = k;
  (void)frac;

  if (x >= kInt64Limit) return false;
  int64_t whole = 0;
  double rest = x;
  if (hasInt) {
    whole = static_cast<int64_t>(std::floor(x));
    rest = x - static_cast<double>(whole);
  }
  int64_t num = 0, den = 0;
  if (denominator < 0) {
    den = -denominator;
    if (rest * static_cast<double>(den) >= kInt64Limit) return false;
    num = RoundHalfAway(rest * static_cast<double>(den));
  } else {
    int64_t maxDen = 1;
    for (int64_t d = 0; d < std::min<int64_t>(denominator, 18); ++d) maxDen *= 10;
    FloatToFraction(rest, maxDen, num, den);
  }
  if (hasInt && den > 0 && num >= den) {
    whole += num / den;
    num %= den;
  }

  size_t start = out.size();
  std::string intText;
  if (hasInt) {
    std::string digits = whole == 0 ? std::string() : std::to_string(whole);
    FillInteger(intBegin, intEnd, digits);
    intText = out.substr(start);
    out.resize(start);
  }
  // Numerator: placeholders as an integer part; denominator: "?" pads on the right.
  FillInteger(numBegin, numEnd, num == 0 ? std::string() : std::to_string(num));
  std::string numText = out.substr(start);
  out.resize(start);
  std::string denText;
  if (denBegin < denEnd && FElements[denBegin].Token == tkDenFixed) {
    denText = std::to_string(den);
  } else {
    std::string digits = num == 0 ? std::string() : std::to_string(den);
    Note(digits);
    int32_t zeros = 0, blanks = 0;
    for (size_t m = denBegin; m < denEnd; ++m) {
      if (FElements[m].Token == tkDenZero) zeros += FElements[m].Count;
      if (FElements[m].Token == tkDenQuest) blanks += FElements[m].Count;
    }
    if (static_cast<int32_t>(digits.size()) < zeros) denText.assign(static_cast<size_t>(zeros) - digits.size(), '0');
    denText += digits;
    if (static_cast<int32_t>(denText.size()) < zeros + blanks)
      denText.append(static_cast<size_t>(zeros + blanks) - denText.size(), ' ');
  }
  auto literals = [&](size_t from, size_t to) {
    std::string text;
    for (size_t m = from; m < to; ++m) text += FElements[m].Text;
    return text;
  };
  std::string intSep = literals(intEnd, litEnd);
  std::string numSep = literals(numEnd, numLitEnd);
  std::string denSep = literals(numLitEnd + 1, denBegin);
  std::string slash = "/";
  bool blank = false;
  if (num == 0) {
    if (numText.empty()) {
      blank = true;
    } else if (numText.find_first_not_of(' ') == std::string::npos) {
      denText.assign(denText.size(), ' ');
      slash = " ";
      numSep.assign(numSep.size(), ' ');
      denSep.assign(denSep.size(), ' ');
    }
  }
  if (intText.empty()) intSep.clear();
  bool fractionBlank = blank || (num == 0 && slash == " ");
  if (fractionBlank && intText.empty()) intText = "0";
  out += intText;
  out += intSep;
  if (!blank) {
    out += numText;
    out += numSep;
    out += slash;
    out += denSep;
    out += denText;
  }
  i = denEnd;
  return true;
}

bool TRenderer::Render(double x, const TsNumFormatSection& section) {
  const TsNumFormatKinds& kinds = section.Kinds;
  if (kinds.Has(skDate) || kinds.Has(skTime))
    if (!PrepareDateTime(x, section)) return false;
  size_t i = 0, n = FElements.size();
  while (i < n) {
    const TsNumFormatElement& e = FElements[i];
    switch (e.Token) {
      case tkIntHash: case tkIntZero: case tkIntQuest: case tkIntGroup: {
        int64_t denominator = 0;
        if (e.Token != tkIntGroup && IsExponentPattern(i)) {
          RenderExponent(i, x);
        } else if (IsFractionPattern(i, denominator)) {
          if (!RenderFraction(i, x, denominator)) return false;
        } else {
          RenderFixed(i, x);
        }
        continue;
      }
      case tkNumHash: case tkNumQuest: case tkNumZero: {
        int64_t denominator = 0;
        if (IsFractionPattern(i, denominator)) {
          if (!RenderFraction(i, x, denominator)) return false;
          continue;
        }
        break;
      }
      case tkDecimalSep: {
        // ".00": a number without integer places
        bool decimalsFollow = i + 1 < n && IsDecDigitToken(FElements[i + 1].Token);
        if (decimalsFollow && !kinds.Has(skDate) && !kinds.Has(skTime)) {
          RenderFixed(i, x);
          continue;
        }
        out += FSettings.DecimalSeparator;
        break;
      }
      case tkGeneral: {
        std::string text = RenderGeneral(x, FSettings);
        Note(text);
        out += text;
        break;
      }
      case tkLiteral: case tkSign: case tkParen: case tkPercent: case tkCurrency: case tkSpace: case tkEscaped:
        out += e.Text;
        break;
      case tkThousandSep:
        out += FSettings.ThousandSeparator;
        break;
      case tkYear:
        if (e.Count == 1 || e.Count == 2) AppendNumber(FYear % 100, 2);
        else if (e.Count == 4) AppendNumber(FYear, 1);
        break;
      case tkMonth:
        if (FMonth < 1) break;
        if (e.Count <= 2) AppendNumber(FMonth, e.Count);
        else if (e.Count == 3) out += FSettings.ShortMonthNames[FMonth - 1];
        else if (e.Count == 4) out += FSettings.LongMonthNames[FMonth - 1];
        else if (e.Count == 5) out += FSettings.LongMonthNames[FMonth - 1].substr(0, 1);
        break;
      case tkDay:
        if (FDay < 1) break;
        if (e.Count <= 2) AppendNumber(FDay, e.Count);
        else if (e.Count == 3) out += FSettings.ShortDayNames[FWeekday];
        else if (e.Count == 4) out += FSettings.LongDayNames[FWeekday];
        break;
      case tkHour: {
        int64_t h = FHour;
        if (e.Count < 0) h += FDays * 24;
        else if (e.Text == "AM") h = h % 12 == 0 ? 12 : h % 12;
        if (h != 0) FNonZero = true;
        AppendNumber(h, std::abs(e.Count) == 2 ? 2 : 1);
        break;
      }
      case tkMinute: {
        int64_t m = e.Count < 0 ? FDays * 1440 + FHour * 60 + FMinute : FMinute;
        if (m != 0) FNonZero = true;
        AppendNumber(m, std::abs(e.Count) == 2 ? 2 : 1);
        break;
      }
      case tkSecond: {
        int64_t s = e.Count < 0 ? FDays * 86400 + FHour * 3600 + FMinute * 60 + FSecond : FSecond;
        if (s != 0) FNonZero = true;
        AppendNumber(s, std::abs(e.Count) == 2 ? 2 : 1);
        break;
      }
      case tkMilliSec:
        if (e.Count >= 1 && e.Count <= 3) {
          int64_t sub = FSub;
          for (int k = e.Count; k < FSubDigits; ++k) sub /= 10;
          if (sub != 0) FNonZero = true;
          AppendNumber(sub, e.Count);
        }
        break;
      case tkAmPm: {
        bool am = FHour < 12;
        std::string lower;
        for (char c : e.Text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        size_t slash = e.Text.find('/');
        if (lower == "ampm") out += am ? FSettings.TimeAMString : FSettings.TimePMString;
        else if (slash == std::string::npos) out += am ? "AM" : "PM";
        else out += am ? e.Text.substr(0, slash) : e.Text.substr(slash + 1);
        break;
      }
      case tkDateTimeSep:
        if (e.Text == "/") out += FSettings.DateSeparator;
        else if (e.Text == ":") out += FSettings.TimeSeparator;
        else out += e.Text;
        break;
      case tkSpaceOf:
        out += ' ';
        break;
      default:
        break;
    }
    ++i;
  }
  return true;
}

bool HasNumberPlaceholder(const TsNumFormatSection& section) {
  for (const TsNumFormatElement& e : section.Elements) {
    TsNumFormatToken t = e.Token;
    if (IsIntDigitToken(t) || IsDecDigitToken(t) || IsNumToken(t) || t == tkGeneral ||
        (t >= tkYear && t <= tkMilliSec))
      return true;
  }
  return false;
}

const TsNumFormatElement* ConditionOf(const TsNumFormatSection& section) {
  for (const TsNumFormatElement& e : section.Elements)
    if (e.Token == tkCondition) return &e;
  return nullptr;
}

bool ConditionHolds(const TsNumFormatElement& c, double v) {
  const std::string& op = c.Text;
  double x = c.Number;
  if (op == "<") return v < x;
  if (op == "<=" || op == "=<") return v <= x;
  if (op == ">") return v > x;
  if (op == ">=" || op == "=>") return v >= x;
  if (op == "<>" || op == "><") return v != x;
  return v == x;
}

// A condition that only lets negative values through stands for the negative section: the
// value is shown without its sign.
bool NegativeCondition(const TsNumFormatElement& c) {
  return (c.Text == "<" && c.Number <= 0) || ((c.Text == "<=" || c.Text == "=<") && c.Number < 0);
}

}  // namespace

namespace {

// Powers of ten up to 1E19, each exactly a double.
constexpr double kPow10[] = {1E0,  1E1,  1E2,  1E3,  1E4,  1E5,  1E6,  1E7,  1E8,  1E9,
                             1E10, 1E11, 1E12, 1E13, 1E14, 1E15, 1E16, 1E17, 1E18, 1E19};

// The General text of 1E-5 <= x < 1E15 (the values shown without an exponent, nearly every
// number of a sheet) from one product: x times the power of ten that gives 15 digits before
// the point is rounded to the whole number whose digits General shows. The product is off from
// the exact one by at most 1/16 (it is below 2^50), so where its fraction is not near a half
// its rounding is the exact value's. Writes the digits with the point at `out` and returns
// their end; nullptr where it cannot tell (near a half, or x on the edge of a power of ten),
// which TDecimal then settles.
char* FastGeneral(double x, char decimalSeparator, char* out) {
  if (!(x >= 1E-5 && x < 1E15)) return nullptr;
  int e = x >= 1E7 ? 14 : 6;  // 10^e <= x, as near as the doubles of 10^e tell: the digit count checks it
  while (x < (e >= 0 ? kPow10[e] : 1 / kPow10[-e])) --e;
  const double y = x * kPow10[14 - e];
  const double whole = std::floor(y);
  const double fraction = y - whole;  // exact: y is below 2^53
  if (std::fabs(fraction - 0.5) < 0.125) return nullptr;
  const auto m = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (m < 100000000000000ULL || m >= 1000000000000000ULL) return nullptr;
  char digits[16];
  std::to_chars(digits, digits + sizeof digits, m);  // 15 digits
  int count = 15;
  while (digits[count - 1] == '0') --count;
  if (e < 0) {
    *out++ = '0';
    *out++ = decimalSeparator;
    for (int i = 1; i < -e; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
  }
  for (int i = 0; i <= e; ++i) *out++ = i < count ? digits[i] : '0';
  if (count > e + 1) {
    *out++ = decimalSeparator;
    std::memcpy(out, digits + e + 1, static_cast<size_t>(count - e - 1));
    out += count - e - 1;
  }
  return out;
}

char* GeneralText(double value, const TFormatSettings& settings, bool shortCuts, char* out) {
  auto append = [&out](const char* from, size_t count) {
    std::memcpy(out, from, count);
    out += count;
  };
  if (std::isnan(value)) return out;
  if (std::isinf(value)) {
    if (value < 0) *out++ = '-';
    append("INF", 3);
    return out;
  }
  if (shortCuts && std::fabs(value) < 1E15) {
    if (value == std::trunc(value)) {
      // A whole number of up to 15 digits is its own text ("-0" shows as "0").
      return std::to_chars(out, out + kGeneralTextSize, static_cast<int64_t>(value == 0 ? 0 : value)).ptr;
    }
    char* start = out;
    if (value < 0) *out++ = '-';
    if (char* end = FastGeneral(std::fabs(value), settings.DecimalSeparator, out)) return end;
    out = start;
  }
  TDecimal d(std::fabs(value), shortCuts);
  if (d.IsZero()) {
    *out++ = '0';
    return out;
  }
  if (value < 0) *out++ = '-';
  const int e10 = d.Exp10 - 1;
  if (e10 >= -5 && e10 <= 14) {
    if (d.Exp10 <= 0) {
      *out++ = '0';
      *out++ = settings.DecimalSeparator;
      for (int i = 0; i < -d.Exp10; ++i) *out++ = '0';
      append(d.Digits, static_cast<size_t>(d.Count));
    } else {
      for (int i = 0; i < d.Exp10; ++i) *out++ = d.At(i);
      if (d.Count > d.Exp10) {
        *out++ = settings.DecimalSeparator;
        append(d.Digits + d.Exp10, static_cast<size_t>(d.Count - d.Exp10));
      }
    }
    return out;
  }
  *out++ = d.Digits[0];
  if (d.Count > 1) {
    *out++ = settings.DecimalSeparator;
    append(d.Digits + 1, static_cast<size_t>(d.Count - 1));
  }
  *out++ = 'E';
  if (e10 < 0) *out++ = '-';
  return std::to_chars(out, out + 4, std::abs(e10)).ptr;
}

}  // namespace

char* RenderGeneralTo(double value, const TFormatSettings& settings, char* out) {
  return GeneralText(value, settings, true, out);
}

std::string RenderGeneral(double value, const TFormatSettings& settings) {
  char buffer[kGeneralTextSize];
  return std::string(buffer, GeneralText(value, settings, true, buffer));
}

std::string RenderGeneralRounded(double value, const TFormatSettings& settings) {
  char buffer[kGeneralTextSize];
  return std::string(buffer, GeneralText(value, settings, false, buffer));
}

bool ShowsAsGeneral(const TsNumFormatParams* params) {
  if (!params || params->Status != pstOK || params->Sections.empty()) return true;
  const TsNumFormatSections& sections = params->Sections;
  return sections.size() == 1 && sections[0].FormatKind == nfGeneral && sections[0].Elements.size() == 1 &&
         sections[0].Elements[0].Token == tkGeneral;
}

void FloatToFraction(double value, int64_t maxDenominator, int64_t& numerator, int64_t& denominator) {
  if (std::fabs(value) > kInt64Limit || std::isnan(value)) throw ETarrowind("Range error");
  if (maxDenominator < 1) maxDenominator = 1;
  if (std::fabs(value) < 0.5 / static_cast<double>(maxDenominator)) {
    numerator = 0;
    denominator = maxDenominator;
    return;
  }
  int64_t h1 = 1, h0 = 0, k1 = 0, k0 = 1;
  double y = value;
  double a = std::floor(y);
  double previousError = 1E308;
  bool denominatorBound = false;  // the next convergent's denominator is too large
  for (int guard = 0; guard < 200; ++guard) {
    int64_t ai = static_cast<int64_t>(a);
    int64_t h = h1 * ai + h0;
    int64_t k = k1 * ai + k0;
    double error = static_cast<double>(h) / static_cast<double>(k) - value;
    denominatorBound = std::llabs(k) >= maxDenominator;
    if (denominatorBound || std::fabs(previousError) < std::fabs(error)) break;
    h0 = h1;
    k0 = k1;
    y = std::fabs(y - a) >= 1E-30 ? 1 / (y - a) : 1E30;
    if (static_cast<double>(h1) + static_cast<double>(h) * y > kInt64Limit ||
        static_cast<double>(k1) + static_cast<double>(k) * y > kInt64Limit || y > kInt64Limit) {
      h1 = h;
      k1 = k;
      break;
    }
    h1 = h;
    k1 = k;
    a = std::floor(y);
    previousError = error;
  }
  if (k1 == 0) {
    numerator = static_cast<int64_t>(std::floor(value + 0.5));
    denominator = 1;
    return;
  }
  numerator = h1;
  denominator = k1;
  // Between the last convergent and the next one lie the semiconvergents (h0 + t h1) /
  // (k0 + t k1); the one with the largest denominator still allowed may be closer than the
  // convergent: 0.1 with denominators below 10 is 1/9, not 0/1.
  if (denominatorBound && k1 > 0) {
    const int64_t t = (maxDenominator - 1 - k0) / k1;
    if (t >= 1 && static_cast<long double>(t) * std::fabs(static_cast<long double>(h1)) + std::llabs(h0) < kInt64Limit) {
      const int64_t h = h0 + t * h1, k = k0 + t * k1;
      const long double x = value;
      if (std::fabs(static_cast<long double>(h) / k - x) < std::fabs(static_cast<long double>(h1) / k1 - x)) {
        numerator = h;
        denominator = k;
      }
    }
  }
}

std::string RenderValue(double value, const TsNumFormatParams* params, const TFormatSettings& settings) {
  if (std::isnan(value)) return std::string();
  // The General format (most cells): the same text as through the renderer, without its work.
  if (ShowsAsGeneral(params) || std::isinf(value)) return RenderGeneral(value, settings);
  const TsNumFormatSections& sections = params->Sections;
  size_t count = std::min<size_t>(sections.size(), 3);
  bool negative = value < 0;
  size_t chosen = 0;
  bool showSign = false;  // a "-" in front of the whole text
  const TsNumFormatElement* c0 = ConditionOf(sections[0]);
  const TsNumFormatElement* c1 = count > 1 ? ConditionOf(sections[1]) : nullptr;
  if (c0 || c1) {
    // Conditions choose the section: the first that holds; a section without one takes the rest.
    chosen = count;
    for (size_t k = 0; k < count; ++k) {
      const TsNumFormatElement* c = ConditionOf(sections[k]);
      if (!c || ConditionHolds(*c, value)) {
        chosen = k;
        break;
      }
    }
    if (chosen == count) return RenderGeneral(value, settings);
    const TsNumFormatElement* c = ConditionOf(sections[chosen]);
    showSign = negative && !(c && NegativeCondition(*c));
  } else {
    if (negative && count >= 2) chosen = 1;
    else if (value == 0 && count >= 3) chosen = 2;
    showSign = negative && chosen == 0;
  }
  const TsNumFormatSection& section = sections[chosen];
  if (section.Kinds.Has(skText)) return RenderGeneral(value, settings);
  double x = std::fabs(value);
  if (section.Kinds.Has(skPercent)) x *= 100;
  if (section.Kinds.Has(skHasFactor)) x *= section.ScaleFactor;
  std::string out;
  TRenderer renderer(section, settings, out);
  bool isDate = section.Kinds.Has(skDate) || section.Kinds.Has(skTime);
  if (isDate && negative && !section.Kinds.Has(skTimeInterval) && showSign) return RenderGeneral(value, settings);
  if (!renderer.Render(x, section)) return RenderGeneral(value, settings);
  if (showSign && (renderer.NonZeroShown() || !HasNumberPlaceholder(section))) out.insert(out.begin(), '-');
  return out;
}

}  // namespace quarlen
