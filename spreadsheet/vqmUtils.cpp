// Spreadsheet utility routines and cell references.
#include "spreadsheet/vqmUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/URtl.h"
#include "spreadsheet/tarrowind.h"
#include "text/UUtf8.h"

namespace quarlen {

// --- byte order ---

namespace {
// Returns the value with its bytes in little-endian order: unchanged on a little-endian host,
// otherwise reversed. Reversing is its own inverse, so the same routine serves both directions.
template <class T>
T ToLittle(T value) {
  if constexpr (std::endian::native == std::endian::little) return value;
  T result = 0;
  // Each pass shifts the collected bytes up and adds the next higher byte of value, so the lowest
  // input byte ends up highest. For 0x1234 the result is 0x3412.
  for (size_t i = 0; i < sizeof(T); ++i) result = static_cast<T>((result << 8) | ((value >> (8 * i)) & 0xFF));
  return result;
}
}  // namespace

// The ToLE and LEToN pairs share one body because a byte swap undone is a byte swap again.
uint16_t WordToLE(uint16_t value) { return ToLittle(value); }
uint32_t DWordToLE(uint32_t value) { return ToLittle(value); }
uint16_t WordLEToN(uint16_t value) { return ToLittle(value); }
uint32_t DWordLEToN(uint32_t value) { return ToLittle(value); }

std::u16string WideStringToLE(std::u16string_view text) {
  std::u16string result(text);
  // Swaps each UTF-16 code unit on its own; surrogate pairs keep their unit order.
  for (char16_t& c : result) c = ToLittle<char16_t>(c);
  return result;
}

std::u16string WideStringLEToN(std::u16string_view text) { return WideStringToLE(text); }

// --- error values ---

namespace {
// Indexed by TsErrorValue, so the order must follow the enumeration from errOK to
// errFormulaNotSupported. errOK maps to the empty text.
const char* const kErrorTexts[] = {"", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "<FMLA?>"};
}

std::string ErrorValueText(TsErrorValue value) {
  // Values outside the table's range get a fixed fallback text instead of reading past the array.
  if (value >= errOK && value <= errFormulaNotSupported) return kErrorTexts[value];
  return "#UNKNWON!";
}

bool TryTextToErrorValue(std::string_view text, TsErrorValue& value) {
  // Matching is exact and case-sensitive. The empty text matches errOK, so an empty input returns
  // true with value errOK.
  for (int i = errOK; i <= errFormulaNotSupported; ++i)
    if (text == kErrorTexts[i]) {
      value = static_cast<TsErrorValue>(i);
      return true;
    }
  return false;
}

// --- rounding and lengths ---

int64_t RoundHalfAway(double x) { return static_cast<int64_t>(x > 0 ? x + 0.5 : x - 0.5); }

double InToMM(double x) { return x * 25.4; }
double MMToIn(double x) { return x / 25.4; }
double PtsToIn(double x) { return x / 72; }
double MMToPts(double x) { return x * 72 / 25.4; }
// 0.3527... is 25.4 / 72, the millimetres in one point.
double PtsToMM(double x) { return x * 0.35277777777777775; }
// Divides before multiplying. At 96 ppi, 16 px gives 16 / 96 * 72 = 12 pt.
double PxToPts(double pixels, int pixelsPerInch) { return pixels / pixelsPerInch * 72; }

int64_t PtsToPx(double points, int pixelsPerInch) {
  // At 96 ppi, 12 pt gives 96 * 12 / 72 = 16 px, and 10 pt gives 13.33, which rounds to 13.
  double px = pixelsPerInch * points / 72;
  if (!(std::fabs(px) < 9.2e18)) return 0;  // NaN or beyond 2^63: no pixel count
  return RoundHalfAway(px);
}

double LengthTextToPts(std::string_view text, std::string_view defaultUnits) {
  std::string units;
  std::string_view number = text;
  // A letter at the end marks a unit suffix. The last two characters are taken as the unit and the
  // rest as the number, so "2cm" splits into "2" and "cm".
  if (text.size() > 1 && std::isalpha(static_cast<unsigned char>(text.back()))) {
    units = LowerCase(Trim(text.substr(text.size() - 2)));
    number = text.substr(0, text.size() - 2);
  }
  // With no suffix the caller's default applies. An empty default, like "pt", returns the number
  // as points.
  if (units.empty()) units = LowerCase(defaultUnits);
  double value;
  if (!TryStrToFloat(number, value) || !std::isfinite(value))
    throw ETarrowind("No valid number or units (" + std::string(text) + ")");
  if (units.empty() || units == "pt") return value;
  if (units == "in") return value * 72;
  // For example, 2 cm gives 2 * 72 / 2.54, about 56.69 pt.
  if (units == "cm") return value * 72 / 2.54;
  if (units == "mm") return value * 72 / 25.4;
  if (units == "px") {
    if (!(std::fabs(value) < 9.2e18)) throw ETarrowind("No valid number or units (" + std::string(text) + ")");
    // Pixels are rounded to a whole count first and then converted at the screen resolution. The
    // magnitude check before it keeps RoundHalfAway's integer cast in range.
    return static_cast<double>(RoundHalfAway(value)) / kScreenPixelsPerInch * 72;
  }
  throw ETarrowind("Unknown length units");
}

// --- colours ---

namespace {
// Parses one to eight hex digits of either case into value. Eight digits is the most a uint32_t
// holds, so the result cannot overflow. Any other character returns false, with value holding the
// digits read so far.
bool TryHex(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}
}  // namespace

TsColor ColorNameToColor(std::string_view name) {
  if (name.empty()) return scNotDefined;
  uint32_t value;
  // "#RRGGBB" text is read with red in the high byte, while TsColor keeps red in the low byte, so
  // the bytes are swapped. "#FF0000" becomes 0x0000FF, the same value the table gives for "red".
  if (name[0] == '#' && TryHex(name.substr(1), value)) return SwapRedBlue(value);
  static const struct {
    const char* name;
    TsColor color;
  } kNames[] = {{"red", 0x0000FF},     {"cyan", 0xFFFF00},   {"blue", 0xFF0000},   {"purple", 0x800080},
                {"yellow", 0x00FFFF},  {"lime", 0x00FF00},   {"white", 0xFFFFFF},  {"black", 0x000000},
                {"gray", 0x808080},    {"grey", 0x808080},   {"silver", 0xC0C0C0}, {"maroon", 0x000080},
                {"green", 0x008000},   {"olive", 0x008080}};
  // Only names are matched case-insensitively. The hex forms accept either case through TryHex.
  std::string lower = LowerCase(name);
  for (const auto& entry : kNames)
    if (lower == entry.name) return entry.color;
  // Names are tried before bare hex digits. Text that is neither gives scNotDefined.
  if (TryHex(name, value)) return SwapRedBlue(value);
  return scNotDefined;
}

std::string ColorToHexText(TsColor color, bool withAlpha) {
  char buf[16];
  // Prints the low byte (red) first, so red yields "#FF0000". With withAlpha the "#" is replaced
  // by a "00" alpha prefix, giving "00FF0000".
  std::snprintf(buf, sizeof buf, withAlpha ? "00%.2X%.2X%.2X" : "#%.2X%.2X%.2X", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return buf;
}

TsColor SwapRedBlue(TsColor value) {
  // Keeps the top and green bytes and exchanges the lowest and third bytes. 0x00112233 becomes
  // 0x00332211.
  return (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
}

// The top bit marks a palette index, and the low 24 bits hold the index itself.
TsColor PaletteIndexToColor(uint32_t index) { return (index & 0xFFFFFF) | 0x80000000u; }
bool IsPaletteIndex(TsColor color) { return (color & 0x80000000u) != 0; }

// Converts RGB to hue, lightness and saturation, each scaled to 0..255. The hue circle has 255
// steps with 43 per sixth, so green starts at 85 and blue at 170.
void ColorToHls(uint8_t r, uint8_t g, uint8_t b, uint8_t& h, uint8_t& l, uint8_t& s) {
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // Lightness is the rounded midpoint of the largest and smallest channel. Pure red (255,0,0)
  // gives (255 + 0 + 1) / 2 = 128.
  l = static_cast<uint8_t>((mx + mn + 1) / 2);
  // A grey has no hue or saturation, so both are 0. Returning here also keeps d from being zero in
  // the divisions below.
  if (mx == mn) {
    h = s = 0;
    return;
  }
  int d = mx - mn;
  // Uses the usual HLS saturation formula, split at half lightness. Pure red: d = 255 and l = 128,
  // so s = 255 * 255 / 255 = 255.
  s = static_cast<uint8_t>(l <= 128 ? d * 255 / (mx + mn) : d * 255 / (510 - mx - mn));
  int hue;
  if (r == mx) hue = (g - b) * 43 / d;
  else if (g == mx) hue = 85 + (b - r) * 43 / d;
  else hue = 170 + (r - g) * 43 / d;
  // The red sector can give a negative hue, such as magenta with g < b. The double modulo brings
  // it back into 0..255.
  h = static_cast<uint8_t>(((hue % 256) + 256) % 256);
}

// Returns one channel for a hue position on the 0..254 wheel. The value ramps from m1 up to m2
// over the first 43 steps, stays at m2 until 128, ramps back down until 170, and stays at m1 after
// that. Hue is first wrapped into range by steps of 255.
int HueToChannel(int m1, int m2, int h) {
  while (h < 0) h += 255;
  while (h > 254) h -= 255;
  if (h < 43) return m1 + (m2 - m1) * h / 43;
  if (h < 128) return m2;
  if (h < 170) return m1 + (m2 - m1) * (170 - h) / 43;
  return m1;
}

void HlsToColor(uint8_t h, uint8_t l, uint8_t s, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (s == 0) {
    r = g = b = l;
    return;
  }
  // m2 and m1 are the upper and lower channel levels for this lightness and saturation, the
  // inverse of ColorToHls's formulas.
  int m2 = l < 128 ? l + l * s / 255 : l + s - l * s / 255;
  int m1 = 2 * l - m2 - (l >= 128 ? 1 : 0);
  auto channel = [&](int hue) { return static_cast<uint8_t>(std::clamp(HueToChannel(m1, m2, hue), 0, 255)); };
  // Red samples the wheel 85 steps ahead and blue 85 behind, the same offsets ColorToHls uses for
  // the green and blue sectors.
  r = channel(h + 85);
  g = channel(h);
  b = channel(h - 85);
}

TsColor TintColor(TsColor color, double tint) {
  // A zero or NaN tint leaves the colour unchanged. So does any colour with bits in the top byte,
  // which includes palette indices from PaletteIndexToColor.
  if (tint == 0 || std::isnan(tint) || (color & 0xFF000000u) != 0) return color;
  uint8_t h, l, s, r, g, b;
  ColorToHls(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, h, l, s);
  // A negative tint scales lightness toward 0. A positive tint moves it toward 255 by that
  // fraction. With l = 100 and tint 0.5: 100 * 0.5 + 255 * 0.5 = 177.5, which rounds to 178.
  double lightness = tint < 0 ? l * (1 + tint) : l * (1 - tint) + 255 - 255 * (1 - tint);
  lightness = std::clamp(lightness, 0.0, 255.0);
  // Hue and saturation are kept, so only lightness changes. The result has an empty top byte.
  HlsToColor(h, static_cast<uint8_t>(RoundHalfAway(lightness)), s, r, g, b);
  return static_cast<TsColor>(r) | (static_cast<TsColor>(g) << 8) | (static_cast<TsColor>(b) << 16);
}

// --- rich-text keys ---

std::string RichTextToStr(std::string_view text, const TsRichTextParams& runs) {
  // Builds a single text key: the plain text, then "|@|", then each run as "first,font,hyperlink"
  // separated by ";". "Hi" with runs (0,1,2) and (1,3,0) becomes "Hi|@|0,1,2;1,3,0". With no runs
  // the key is the text alone.
  std::string key(text);
  bool first = true;
  for (const TsRichTextParam& run : runs) {
    key += first ? "|@|" : ";";
    first = false;
    key += std::to_string(run.FirstIndex) + "," + std::to_string(run.FontIndex) + "," +
           std::to_string(run.HyperlinkIndex);
  }
  return key;
}

void StrToRichText(std::string_view key, std::string& text, TsRichTextParams& runs) {
  runs.clear();
  // Text that happens to contain "|@|" itself would be split at its first occurrence.
  size_t mark = key.find("|@|");
  if (mark == std::string_view::npos) {
    text = std::string(key);
    return;
  }
  text = std::string(key.substr(0, mark));
  // Each ";" piece becomes one run. Missing or non-numeric fields become 0 or keep the default of
  // a new TsRichTextParam, and an empty piece still adds a run.
  for (const std::string& piece : SplitText(key.substr(mark + 3), ';')) {
    std::vector<std::string> values = SplitText(piece, ',');
    TsRichTextParam run;
    if (values.size() > 0) run.FirstIndex = StrToIntDef(values[0], 0);
    if (values.size() > 1) run.FontIndex = StrToIntDef(values[1], 0);
    if (values.size() > 2) run.HyperlinkIndex = StrToIntDef(values[2], 0);
    runs.push_back(run);
  }
}

void RemoveCarriageReturns(std::string& text, TsRichTextParams& runs) {
  // A single trailing CR is dropped. Inside the text, only CR directly followed by LF is removed;
  // a lone CR stays.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::string result;
  result.reserve(text.size());
  int32_t chars = 0;  // code points written so far
  for (size_t i = 0; i < text.size(); ++i) {
    // Dropping the CR shifts later characters left by one. So every run starting after the current
    // code-point count moves back by one, which keeps run positions on the same characters.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      for (size_t r = 0; r < runs.size(); ++r)
        if (runs[r].FirstIndex > chars) --runs[r].FirstIndex;
      continue;
    }
    // Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx),
    // because run FirstIndex values are code-point positions.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
    result += text[i];
  }
  text = std::move(result);
}

// --- hyperlinks ---

void SplitHyperlink(std::string_view link, std::string& target, std::string& bookmark) {
  // Splits at the first "#". "doc.xlsx#Sheet1!A1" gives target "doc.xlsx" and bookmark
  // "Sheet1!A1". Without a "#" the bookmark is empty.
  size_t hash = link.find('#');
  if (hash == std::string_view::npos) {
    target = std::string(link);
    bookmark.clear();
  } else {
    target = std::string(link.substr(0, hash));
    bookmark = std::string(link.substr(hash + 1));
  }
}

void NormalizeHyperlinkPath(std::string& link) { std::replace(link.begin(), link.end(), '\\', '/'); }

std::string FileUriToFileName(std::string_view uri) {
  std::string_view rest = uri;
  // Strips an optional leading "file:" scheme.
  if (StartsText("file:", rest)) rest.remove_prefix(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');  // host part (empty or localhost)
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  std::string name;
  for (size_t i = 0; i < rest.size(); ++i) {
    uint32_t byte;
    // A "%" is decoded only when two hex digits follow it. Otherwise it is copied literally, as
    // are other bytes. "a%20b" gives "a b".
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && TryHex(rest.substr(i + 1, 2), byte)) {
      name += static_cast<char>(byte);
      i += 2;
    } else {
      name += rest[i];
    }
  }
  // Decoded backslashes also become forward slashes.
  NormalizeHyperlinkPath(name);
  return name;
}

std::string FileNameToFileUri(std::string_view fileName) {
  // Backslashes first: a file moniker's \dir\file is an absolute path here.
  std::string path(fileName);
  NormalizeHyperlinkPath(path);
  path = ExpandFileName(path);
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      uri += buf;
    }
  }
  return uri;
}

// --- text routines ---

std::vector<std::string> SplitText(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  // An empty text gives no pieces at all, not one empty piece.
  if (text.empty()) return pieces;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(delimiter, start);
    // Adjacent delimiters give empty pieces, and a trailing delimiter gives a trailing empty
    // piece. "a,,b," yields "a", "", "b", "".
    pieces.emplace_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return pieces;
}

std::string UnquoteStr(std::string_view text) {
  // Only text wrapped in a matching pair of single or double quotes is unquoted. Anything else is
  // returned unchanged.
  if (text.size() < 2 || (text[0] != '\'' && text[0] != '"') || text.back() != text[0]) return std::string(text);
  char quote = text[0];
  std::string_view inner = text.substr(1, text.size() - 2);
  std::string result;
  for (size_t i = 0; i < inner.size(); ++i) {
    result += inner[i];
    // A doubled quote inside stands for one quote character. "'It''s'" gives "It's".
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return result;
}

void SplitCompareOperator(std::string_view text, std::string& operand, TsCompareOperation& op) {
  static const struct {
    const char* text;
    TsCompareOperation op;
  } kOps[] = {{"<=", coLessEqual}, {"<>", coNotEqual}, {"<", coLess},
              {"=", coEqual},      {">=", coGreaterEqual}, {">", coGreater}};
  // Text shorter than two characters is never split. So a lone "<" becomes an equality test on the
  // operand "<".
  if (text.size() >= 2)
    for (const auto& entry : kOps) {
      size_t n = std::strlen(entry.text);
      if (text.substr(0, n) == entry.text) {
        op = entry.op;
        operand = std::string(text.substr(n));
        return;
      }
    }
  // Without a leading operator the whole text is the operand of an equality test. "<5" gives
  // coLess and "5"; "abc" gives coEqual and "abc".
  op = coEqual;
  operand = std::string(text);
}

void EnsureOrder(int64_t& a, int64_t& b) {
  if (a > b) std::swap(a, b);
}
void EnsureOrder(uint32_t& a, uint32_t& b) {
  if (a > b) std::swap(a, b);
}

// --- case folding ---

namespace {
struct TFoldPair {
  char32_t From, To;
};
// FoldCodePoint searches this table with lower_bound, so its entries must be sorted by From, each
// From appearing once.
constexpr TFoldPair kCaseFolding[] = {
#include "spreadsheet/vqmCaseFolding.inc"
};

char32_t FoldCodePoint(char32_t c) {
  // ASCII is folded inline, upper-case letters only, without a table search.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  auto it = std::lower_bound(std::begin(kCaseFolding), std::end(kCaseFolding), c,
                             [](const TFoldPair& p, char32_t v) { return p.From < v; });
  return it != std::end(kCaseFolding) && it->From == c ? it->To : c;
}

// Decodes one well-formed UTF-8 sequence at text[i]; false for anything else.
bool DecodeUtf8(std::string_view text, size_t i, char32_t& c, size_t& length) {
  // Accepts only lead bytes that can begin a shortest-form sequence. C0, C1 and F5 to FF are
  // rejected up front. The min check then rejects overlong E0 and F0 forms.
  unsigned char b = static_cast<unsigned char>(text[i]);
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, c = b & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (i + length > text.size()) return false;
  for (size_t k = 1; k < length; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return false;
    c = (c << 6) | (t & 0x3F);
  }
  // Also rejects values above U+10FFFF and UTF-16 surrogates, so only scalar values reach
  // FoldCodePoint.
  return c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}
}  // namespace

std::string CaseFoldUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t length;
    if (b < 0x80) {
      out += static_cast<char>(FoldCodePoint(b));
      ++i;
    } else if (DecodeUtf8(text, i, c, length)) {
      AppendUtf8Char(out, FoldCodePoint(c));
      i += length;
    } else {
      out += static_cast<char>(b);
      ++i;
    }
  }
  return out;
}

bool SameSheetName(std::string_view a, std::string_view b) {
  // Equal-length texts that SameText already matches skip the full Unicode case folding.
  if (a.size() == b.size() && SameText(a, b)) return true;
  return CaseFoldUtf8(a) == CaseFoldUtf8(b);
}

// --- record initialisers ---

void InitCell(TCell& cell) {
  // Resets every field a cell record carries back to an empty cell with no worksheet.
  cell.Row = cell.Col = 0;
  cell.Worksheet = nullptr;
  cell.Flags = 0;
  cell.FormatIndex = 0;
  cell.TextValue.clear();
  cell.RichTextParams.clear();
  cell.ValueType = cvtEmpty;
  cell.NumberValue = 0;
}

void InitCellAt(TsWorksheet* worksheet, uint32_t row, uint32_t col, TCell& cell) {
  InitCell(cell);
  cell.Worksheet = worksheet;
  cell.Row = row;
  cell.Col = col;
}

void InitCryptoInfo(TsCryptoInfo& info) { info = TsCryptoInfo(); }

void InitFormatRecord(TsCellFormat& format) {
  format = TsCellFormat();
  // The borders start as thin black. Whether they are drawn depends on UsedFormattingFields and
  // Border, as SameCellBorders checks.
  for (TsCellBorderStyle& style : format.BorderStyles) style = {lsThin, scBlack};
  format.Background = {fsNoFill, scTransparent, scTransparent};
  // -1 marks "no number format chosen", distinct from index 0.
  format.NumberFormatIndex = -1;
  format.Protection = cpLockCell;
}

void InitImageRecord(TsImage& image, uint32_t row, uint32_t col, double offsetX, double offsetY, double scaleX,
                     double scaleY) {
  image = TsImage();
  image.Row = row;
  image.Col = col;
  image.Index = -1;
  image.OffsetX = offsetX;
  image.OffsetY = offsetY;
  image.ScaleX = scaleX;
  image.ScaleY = scaleY;
  image.Options = 0;
}

void InitHeaderFooterImage(TsHeaderFooterImage& image) { image.Index = -1; }

void InitFormulaFormatSettings(TFormatSettings& settings, const TsWorkbook* workbook) {
  settings = DefaultFormatSettings();
  // Separators are fixed to ".", "," and "," for formula text. Only the date and time parts come
  // from the workbook when one is given.
  settings.DecimalSeparator = '.';
  settings.ThousandSeparator = ',';
  settings.ListSeparator = ',';
  if (workbook != nullptr) {
    const TFormatSettings& own = workbook->FormatSettings;
    settings.DateSeparator = own.DateSeparator;
    settings.TimeSeparator = own.TimeSeparator;
    settings.ShortDateFormat = own.ShortDateFormat;
    settings.ShortTimeFormat = own.ShortTimeFormat;
    settings.LongTimeFormat = own.LongTimeFormat;
  }
}

// Marks every field as unset with a sentinel: 255 for byte fields, '\0' for separators, empty for
// texts, and -1 for the century window. FillUnsetFormatSettings recognises exactly these
// sentinels.
void InitUnsetFormatSettings(TFormatSettings& settings) {
  settings.CurrencyFormat = settings.NegCurrFormat = settings.CurrencyDecimals = 255;
  settings.ThousandSeparator = settings.DecimalSeparator = settings.DateSeparator = settings.TimeSeparator =
      settings.ListSeparator = '\0';
  for (std::string* text : {&settings.CurrencyString, &settings.ShortDateFormat, &settings.LongDateFormat,
                            &settings.TimeAMString, &settings.TimePMString, &settings.ShortTimeFormat,
                            &settings.LongTimeFormat})
    text->clear();
  for (std::string& name : settings.ShortMonthNames) name.clear();
  for (std::string& name : settings.LongMonthNames) name.clear();
  for (std::string& name : settings.ShortDayNames) name.clear();
  for (std::string& name : settings.LongDayNames) name.clear();
  settings.TwoDigitYearCenturyWindow = -1;
}

// Copies a default only into fields still holding the unset sentinel from InitUnsetFormatSettings.
// Fields set explicitly are kept, even when they differ from the default.
void FillUnsetFormatSettings(TFormatSettings& settings, const TFormatSettings& defaults) {
  auto fillByte = [](uint8_t& field, uint8_t value) {
    if (field == 255) field = value;
  };
  auto fillChar = [](char& field, char value) {
    if (field == '\0') field = value;
  };
  auto fillText = [](std::string& field, const std::string& value) {
    if (field.empty()) field = value;
  };
  fillByte(settings.CurrencyFormat, defaults.CurrencyFormat);
  fillByte(settings.NegCurrFormat, defaults.NegCurrFormat);
  fillByte(settings.CurrencyDecimals, defaults.CurrencyDecimals);
  fillChar(settings.ThousandSeparator, defaults.ThousandSeparator);
  fillChar(settings.DecimalSeparator, defaults.DecimalSeparator);
  fillChar(settings.DateSeparator, defaults.DateSeparator);
  fillChar(settings.TimeSeparator, defaults.TimeSeparator);
  fillChar(settings.ListSeparator, defaults.ListSeparator);
  fillText(settings.CurrencyString, defaults.CurrencyString);
  fillText(settings.ShortDateFormat, defaults.ShortDateFormat);
  fillText(settings.LongDateFormat, defaults.LongDateFormat);
  fillText(settings.TimeAMString, defaults.TimeAMString);
  fillText(settings.TimePMString, defaults.TimePMString);
  fillText(settings.ShortTimeFormat, defaults.ShortTimeFormat);
  fillText(settings.LongTimeFormat, defaults.LongTimeFormat);
  for (int i = 0; i < 12; ++i) {
    fillText(settings.ShortMonthNames[i], defaults.ShortMonthNames[i]);
    fillText(settings.LongMonthNames[i], defaults.LongMonthNames[i]);
  }
  for (int i = 0; i < 7; ++i) {
    fillText(settings.ShortDayNames[i], defaults.ShortDayNames[i]);
    fillText(settings.LongDayNames[i], defaults.LongDayNames[i]);
  }
  if (settings.TwoDigitYearCenturyWindow == -1) settings.TwoDigitYearCenturyWindow = defaults.TwoDigitYearCenturyWindow;
}

// --- tests ---

bool HasFormula(const TCell* cell) { return cell != nullptr && (cell->Flags & cflFormula) != 0; }

bool SameCellBorders(const TsCellFormat* format1, const TsCellFormat* format2) {
  auto noBorders = [](const TsCellFormat* f) {
    // A missing format, a format without the border field flag, or an empty border mask all count
    // as "no borders".
    return f == nullptr || (f->UsedFormattingFields & uffBorder) == 0 || f->Border == 0;
  };
  bool none1 = noBorders(format1), none2 = noBorders(format2);
  // Two borderless formats are equal. If only one side is borderless, they differ.
  if (none1 || none2) return none1 && none2;
  if (format1->Border != format2->Border) return false;
  for (int b = 0; b < kCellBorderCount; ++b)
    if (!(format1->BorderStyles[b] == format2->BorderStyles[b])) return false;
  return true;
}

bool SameFontValues(const TsFont* font, std::string_view name, double size, TsFontStyles style, TsColor color,
                    TsFontPosition position) {
  // Font names are compared with SameText, and sizes match within 0.001 pt. A null font never
  // matches.
  return font != nullptr && SameText(font->FontName, name) && std::fabs(font->Size - size) <= 0.001 &&
         font->Style == style && font->Color == color && font->Position == position;
}

bool SameFont(const TsFont* font1, const TsFont* font2) {
  if (font1 == nullptr && font2 == nullptr) return true;
  // A null font1 with a non-null font2 reaches SameFontValues, which returns false.
  if (font2 == nullptr) return false;
  return SameFontValues(font1, font2->FontName, font2->Size, font2->Style, font2->Color, font2->Position);
}

bool HasZipSignature(std::istream& stream) {
  // Clears any error or eof flag first, so that tellg and the seeks work on a stream that has
  // already been read to the end.
  stream.clear();
  std::streampos position = stream.tellg();
  stream.seekg(0, std::ios::beg);
  char bytes[4] = {};
  stream.read(bytes, 4);
  // ZIP local file headers begin with "PK" followed by bytes 3 and 4. A stream shorter than four
  // bytes is not a ZIP.
  bool result = stream.gcount() == 4 && std::memcmp(bytes, "PK\x03\x04", 4) == 0;
  stream.clear();
  // Restores the caller's position when tellg gave a valid one, so the check leaves the stream
  // where it was.
  if (position != std::streampos(-1)) stream.seekg(position);
  return result;
}

// --- cell references: reading ---

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, value 1 to limit.
bool ParseNumber(std::string_view text, uint32_t limit, uint32_t& number) {
  // Leading zeros are accepted ("007" is 7). Zero, and any value above limit, fail. The check
  // inside the loop stops early, so long digit strings cannot overflow n.
  if (text.empty()) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > limit) return false;
  }
  if (n == 0) return false;
  number = static_cast<uint32_t>(n);
  return true;
}

// Position of the first `separator` outside single or double quotes, or npos.
size_t FindOutsideQuotes(std::string_view text, char separator) {
  // Tracks one open quote character at a time. A separator inside 'Sheet!x' is skipped, and a
  // quote of the other kind inside a quoted part is plain text.
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == separator) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The sheet part of a reference into one or two names; false when a name would hold ":",
// which no sheet name can.
bool SplitSheetPart(std::string_view part, std::string& sheet1, std::string& sheet2) {
  // A colon outside quotes splits two names, each unquoted on its own: 'A':'B' gives A and B.
  size_t colon = FindOutsideQuotes(part, ':');
  if (colon != std::string_view::npos) {
    sheet1 = UnquoteStr(part.substr(0, colon));
    sheet2 = UnquoteStr(part.substr(colon + 1));
  } else {
    // 'Sheet 1:Sheet 3' quotes both names at once.
    sheet1 = UnquoteStr(part);
    sheet2.clear();
    size_t inner = sheet1.find(':');
    if (inner != std::string::npos) {
      sheet2 = sheet1.substr(inner + 1);
      sheet1.resize(inner);
    }
  }
  // A colon left inside either name after splitting, as in "A:B:C", fails the whole reference.
  return sheet1.find(':') == std::string::npos && sheet2.find(':') == std::string::npos;
}

using TCellParser = bool (*)(std::string_view, uint32_t, uint32_t, uint32_t&, uint32_t&, TsRelFlags&);
using TRangeParser = bool (*)(std::string_view, uint32_t, uint32_t, uint32_t&, uint32_t&, uint32_t&, uint32_t&,
                              TsRelFlags&);

// Adapts the A1 parser to the TCellParser signature. The base row and column are ignored because
// A1 references carry absolute numbers.
bool ParseA1Cell(std::string_view text, uint32_t, uint32_t, uint32_t& row, uint32_t& col, TsRelFlags& flags) {
  return ParseCellString(text, row, col, flags);
}
bool ParseA1Range(std::string_view text, uint32_t, uint32_t, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                  uint32_t& col2, TsRelFlags& flags) {
  return ParseCellRangeString(text, row1, col1, row2, col2, flags);
}

bool ParseSheetRange(std::string_view text, uint32_t baseRow, uint32_t baseCol, std::string& sheet1,
                     std::string& sheet2, uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                     TsRelFlags& flags, TCellParser parseCell, TRangeParser parseRange) {
  std::string_view cellPart = text;
  sheet1.clear();
  sheet2.clear();
  // Only a "!" outside quotes separates sheets from cells, so a quoted sheet name may contain "!".
  size_t bang = FindOutsideQuotes(text, '!');
  if (bang != std::string_view::npos) {
    if (!SplitSheetPart(text.substr(0, bang), sheet1, sheet2)) return false;
    cellPart = text.substr(bang + 1);
  }
  // The cell part is a range if it contains ":", and parseRange decides whether both ends are
  // valid.
  if (cellPart.find(':') != std::string_view::npos)
    return parseRange(cellPart, baseRow, baseCol, row1, col1, row2, col2, flags);
  // For a single cell the second corner is set to 0xFFFFFFFF in both coordinates to mark "no
  // second cell".
  row2 = col2 = 0xFFFFFFFF;
  return parseCell(cellPart, baseRow, baseCol, row1, col1, flags);
}

// Resolves an R1C1 index: empty = the base (relative), bracketed = base + offset, else the
// absolute number.
bool ResolveR1C1(std::string_view number, bool bracketed, uint32_t base, uint32_t limit, uint32_t& index,
                 bool& relative) {
  // Empty and bracketed numbers are relative; a plain number is absolute.
  relative = bracketed || number.empty();
  if (number.empty()) {
    if (bracketed) return false;  // "[]"
    index = base;
    return base < limit;
  }
  if (!bracketed) {
    uint32_t n;
    if (!ParseNumber(number, limit, n)) return false;
    // A plain number is 1-based: "R3" means index 2.
    index = n - 1;
    return true;
  }
  bool negative = number[0] == '-';
  std::string_view digits = negative ? number.substr(1) : number;
  // At most nine digits keep the offset small enough that base + offset cannot overflow int64_t.
  if (digits.empty() || digits.size() > 9) return false;
  int64_t offset = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    offset = offset * 10 + (c - '0');
  }
  // With base 4, "[-2]" gives index 2 and "[3]" gives 7. A result below 0 or at or above limit
  // fails.
  int64_t value = static_cast<int64_t>(base) + (negative ? -offset : offset);
  if (value < 0 || value >= limit) return false;
  index = static_cast<uint32_t>(value);
  return true;
}
}  // namespace

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col, TsRelFlags& flags) {
  flags = 0;
  row = col = 0;
  size_t i = 0;
  // A leading "$" makes the column absolute.
  bool absCol = i < text.size() && text[i] == '$';
  if (absCol) ++i;
  uint32_t colNumber = 0;
  while (i < text.size() && IsLetter(text[i])) {
    // Letters form a bijective base-26 number: A = 1, Z = 26, AA = 27. "& ~0x20" maps lower case
    // to upper. The limit check on each step stops overflow on long letter runs.
    colNumber = colNumber * 26 + static_cast<uint32_t>((text[i] & ~0x20) - 'A' + 1);
    if (colNumber > kMaxColNumber) return false;
    ++i;
  }
  if (colNumber == 0) return false;
  bool absRow = i < text.size() && text[i] == '$';
  if (absRow) ++i;
  uint32_t rowNumber;
  // Everything after the optional row "$" must be digits from 1 to kMaxRowNumber. Trailing
  // characters fail the parse.
  if (!ParseNumber(text.substr(i), kMaxRowNumber, rowNumber)) return false;
  row = rowNumber - 1;
  col = colNumber - 1;
  // A part without "$" is relative. "$B3" gives col 1, row 2 and only rfRelRow.
  if (!absCol) flags |= rfRelCol;
  if (!absRow) flags |= rfRelRow;
  return true;
}

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col) {
  TsRelFlags flags;
  return ParseCellString(text, row, col, flags);
}

bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                          TsRelFlags& flags) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  TsRelFlags flags2;
  // The first cell's flags are reset by its own parse, so the second cell's relative bits are
  // collected in flags2 and mapped to rfRelRow2 and rfRelCol2 afterwards.
  if (!ParseCellString(text.substr(colon + 1), row2, col2, flags2)) return false;
  if (!ParseCellString(text.substr(0, colon), row1, col1, flags)) return false;
  if (flags2 & rfRelRow) flags |= rfRelRow2;
  if (flags2 & rfRelCol) flags |= rfRelCol2;
  return true;
}

bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2) {
  TsRelFlags flags;
  return ParseCellRangeString(text, row1, col1, row2, col2, flags);
}

bool ParseCellRowString(std::string_view text, uint32_t& row) {
  // A leading "$" is skipped, so "$5" and "5" both give row 4. Whether the row was absolute is not
  // reported.
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  uint32_t n;
  if (!ParseNumber(text, kMaxRowNumber, n)) return false;
  row = n - 1;
  return true;
}

bool ParseCellColString(std::string_view text, uint32_t& col) {
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  uint32_t n = 0;
  for (char c : text) {
    if (!IsLetter(c)) return false;
    n = n * 26 + static_cast<uint32_t>((c & ~0x20) - 'A' + 1);
    if (n > kMaxColNumber) return false;
  }
  col = n - 1;  // an empty text gives 0xFFFFFFFF
  return true;
}

bool ParseSheetCellString(std::string_view text, std::string& sheet, uint32_t& row, uint32_t& col, char separator) {
  // The caller chooses the separator. Without one outside quotes, the sheet is empty and the text
  // is parsed as a plain A1 cell.
  size_t pos = FindOutsideQuotes(text, separator);
  if (pos == std::string_view::npos) {
    sheet.clear();
    return ParseCellString(text, row, col);
  }
  sheet = UnquoteStr(text.substr(0, pos));
  return ParseCellString(text.substr(pos + 1), row, col);
}

bool ParseSheetCellRangeString(std::string_view text, std::string& sheet1, std::string& sheet2, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2, TsRelFlags& flags) {
  return ParseSheetRange(text, 0, 0, sheet1, sheet2, row1, col1, row2, col2, flags, ParseA1Cell, ParseA1Range);
}

bool ParseCellString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, uint32_t& row, uint32_t& col,
                          TsRelFlags& flags) {
  // The states track what has been read: nothing yet, the "R" part, or the "C" part. Exactly one R
  // followed by one C is accepted, each optionally followed by a number or a bracketed offset.
  enum { sStart, sRow, sCol } state = sStart;
  flags = 0;
  bool open = false, bracketed = false;
  std::string number;
  for (char c : text) {
    char u = static_cast<char>(c & ~0x20);
    // Only the letters R and C are accepted, in either case. Any other letter fails through the
    // final else branch.
    if (u == 'R' && IsLetter(c)) {
      if (state != sStart) return false;
      state = sRow;
    } else if (u == 'C' && IsLetter(c)) {
      if (state != sRow || open) return false;
      bool relative;
      // The row is resolved when the "C" arrives. The collected number and bracket flag are then
      // reset for the column.
      if (!ResolveR1C1(number, bracketed, baseRow, kMaxRowNumber, row, relative)) return false;
      if (relative) flags |= rfRelRow;
      number.clear();
      bracketed = false;
      state = sCol;
    } else if (c == '[') {
      // "[" must follow R or C directly and may appear only once per part.
      if (state == sStart || open || bracketed || !number.empty()) return false;
      open = bracketed = true;
    } else if (c == ']') {
      if (!open) return false;
      open = false;
    } else if (c == '-' || IsDigit(c)) {
      // Digits after a closed bracket fail, as in "R[1]2". More than eleven characters fail too,
      // keeping the number short before ResolveR1C1 reads it.
      if (state == sStart || (bracketed && !open) || number.size() > 10) return false;
      number += c;
    } else {
      return false;
    }
  }
  // The text must end inside the C part with every bracket closed. With base (4,2), "R[1]C" gives
  // row 5, col 2, both relative.
  if (state != sCol || open) return false;
  bool relative;
  if (!ResolveR1C1(number, bracketed, baseCol, kMaxColNumber, col, relative)) return false;
  if (relative) flags |= rfRelCol;
  return true;
}

bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2, TsRelFlags& flags) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  TsRelFlags flags2;
  if (!ParseCellString_R1C1(text.substr(colon + 1), baseRow, baseCol, row2, col2, flags2)) return false;
  // As in the A1 range parser, the first corner's flags are reset by its own parse, and the second
  // corner's bits are moved to rfRelRow2 and rfRelCol2 afterwards.
  if (!ParseCellString_R1C1(text.substr(0, colon), baseRow, baseCol, row1, col1, flags)) return false;
  if (flags2 & rfRelRow) flags |= rfRelRow2;
  if (flags2 & rfRelCol) flags |= rfRelCol2;
  return true;
}

bool ParseSheetCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, std::string& sheet1,
                                    std::string& sheet2, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                                    uint32_t& col2, TsRelFlags& flags) {
  return ParseSheetRange(text, baseRow, baseCol, sheet1, sheet2, row1, col1, row2, col2, flags,
                         ParseCellString_R1C1, ParseCellRangeString_R1C1);
}

// --- cell references: writing ---

std::string GetColString(uint32_t col) {
  // Bijective base-26, built from the last letter backwards. Column 27 gives n = 28: d = 1 ("B"),
  // n = 1; then d = 0 ("A"), n = 0, so the result is "AB". The 64-bit n keeps col + 1 from
  // wrapping at 0xFFFFFFFF.
  std::string letters;
  uint64_t n = static_cast<uint64_t>(col) + 1;
  while (n > 0) {
    uint64_t d = (n - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + d));
    n = (n - d) / 26;
  }
  return letters;
}

std::string GetCellString(uint32_t row, uint32_t col, TsRelFlags flags) {
  // A part without its relative flag gets a "$". Row 2, col 1 with flags 0 gives "$B$3".
  return std::string((flags & rfRelCol) ? "" : "$") + GetColString(col) + ((flags & rfRelRow) ? "" : "$") +
         std::to_string(static_cast<uint64_t>(row) + 1);
}

std::string GetCellRangeString(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                               bool compact) {
  // With compact, a one-cell range is written as that single cell.
  if (compact && row1 == row2 && col1 == col2) return GetCellString(row1, col1, flags);
  // The second corner's relative bits are kept as rfRelRow2 and rfRelCol2 and mapped back to the
  // single-cell flags GetCellString reads.
  TsRelFlags second = ((flags & rfRelRow2) ? rfRelRow : 0) | ((flags & rfRelCol2) ? rfRelCol : 0);
  return GetCellString(row1, col1, flags) + ":" + GetCellString(row2, col2, second);
}

bool SheetNameNeedsQuotes(std::string_view name) {
  // A name needs quotes when it is empty, does not start with a letter or "_", or contains
  // anything besides letters, digits, "_" and ".".
  if (name.empty() || !(IsLetter(name[0]) || name[0] == '_')) return true;
  for (char c : name)
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == '.')) return true;
  uint32_t row, col;
  // Names that read as an A1 cell, such as "AB12", need quotes so a formula does not take them for
  // a reference.
  if (ParseCellString(name, row, col)) return true;
  // R1C1 forms: R, R1, RC, R1C1, C, C1 (letter case ignored).
  size_t i = 0;
  auto digits = [&] {
    while (i < name.size() && IsDigit(name[i])) ++i;
  };
  // Checks for names that read as R1C1 forms. "R2C3" needs quotes; "Rates" does not, because the
  // scan stops before the end of the name.
  if ((name[0] & ~0x20) == 'R') {
    ++i;
    digits();
    if (i < name.size() && (name[i] & ~0x20) == 'C') {
      ++i;
      digits();
    }
  } else if ((name[0] & ~0x20) == 'C') {
    ++i;
    digits();
  }
  return i > 0 && i == name.size();
}

std::string QuoteSheetName(std::string_view name) {
  if (!SheetNameNeedsQuotes(name)) return std::string(name);
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    // Apostrophes are doubled inside the quotes: "Bob's" becomes "'Bob''s'", the form UnquoteStr
    // reverses.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

namespace {
std::string WithSheets(std::string_view sheet1, std::string_view sheet2, bool compact, const std::string& range) {
  if (sheet1.empty() && sheet2.empty()) return range;
  // An empty second sheet, or with compact a second sheet equal to the first, gives the
  // single-sheet form "Sheet!range".
  if (sheet2.empty() || (compact && sheet1 == sheet2)) return QuoteSheetName(sheet1) + "!" + range;
  return QuoteSheetName(sheet1) + ":" + QuoteSheetName(sheet2) + "!" + range;
}

std::string R1C1Part(char letter, uint32_t index, uint32_t base, bool relative) {
  std::string text(1, letter);
  // An absolute part is 1-based: index 2 gives "R3".
  if (!relative) return text + std::to_string(static_cast<uint64_t>(index) + 1);
  int64_t offset = static_cast<int64_t>(index) - static_cast<int64_t>(base);
  // A relative part is written as its offset from the base, and a zero offset leaves just the
  // letter. Index 3 with base 5 gives "R[-2]", and index 5 gives "R".
  if (offset != 0) text.append("[").append(std::to_string(offset)).append("]");
  return text;
}
}  // namespace

std::string GetSheetCellRangeString(std::string_view sheet1, std::string_view sheet2, uint32_t row1, uint32_t col1,
                                    uint32_t row2, uint32_t col2, TsRelFlags flags, bool compact) {
  return WithSheets(sheet1, sheet2, compact, GetCellRangeString(row1, col1, row2, col2, flags, compact));
}

std::string GetCellString_R1C1(uint32_t row, uint32_t col, TsRelFlags flags, uint32_t baseRow, uint32_t baseCol) {
  return R1C1Part('R', row, baseRow, flags & rfRelRow) + R1C1Part('C', col, baseCol, flags & rfRelCol);
}

std::string GetCellRangeString_R1C1(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                                    uint32_t baseRow, uint32_t baseCol) {
  std::string first = GetCellString_R1C1(row1, col1, flags, baseRow, baseCol);
  TsRelFlags second = ((flags & rfRelRow2) ? rfRelRow : 0) | ((flags & rfRelCol2) ? rfRelCol : 0);
  std::string last = GetCellString_R1C1(row2, col2, second, baseRow, baseCol);
  // A range whose two corners print the same is collapsed to one reference.
  return first == last ? first : first + ":" + last;
}

std::string GetSheetCellRangeString_R1C1(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                                         uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                                         uint32_t baseRow, uint32_t baseCol) {
  std::string range = GetCellRangeString_R1C1(row1, col1, row2, col2, flags, baseRow, baseCol);
  if (sheet1.empty() && sheet2.empty()) return range;
  // Unlike WithSheets, equal sheet names always collapse here, since this function has no compact
  // argument.
  if (!sheet2.empty() && sheet2 != sheet1)
    return QuoteSheetName(sheet1) + ":" + QuoteSheetName(sheet2) + "!" + range;
  return QuoteSheetName(sheet1) + "!" + range;
}

std::string GetCellRangeString_ODS(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                                   bool compact) {
  // ODS references are bracketed and prefix each cell with ".": "[.A1]" or "[.A1:.B2]". The sheet
  // names passed to the _ODS sheet variant below are written as given, without quoting.
  if (compact && row1 == row2 && col1 == col2) return "[." + GetCellString(row1, col1, flags) + "]";
  TsRelFlags second = ((flags & rfRelRow2) ? rfRelRow : 0) | ((flags & rfRelCol2) ? rfRelCol : 0);
  return "[." + GetCellString(row1, col1, flags) + ":." + GetCellString(row2, col2, second) + "]";
}

std::string GetSheetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                                        uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags) {
  TsRelFlags second = ((flags & rfRelRow2) ? rfRelRow : 0) | ((flags & rfRelCol2) ? rfRelCol : 0);
  std::string cell1 = GetCellString(row1, col1, flags), cell2 = GetCellString(row2, col2, second);
  bool single = row1 == row2 && col1 == col2;
  std::string s1(sheet1), s2(sheet2);
  if (s1.empty() && s2.empty()) return single ? "[." + cell1 + "]" : "[." + cell1 + ":." + cell2 + "]";
  // Different sheets name both ends, as in "[S1.A1:S2.B2]". Otherwise the second cell keeps only
  // its "." prefix.
  if (!s2.empty() && s2 != s1) return "[" + s1 + "." + cell1 + ":" + s2 + "." + cell2 + "]";
  return single ? "[" + s1 + "." + cell1 + "]" : "[" + s1 + "." + cell1 + ":." + cell2 + "]";
}

// --- moving a formula's references ---

namespace {

// Sheet bounds for shifting: 1048576 rows and 16384 columns (A to XFD).
constexpr int64_t kShiftMaxRows = 1048576;
constexpr int64_t kShiftMaxCols = 16384;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that can belong to a cell reference, name or function token. "$" is included so
// "$A$1" is one token, and bytes at 0x80 and above are included so non-ASCII names stay whole.
bool IsNameChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// One part of a reference: an optional "$" and letters (a column) or digits (a row).
struct TRefPart {
  // True when the text had a leading "$"; such a part is not moved.
  bool Absolute = false;
  int64_t Index = -1;  // 0-based; -1 when the text is no such part
};

// Column letters (up to XFD) or row digits (1 to 1048576).
TRefPart RefPart(std::string_view text, bool column) {
  TRefPart part;
  size_t i = 0;
  if (i < text.size() && text[i] == '$') part.Absolute = true, ++i;
  const size_t maxLength = column ? 3 : 7;
  // Capping the length at 3 letters or 7 digits bounds the value before the range check, and
  // rejects an empty part.
  if (i == text.size() || text.size() - i > maxLength) return part;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (column ? !IsAsciiLetter(text[i]) : !IsAsciiDigit(text[i])) return part;
    value = column ? value * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1)
                   : value * 10 + (text[i] - '0');
  }
  // Index stays -1 for 0 or anything past the last column or row, so "XFE" and "0" are not
  // references.
  if (value >= 1 && value <= (column ? kShiftMaxCols : kShiftMaxRows)) part.Index = value - 1;
  return part;
}
TRefPart ColPart(std::string_view text) { return RefPart(text, true); }
TRefPart RowPart(std::string_view text) { return RefPart(text, false); }

// Moves a relative part; false when it leaves the sheet.
bool MovePart(TRefPart& part, int64_t delta, int64_t limit) {
  // An absolute part stays put and always succeeds. A relative part fails once it moves outside
  // 0..limit-1.
  if (part.Absolute) return true;
  part.Index += delta;
  return part.Index >= 0 && part.Index < limit;
}

std::string ColText(const TRefPart& part) { return (part.Absolute ? "$" : "") + GetColString(static_cast<uint32_t>(part.Index)); }
std::string RowText(const TRefPart& part) { return (part.Absolute ? "$" : "") + std::to_string(part.Index + 1); }

// "A1", "$A$1", "A$1": the column and row texts, or false.
bool SplitCellToken(std::string_view token, TRefPart& col, TRefPart& row) {
  // Scans the trailing digits back from the end. A token with no digits, or made only of digits,
  // is no cell.
  size_t i = token.size();
  while (i > 0 && IsAsciiDigit(token[i - 1])) --i;
  if (i == token.size() || i == 0) return false;
  // A "$" just before the digits belongs to the row. "A$1" splits into col "A" and row "$1".
  size_t split = token[i - 1] == '$' ? i - 1 : i;
  col = ColPart(token.substr(0, split));
  row = RowPart(token.substr(split));
  return col.Index >= 0 && row.Index >= 0;
}

size_t SkipQuoted(std::string_view f, size_t i, char quote) {
  for (++i; i < f.size(); ++i) {
    if (f[i] != quote) continue;
    // A doubled quote stays inside the quoted text. The result is the index just past the closing
    // quote, or the text's end if none is found.
    if (i + 1 < f.size() && f[i + 1] == quote) ++i;
    else return i + 1;
  }
  return f.size();
}

}  // namespace

// Moves every relative A1 reference in formula text by dRow and dCol, copying the rest through
// unchanged. With (1,1), "=A1+$B$2" becomes "=B2+$B$2". A reference pushed outside the sheet
// becomes "#REF!".
std::string ShiftFormulaReferences(std::string_view f, int64_t dRow, int64_t dCol) {
  std::string out;
  out.reserve(f.size() + 8);
  size_t i = 0;
  // A token and, when a ":" joins it to a second token of the same kind, that one too.
  auto tokenAt = [&](size_t at) {
    size_t end = at;
    while (end < f.size() && IsNameChar(f[end])) ++end;
    return f.substr(at, end - at);
  };
  while (i < f.size()) {
    char c = f[i];
    // Quoted texts and quoted sheet names are copied verbatim, so nothing inside them is shifted.
    if (c == '"' || c == '\'') {
      size_t end = SkipQuoted(f, i, c);
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    // A bracketed part is copied verbatim up to its "]", or to the end when it is never closed.
    if (c == '[') {
      size_t end = f.find(']', i);
      end = end == std::string_view::npos ? f.size() : end + 1;
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (!IsNameChar(c)) {
      out += c;
      ++i;
      continue;
    }
    // A name-like token cannot start right after another name character (that is the same token).
    std::string_view token = tokenAt(i);
    size_t after = i + token.size();
    size_t next = after;
    while (next < f.size() && f[next] == ' ') ++next;
    // Spaces may separate a function name from its "(". So "LOG10 (" stays a function name and is
    // not shifted as a cell.
    bool function = next < f.size() && f[next] == '(';
    // A token directly followed by "!" is a sheet name and is copied. The "!" is then copied as a
    // non-name character, and the cell after it is still shifted.
    bool sheet = after < f.size() && f[after] == '!';
    TRefPart col, row;
    if (!function && !sheet && SplitCellToken(token, col, row)) {
      bool ok = MovePart(col, dCol, kShiftMaxCols) && MovePart(row, dRow, kShiftMaxRows);
      // An out-of-sheet move replaces the whole token. With dRow = -1, "A1" becomes "#REF!".
      out += ok ? ColText(col) + RowText(row) : "#REF!";
      i = after;
      continue;
    }
    // Whole columns (A:C) and whole rows (1:3) come as two tokens joined by a colon.
    if (!function && !sheet && after < f.size() && f[after] == ':') {
      std::string_view second = tokenAt(after + 1);
      size_t end = after + 1 + second.size();
      bool secondIsFunction = end < f.size() && f[end] == '(';
      // Column letters are tried first, then row numbers, so "A:C" shifts by dCol and "1:3" by
      // dRow. Cell ranges like "A1:B2" never get here, because each end is handled as a cell
      // token.
      TRefPart a = ColPart(token), b = ColPart(second);
      bool columns = a.Index >= 0 && b.Index >= 0;
      if (!columns) a = RowPart(token), b = RowPart(second);
      if (!secondIsFunction && !second.empty() && a.Index >= 0 && b.Index >= 0) {
        int64_t delta = columns ? dCol : dRow, limit = columns ? kShiftMaxCols : kShiftMaxRows;
        bool ok = MovePart(a, delta, limit) && MovePart(b, delta, limit);
        if (!ok) out += "#REF!";
        else if (columns) out += ColText(a) + ":" + ColText(b);
        else out += RowText(a) + ":" + RowText(b);
        i = end;
        continue;
      }
    }
    // Anything else, such as a function name, a defined name or a number, is copied unchanged.
    out.append(token);
    i = after;
  }
  return out;
}

}  // namespace quarlen
