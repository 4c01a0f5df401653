// Small stateless routines of the spreadsheet code: byte order, error texts, rounding, length
// units, colours, rich-text keys, hyperlinks, record initialisers, equality tests, cell
// references in A1, R1C1 and OpenDocument notation, and the case folding of sheet names.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// --- byte order (Excel binary records are little-endian) ---
uint16_t WordToLE(uint16_t value);
uint32_t DWordToLE(uint32_t value);
uint16_t WordLEToN(uint16_t value);
uint32_t DWordLEToN(uint32_t value);
std::u16string WideStringToLE(std::u16string_view text);
std::u16string WideStringLEToN(std::u16string_view text);

// --- error values ---
std::string ErrorValueText(TsErrorValue value);
bool TryTextToErrorValue(std::string_view text, TsErrorValue& value);

// --- rounding ---
// x + 0.5 for x > 0, x - 0.5 otherwise, truncated toward zero. Callers never pass NaN or a
// value whose magnitude reaches 2^63.
int64_t RoundHalfAway(double x);

// --- lengths (1 inch = 25.4 mm = 72 points) ---
constexpr int kScreenPixelsPerInch = 96;
double InToMM(double x);
double MMToIn(double x);
double PtsToIn(double x);
double MMToPts(double x);
double PtsToMM(double x);
double PxToPts(double pixels, int pixelsPerInch);
int64_t PtsToPx(double points, int pixelsPerInch);
// "1in", "2.54cm", "12" (in defaultUnits, "pt" or empty meaning points), "10px" -> points.
// Raises ETarrowind "No valid number or units (...)" or "Unknown length units".
double LengthTextToPts(std::string_view text, std::string_view defaultUnits);

// --- colours ---
TsColor ColorNameToColor(std::string_view name);
std::string ColorToHexText(TsColor color, bool withAlpha = false);
TsColor SwapRedBlue(TsColor value);
TsColor PaletteIndexToColor(uint32_t index);
bool IsPaletteIndex(TsColor color);
void ColorToHls(uint8_t r, uint8_t g, uint8_t b, uint8_t& h, uint8_t& l, uint8_t& s);
void HlsToColor(uint8_t h, uint8_t l, uint8_t s, uint8_t& r, uint8_t& g, uint8_t& b);
int HueToChannel(int m1, int m2, int h);
TsColor TintColor(TsColor color, double tint);

// --- rich-text keys ---
std::string RichTextToStr(std::string_view text, const TsRichTextParams& runs);
void StrToRichText(std::string_view key, std::string& text, TsRichTextParams& runs);
void RemoveCarriageReturns(std::string& text, TsRichTextParams& runs);

// --- hyperlinks ---
void SplitHyperlink(std::string_view link, std::string& target, std::string& bookmark);
void NormalizeHyperlinkPath(std::string& link);
// "file:" URIs and local file names.
std::string FileUriToFileName(std::string_view uri);
std::string FileNameToFileUri(std::string_view fileName);

// --- text routines ---
std::vector<std::string> SplitText(std::string_view text, char delimiter);
// One pair of enclosing single or double quotes removed, doubled inner quotes made single.
std::string UnquoteStr(std::string_view text);
void SplitCompareOperator(std::string_view text, std::string& operand, TsCompareOperation& op);
void EnsureOrder(int64_t& a, int64_t& b);
void EnsureOrder(uint32_t& a, uint32_t& b);
inline int IfThenInt(bool condition, int a, int b) { return condition ? a : b; }
inline char IfThenChar(bool condition, char a, char b) { return condition ? a : b; }

// Unicode simple case folding of UTF-8 text (malformed bytes are kept as they are); sheet
// names compare through it, never through the process locale.
std::string CaseFoldUtf8(std::string_view text);
bool SameSheetName(std::string_view a, std::string_view b);

// --- record initialisers ---
void InitCell(TCell& cell);
void InitCellAt(TsWorksheet* worksheet, uint32_t row, uint32_t col, TCell& cell);
void InitCryptoInfo(TsCryptoInfo& info);
void InitFormatRecord(TsCellFormat& format);
void InitImageRecord(TsImage& image, uint32_t row, uint32_t col, double offsetX, double offsetY, double scaleX,
                     double scaleY);
void InitHeaderFooterImage(TsHeaderFooterImage& image);
void InitFormulaFormatSettings(TFormatSettings& settings, const TsWorkbook* workbook);
// Every field "unset": currency format, negative currency format and currency decimals 255,
// separators NUL, texts and names empty, the two-digit-year window -1.
void InitUnsetFormatSettings(TFormatSettings& settings);
// Every field still unset takes the value of `defaults`.
void FillUnsetFormatSettings(TFormatSettings& settings, const TFormatSettings& defaults);

// --- tests ---
bool HasFormula(const TCell* cell);
bool SameCellBorders(const TsCellFormat* format1, const TsCellFormat* format2);
bool SameFont(const TsFont* font1, const TsFont* font2);
bool SameFontValues(const TsFont* font, std::string_view name, double size, TsFontStyles style, TsColor color,
                    TsFontPosition position);
// The stream starts with the ZIP local-header signature; its position is kept.
bool HasZipSignature(std::istream& stream);

// --- cell references ---
// Rows and columns are 0-based. A1 texts hold rows 1 to 1048576 and columns A to the
// 65534th; anything else fails.
constexpr uint32_t kMaxRowNumber = 1048576;
constexpr uint32_t kMaxColNumber = 65534;

bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col, TsRelFlags& flags);
bool ParseCellString(std::string_view text, uint32_t& row, uint32_t& col);
bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2,
                          TsRelFlags& flags);
bool ParseCellRangeString(std::string_view text, uint32_t& row1, uint32_t& col1, uint32_t& row2, uint32_t& col2);
bool ParseCellRowString(std::string_view text, uint32_t& row);
// An empty column text gives 0xFFFFFFFF and succeeds.
bool ParseCellColString(std::string_view text, uint32_t& col);
bool ParseSheetCellString(std::string_view text, std::string& sheet, uint32_t& row, uint32_t& col,
                          char separator = '!');
// A single cell gives row2 = col2 = 0xFFFFFFFF.
bool ParseSheetCellRangeString(std::string_view text, std::string& sheet1, std::string& sheet2, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2, TsRelFlags& flags);
bool ParseCellString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, uint32_t& row, uint32_t& col,
                          TsRelFlags& flags);
bool ParseCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, uint32_t& row1,
                               uint32_t& col1, uint32_t& row2, uint32_t& col2, TsRelFlags& flags);
bool ParseSheetCellRangeString_R1C1(std::string_view text, uint32_t baseRow, uint32_t baseCol, std::string& sheet1,
                                    std::string& sheet2, uint32_t& row1, uint32_t& col1, uint32_t& row2,
                                    uint32_t& col2, TsRelFlags& flags);

std::string GetColString(uint32_t col);
std::string GetCellString(uint32_t row, uint32_t col, TsRelFlags flags = rfAllRel);
std::string GetCellRangeString(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                               TsRelFlags flags = rfAllRel, bool compact = true);
std::string GetSheetCellRangeString(std::string_view sheet1, std::string_view sheet2, uint32_t row1, uint32_t col1,
                                    uint32_t row2, uint32_t col2, TsRelFlags flags = rfAllRel, bool compact = true);
std::string GetCellString_R1C1(uint32_t row, uint32_t col, TsRelFlags flags, uint32_t baseRow, uint32_t baseCol);
std::string GetCellRangeString_R1C1(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                                    uint32_t baseRow, uint32_t baseCol);
std::string GetSheetCellRangeString_R1C1(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                                         uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags,
                                         uint32_t baseRow, uint32_t baseCol);
std::string GetCellRangeString_ODS(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   TsRelFlags flags = rfAllRel, bool compact = true);
std::string GetSheetCellRangeString_ODS(std::string_view sheet1, std::string_view sheet2, uint32_t row1,
                                        uint32_t col1, uint32_t row2, uint32_t col2, TsRelFlags flags = rfAllRel);
// False only for a name of ASCII letters, digits, "_" and "." that starts with a letter or "_"
// and does not read as a cell reference (A1 or R1C1).
bool SheetNameNeedsQuotes(std::string_view name);
// The name as it stands in a reference: quoted with inner quotes doubled when it needs it.
std::string QuoteSheetName(std::string_view name);

// A formula's text as it reads in a cell dRow rows and dCol columns away: every relative row
// or column of its A1 references (cells, A:C columns, 1:3 rows) moves by that distance, "$"
// parts stay; a reference moved off the sheet becomes #REF!. Texts in quotes, sheet names,
// function names and other names are left alone.
std::string ShiftFormulaReferences(std::string_view formula, int64_t dRow, int64_t dCol);

}  // namespace quarlen
