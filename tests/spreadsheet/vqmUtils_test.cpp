/*
 * Checks the free helpers of vqmUtils by calling each one on literal input and comparing with
 * literal results: error-value texts, rounding, little-endian conversion, length units, colours
 * and HLS, rich-text keys, hyperlink and quoting texts, sheet-name case folding, record
 * initialisers, and the parsing and printing of A1, R1C1 and OpenDocument cell references. Most
 * reference tests loop over case tables and, where parsing succeeds, print the result back and
 * compare it with the input. One test runs python3 with openpyxl to get every column letter up to
 * 16384 and fails if that command fails. The last test checks how a shared formula's text moves by
 * a row and column offset.
 */
#include "spreadsheet/vqmUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/TestSupport.h"
#include "app/URtl.h"
#include "spreadsheet/tarrowind.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Every error value from errOK through errFormulaNotSupported has a text that parses back to the
// same value; errOK pairs with the empty text, a value outside the range gets a fixed fallback
// text, and parsing is case-sensitive, so "#n/a" fails.
TEST(vqmUtils, ErrorTextsAndRounding) {
  EXPECT_EQ(ErrorValueText(errDivideByZero), "#DIV/0!");
  EXPECT_EQ(ErrorValueText(errOK), "");
  EXPECT_EQ(ErrorValueText(errFormulaNotSupported), "<FMLA?>");
  EXPECT_EQ(ErrorValueText(static_cast<TsErrorValue>(42)), "#UNKNWON!");
  TsErrorValue value = errOK;
  EXPECT_TRUE(TryTextToErrorValue("#N/A", value));
  EXPECT_EQ(value, errArgError);
  EXPECT_TRUE(TryTextToErrorValue("", value));
  EXPECT_EQ(value, errOK);
  EXPECT_FALSE(TryTextToErrorValue("#n/a", value));
  for (int i = errOK; i <= errFormulaNotSupported; ++i) {
    ASSERT_TRUE(TryTextToErrorValue(ErrorValueText(static_cast<TsErrorValue>(i)), value));
    EXPECT_EQ(value, i);
  }

  // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, while -0.4 gives 0.
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(0), 0);
  EXPECT_EQ(RoundHalfAway(2.4999), 2);
  EXPECT_EQ(RoundHalfAway(-0.4), 0);
  EXPECT_EQ(PtsToPx(1e300, 96), 0);  // beyond 2^63: never rounded
}

// The LE forms hold the low byte first in memory whatever the host order, so 0x1234 starts with
// 0x34; the LEToN forms undo this. Wide strings are converted one code unit at a time, so U+00E4
// starts with 0xE4.
TEST(vqmUtils, ByteOrderIsLittleEndian) {
  uint16_t w = WordToLE(0x1234);
  uint32_t d = DWordToLE(0x12345678);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&w)[0], 0x34);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&d)[0], 0x78);
  EXPECT_EQ(WordLEToN(w), 0x1234);
  EXPECT_EQ(DWordLEToN(d), 0x12345678u);
  std::u16string text = u"\u00e4b";
  std::u16string le = WideStringToLE(text);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(le.data())[0], 0xE4);
  EXPECT_EQ(WideStringLEToN(le), text);
}

// A number with a unit suffix becomes points: 1in, 2.54cm and 25.4mm are all 72pt, and 96px is
// 72pt, i.e. 96 px per inch. A bare number takes the unit of the second argument, points if that
// is empty: "2" in inches gives 144. A suffix wins over that default, so "12pt" stays 12.
// Overflowing or NaN numbers count as invalid.
TEST(vqmUtils, LengthUnits) {
  EXPECT_DOUBLE_EQ(LengthTextToPts("1in", "pt"), 72);
  EXPECT_NEAR(LengthTextToPts("2.54cm", "pt"), 72, 1e-9);
  EXPECT_NEAR(LengthTextToPts("25.4mm", "pt"), 72, 1e-9);
  EXPECT_DOUBLE_EQ(LengthTextToPts("12", "pt"), 12);
  EXPECT_DOUBLE_EQ(LengthTextToPts("12", ""), 12);
  EXPECT_DOUBLE_EQ(LengthTextToPts("2", "in"), 144);
  EXPECT_DOUBLE_EQ(LengthTextToPts("96px", "pt"), 72);
  EXPECT_DOUBLE_EQ(LengthTextToPts("12pt", "in"), 12);
  EXPECT_EQ(ErrorOf([] { LengthTextToPts("abc", "pt"); }), "No valid number or units (abc)");
  EXPECT_EQ(ErrorOf([] { LengthTextToPts("3em", "pt"); }), "Unknown length units");
  EXPECT_EQ(ErrorOf([] { LengthTextToPts("1e300px", "pt"); }), "No valid number or units (1e300px)");
  EXPECT_EQ(ErrorOf([] { LengthTextToPts("nanpt", "pt"); }), "No valid number or units (nanpt)");
  EXPECT_DOUBLE_EQ(InToMM(1), 25.4);
  EXPECT_NEAR(PtsToMM(MMToPts(7)), 7, 1e-12);
  EXPECT_DOUBLE_EQ(PxToPts(96, 96), 72);
  EXPECT_EQ(PtsToPx(72, 96), 96);
}

// TsColor keeps red in the low byte, so "#FF0000" and the name "Red" both give 0x0000FF. Hex text
// without '#' is read the same way, so "123456" gives 0x563412. Unknown or empty names give
// scNotDefined. A palette index is marked by bit 31: index 12 gives 0x8000000C.
TEST(vqmUtils, Colours) {
  EXPECT_EQ(ColorNameToColor("#FF0000"), 0x0000FFu);
  EXPECT_EQ(ColorNameToColor("Red"), 0x0000FFu);
  EXPECT_EQ(ColorNameToColor("grey"), 0x808080u);
  EXPECT_EQ(ColorNameToColor("00FF00"), 0x00FF00u);
  EXPECT_EQ(ColorNameToColor("123456"), 0x563412u);
  EXPECT_EQ(ColorNameToColor("foo"), scNotDefined);
  EXPECT_EQ(ColorNameToColor(""), scNotDefined);
  EXPECT_EQ(ColorToHexText(0x0000FF), "#FF0000");
  EXPECT_EQ(ColorToHexText(0x563412, true), "00123456");
  EXPECT_EQ(SwapRedBlue(0x123456), 0x563412u);
  EXPECT_EQ(SwapRedBlue(SwapRedBlue(0xABCDEF)), 0xABCDEFu);
  EXPECT_EQ(PaletteIndexToColor(12), 0x8000000Cu);
  EXPECT_TRUE(IsPaletteIndex(PaletteIndexToColor(12)));
  EXPECT_FALSE(IsPaletteIndex(scRed));

  uint8_t h, l, s, r, g, b;
  // HLS channels use a 0 to 255 scale: pure red is h 0, l 128, s 255, pure blue is h 170, and an
  // even grey has saturation 0. HlsToColor with l 90 and s 0 gives grey 90 in each channel, 270 in
  // sum.
  ColorToHls(255, 0, 0, h, l, s);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 128);
  EXPECT_EQ(s, 255);
  ColorToHls(0, 0, 255, h, l, s);
  EXPECT_EQ(h, 170);
  ColorToHls(90, 90, 90, h, l, s);
  EXPECT_EQ(s, 0);
  HlsToColor(0, 90, 0, r, g, b);
  EXPECT_EQ(r + g + b, 270);
  // Primary and grey colours survive the way through HLS.
  for (TsColor c : {scBlack, scWhite, scRed, scGreen, scBlue, 0x808080u}) {
    ColorToHls(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, h, l, s);
    HlsToColor(h, l, s, r, g, b);
    EXPECT_NEAR(r, c & 0xFF, 2) << std::hex << c;
    EXPECT_NEAR(g, (c >> 8) & 0xFF, 2) << std::hex << c;
    EXPECT_NEAR(b, (c >> 16) & 0xFF, 2) << std::hex << c;
  }
  // Tint 0 and palette indexes are returned unchanged; +1 gives white, -1 gives black, and a
  // factor far below -1 still gives black.
  EXPECT_EQ(TintColor(0x123456, 0), 0x123456u);
  EXPECT_EQ(TintColor(PaletteIndexToColor(3), 0.5), PaletteIndexToColor(3));
  EXPECT_EQ(TintColor(scBlack, 1.0), scWhite);
  EXPECT_EQ(TintColor(scWhite, -1.0), scBlack);
  EXPECT_EQ(TintColor(0x808080, -1e300), scBlack);
}

// A rich-text key is the text, then "|@|", then each run's three numbers joined by commas, with
// runs joined by semicolons. Text without runs stays bare, and a key without the marker parses
// back as plain text with no runs.
TEST(vqmUtils, RichTextKeysAndCarriageReturns) {
  EXPECT_EQ(RichTextToStr("abc", {}), "abc");
  TsRichTextParams runs{{0, 1, 2}, {3, 4, 5}};
  std::string key = RichTextToStr("abc", runs);
  EXPECT_EQ(key, "abc|@|0,1,2;3,4,5");
  std::string text;
  TsRichTextParams back;
  StrToRichText(key, text, back);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(back, runs);
  StrToRichText("plain", text, back);
  EXPECT_EQ(text, "plain");
  EXPECT_TRUE(back.empty());

  // Each \r is removed, the trailing one too, and every run's FirstIndex drops by the number of \r
  // before it: the run at 3 (after "a\r\n") moves to 2, the one at 6 to 4.
  std::string crlf = "a\r\nb\r\nc\r";
  TsRichTextParams shifted{{0, 1, 0}, {3, 2, 0}, {6, 3, 0}};
  RemoveCarriageReturns(crlf, shifted);
  EXPECT_EQ(crlf, "a\nb\nc");
  EXPECT_EQ(shifted[0].FirstIndex, 0);
  EXPECT_EQ(shifted[1].FirstIndex, 2);
  EXPECT_EQ(shifted[2].FirstIndex, 4);
}

TEST(vqmUtils, TextRoutines) {
  std::string target, bookmark;
  // The hyperlink splits at '#' into target and bookmark; with no '#', the bookmark is empty.
  SplitHyperlink("file.xls#Sheet1!A1", target, bookmark);
  EXPECT_EQ(target, "file.xls");
  EXPECT_EQ(bookmark, "Sheet1!A1");
  SplitHyperlink("https://x.org/", target, bookmark);
  EXPECT_EQ(target, "https://x.org/");
  EXPECT_EQ(bookmark, "");
  std::string path = "C:\\a\\b.xls";
  NormalizeHyperlinkPath(path);
  EXPECT_EQ(path, "C:/a/b.xls");
  EXPECT_EQ(FileUriToFileName("file:///tmp/a%20b.xls"), "/tmp/a b.xls");
  // File URIs are percent-decoded, and encoding a name first keeps its '#' and '%' through the
  // round trip.
  EXPECT_EQ(FileUriToFileName(FileNameToFileUri("/tmp/x y#%.xls")), "/tmp/x y#%.xls");

  // Empty fields are kept, the trailing one too, but empty input gives no fields at all.
  EXPECT_EQ(SplitText("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_TRUE(SplitText("", ',').empty());
  // Matching outer single or double quotes are removed and a doubled '' inside becomes one quote;
  // text with mismatched quotes, or one quote character alone, comes back as it was.
  EXPECT_EQ(UnquoteStr("'My sheet'"), "My sheet");
  EXPECT_EQ(UnquoteStr("\"x\""), "x");
  EXPECT_EQ(UnquoteStr("'O''Brien'"), "O'Brien");
  EXPECT_EQ(UnquoteStr("'a\""), "'a\"");
  EXPECT_EQ(UnquoteStr("'"), "'");

  struct {
    const char* text;
    const char* operand;
    TsCompareOperation op;
  } ops[] = {{"<=5", "5", coLessEqual}, {"<>x", "x", coNotEqual}, {"<5", "5", coLess},
             {"=5", "5", coEqual},      {">=5", "5", coGreaterEqual}, {">5", "5", coGreater},
             {"5", "5", coEqual},       {"<", "<", coEqual}};
  // Two-character operators are tried first, so "<=5" is not read as "<" followed by "=5". Text
  // with no operator gives coEqual with the whole text as operand, and a lone "<", which has no
  // operand, is treated the same way.
  for (const auto& c : ops) {
    std::string operand;
    TsCompareOperation op;
    SplitCompareOperator(c.text, operand, op);
    EXPECT_EQ(operand, c.operand) << c.text;
    EXPECT_EQ(op, c.op) << c.text;
  }
}

// Sheet names match under simple Unicode case folding: letters fold one to one, so ß never turns
// into SS.
TEST(vqmUtils, SheetNamesCompareByUnicodeCaseFolding) {
  EXPECT_TRUE(SameSheetName("SHEET1", "Sheet1"));
  EXPECT_TRUE(SameSheetName("ÄRGER", "ärger"));
  EXPECT_TRUE(SameSheetName("ΣΊΣΥΦΟΣ", "σίσυφος"));  // final sigma folds too
  EXPECT_TRUE(SameSheetName("ДАННЫЕ", "данные"));
  EXPECT_TRUE(SameSheetName("Straße", "STRAßE"));   // simple folding: ß stays ß
  EXPECT_FALSE(SameSheetName("Straße", "STRASSE"));
  EXPECT_FALSE(SameSheetName("a", "b"));
  // Bytes that are not valid UTF-8 are copied as they are, and only the ASCII A is folded.
  EXPECT_EQ(CaseFoldUtf8("A\xff\xc3"), "a\xff\xc3");  // malformed bytes kept
}

// InitFormatRecord resets every field, ID too, and sets the defaults checked here.
TEST(vqmUtils, InitialisersAndEqualityTests) {
  TsCellFormat format;
  format.ID = 5;
  InitFormatRecord(format);
  EXPECT_EQ(format.ID, 0);
  EXPECT_EQ(format.NumberFormatIndex, -1);
  EXPECT_EQ(format.Protection, cpLockCell);
  EXPECT_EQ(format.Background.Style, fsNoFill);
  EXPECT_EQ(format.Background.FgColor, scTransparent);
  EXPECT_EQ(format.BorderStyles[cbDiagDown].LineStyle, lsThin);

  TCell cell(3, 4);
  cell.TextValue = "x";
  // InitCellAt moves the cell to the new row and column and clears its contents. HasFormula reads
  // the cflFormula flag and gives false on null.
  InitCellAt(nullptr, 7, 8, cell);
  EXPECT_EQ(cell.Row, 7u);
  EXPECT_EQ(cell.TextValue, "");
  EXPECT_FALSE(HasFormula(&cell));
  EXPECT_FALSE(HasFormula(nullptr));
  cell.Flags = cflFormula;
  EXPECT_TRUE(HasFormula(&cell));

  // Border bits only count when uffBorder is among the used fields, so none2 still matches a
  // record without borders, and so does null. Once borders are used, the bits and each side's
  // style and colour are compared.
  TsCellFormat none1, none2, bordered, bordered2;
  InitFormatRecord(none1);
  none2 = none1;
  none2.Border = BorderBit(cbNorth);  // no uffBorder: still no borders
  bordered = none1;
  bordered.UsedFormattingFields = uffBorder;
  bordered.Border = BorderBit(cbNorth);
  bordered2 = bordered;
  EXPECT_TRUE(SameCellBorders(nullptr, &none2));
  EXPECT_TRUE(SameCellBorders(&none1, &none2));
  EXPECT_FALSE(SameCellBorders(&none1, &bordered));
  EXPECT_TRUE(SameCellBorders(&bordered, &bordered2));
  bordered2.BorderStyles[cbWest].Color = scRed;
  EXPECT_FALSE(SameCellBorders(&bordered, &bordered2));

  // Font names compare case-insensitively, and sizes within a small tolerance: 10.0004 matches 10,
  // but 10.01 does not. Two nulls match, and one null against a font does not.
  TsFont arial("Arial", 10, 0, 0, fpNormal), lower("arial", 10.0004f, 0, 0, fpNormal);
  TsFont bigger("Arial", 10.01f, 0, 0, fpNormal);
  EXPECT_TRUE(SameFont(nullptr, nullptr));
  EXPECT_FALSE(SameFont(&arial, nullptr));
  EXPECT_FALSE(SameFont(nullptr, &arial));
  EXPECT_TRUE(SameFont(&arial, &lower));
  EXPECT_FALSE(SameFont(&arial, &bigger));

  TFormatSettings settings;
  // Unset fields are marked by 255 for numbers and empty names. FillUnsetFormatSettings copies
  // only those from the defaults, so the ',' decimal separator and dd.mm.yyyy stay.
  InitUnsetFormatSettings(settings);
  EXPECT_EQ(settings.CurrencyDecimals, 255);
  EXPECT_EQ(settings.LongMonthNames[0], "");
  settings.DecimalSeparator = ',';
  settings.ShortDateFormat = "dd.mm.yyyy";
  FillUnsetFormatSettings(settings, DefaultFormatSettings());
  EXPECT_EQ(settings.DecimalSeparator, ',');
  EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(settings.ThousandSeparator, ',');
  EXPECT_EQ(settings.LongMonthNames[11], "December");
  EXPECT_EQ(settings.CurrencyDecimals, 2);
  EXPECT_EQ(settings.TwoDigitYearCenturyWindow, DefaultFormatSettings().TwoDigitYearCenturyWindow);
  TsWorkbook book;
  book.FormatSettings.DateSeparator = '-';
  // The formula settings take the book's date separator but put '.' back as decimal separator,
  // replacing the ',' set earlier.
  InitFormulaFormatSettings(settings, &book);
  EXPECT_EQ(settings.DateSeparator, '-');
  EXPECT_EQ(settings.DecimalSeparator, '.');

  // Only the four bytes PK\x03\x04 at the very start count, whatever the stream's current
  // position. Afterwards the position is back where it was: 5 stays 5, and the too-short stream
  // stays at 0.
  std::istringstream zip(std::string("PK\x03\x04rest", 8)), other("PK\x05\x06"), shortStream("PK");
  zip.seekg(5);
  EXPECT_TRUE(HasZipSignature(zip));
  EXPECT_EQ(zip.tellg(), 5);
  EXPECT_FALSE(HasZipSignature(other));
  EXPECT_FALSE(HasZipSignature(shortStream));
  EXPECT_EQ(shortStream.tellg(), 0);
}

// --- cell references ---

struct CellCase {
  // Expected results: zero-based row and column, and the relative flags.
  const char* text;
  bool ok;
  uint32_t row, col;
  TsRelFlags flags;
};

// A1 parsing gives zero-based indexes; a '$' clears the relative flag of its part, and lower case
// is accepted. Rows go up to 1048576 and columns up to index 65533, CRXN. Row 0, leading zeros,
// overflow, spaces and extra characters fail. The successful cases print back the same apart from
// letter case, so b7 matches B7.
TEST(CellReferences, A1Cells) {
  const CellCase cases[] = {
      {"B7", true, 6, 1, rfRelRow | rfRelCol},
      {"$B$7", true, 6, 1, 0},
      {"b7", true, 6, 1, rfRelRow | rfRelCol},
      {"$B7", true, 6, 1, rfRelRow},
      {"B$7", true, 6, 1, rfRelCol},
      {"XFD1048576", true, 1048575, 16383, rfRelRow | rfRelCol},
      {"CRXN1", true, 0, 65533, rfRelRow | rfRelCol},  // the 65534th column
      {"CRXO1", false, 0, 0, 0},                       // above 65534
      {"A1048577", false, 0, 0, 0},
      {"A0", false, 0, 0, 0},
      {"A00", false, 0, 0, 0},
      {"A4294967297", false, 0, 0, 0},
      {"A", false, 0, 0, 0},
      {"A$", false, 0, 0, 0},
      {"A1B", false, 0, 0, 0},
      {"A-1", false, 0, 0, 0},
      {"1", false, 0, 0, 0},
      {"$1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"A 1", false, 0, 0, 0},
      {"$$A1", false, 0, 0, 0},
  };
  for (const CellCase& c : cases) {
    uint32_t row = 99, col = 99;
    TsRelFlags flags = 99;
    EXPECT_EQ(ParseCellString(c.text, row, col, flags), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(row, c.row) << c.text;
    EXPECT_EQ(col, c.col) << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_TRUE(SameText(GetCellString(row, col, flags), c.text)) << c.text;
  }
  EXPECT_EQ(GetCellString(6, 1, 0), "$B$7");
  EXPECT_EQ(GetCellString(6, 1, rfRelRow | rfRelCol), "B7");
  // Column 27 comes after Z (25) and AA (26), so it prints as AB.
  EXPECT_EQ(TsWorksheet::GetCellReference(0, 27), "AB1");

  // A row text may start with '$' and becomes zero-based; "0" fails. Letters give a zero-based
  // column, $ab being 27, while an empty text succeeds with 0xFFFFFFFF for no column, and digits
  // fail.
  uint32_t row, col;
  EXPECT_TRUE(ParseCellRowString("$12", row));
  EXPECT_EQ(row, 11u);
  EXPECT_FALSE(ParseCellRowString("0", row));
  EXPECT_FALSE(ParseCellRowString("x", row));
  EXPECT_TRUE(ParseCellColString("$ab", col));
  EXPECT_EQ(col, 27u);
  EXPECT_TRUE(ParseCellColString("", col));
  EXPECT_EQ(col, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseCellColString("A1", col));
}

TEST(CellReferences, RangesAndSheets) {
  uint32_t r1, c1, r2, c2;
  TsRelFlags flags;
  // A range needs a colon and two valid cells. The flags join both corners' relative bits: in
  // "$A1:C$3" only the first row and the second column are relative.
  ASSERT_TRUE(ParseCellRangeString("A1:C3", r1, c1, r2, c2, flags));
  EXPECT_EQ((std::vector<uint32_t>{r1, c1, r2, c2}), (std::vector<uint32_t>{0, 0, 2, 2}));
  EXPECT_EQ(flags, rfAllRel);
  ASSERT_TRUE(ParseCellRangeString("$A1:C$3", r1, c1, r2, c2, flags));
  EXPECT_EQ(flags, rfRelRow | rfRelCol2);
  EXPECT_EQ(GetCellRangeString(r1, c1, r2, c2, flags), "$A1:C$3");
  EXPECT_FALSE(ParseCellRangeString("A1", r1, c1, r2, c2));
  EXPECT_FALSE(ParseCellRangeString("A1:C0", r1, c1, r2, c2));
  EXPECT_FALSE(ParseCellRangeString("A1:", r1, c1, r2, c2));
  // With the last argument true, a range of one cell prints as that cell alone.
  EXPECT_EQ(GetCellRangeString(1, 1, 1, 1, rfAllRel, true), "B2");
  EXPECT_EQ(GetCellRangeString(1, 1, 1, 1, rfAllRel, false), "B2:B2");

  struct SheetCase {
    const char* text;
    const char* sheet1;
    const char* sheet2;
    uint32_t row1, col1, row2, col2;
  } sheetCases[] = {
      {"Sheet1!A1", "Sheet1", "", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {"'My sheet'!A1:B2", "My sheet", "", 0, 0, 1, 1},
      {"Sheet1:Sheet3!A1", "Sheet1", "Sheet3", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {"'Sheet 1:Sheet 3'!B2", "Sheet 1", "Sheet 3", 1, 1, 0xFFFFFFFF, 0xFFFFFFFF},
      {"'A!B'!C3", "A!B", "", 2, 2, 0xFFFFFFFF, 0xFFFFFFFF},
      {"'O''Brien'!A1", "O'Brien", "", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {"B2:C3", "", "", 1, 1, 2, 2},
  };
  // The sheet part ends at the last '!' outside quotes; quoted names may hold '!' or doubled
  // quotes, and "S1:S3" gives two names. When only one cell follows, row2 and col2 come back as
  // 0xFFFFFFFF. With no sheet part, both names are empty.
  for (const auto& c : sheetCases) {
    std::string s1, s2;
    ASSERT_TRUE(ParseSheetCellRangeString(c.text, s1, s2, r1, c1, r2, c2, flags)) << c.text;
    EXPECT_EQ(s1, c.sheet1) << c.text;
    EXPECT_EQ(s2, c.sheet2) << c.text;
    EXPECT_EQ((std::vector<uint32_t>{r1, c1, r2, c2}), (std::vector<uint32_t>{c.row1, c.col1, c.row2, c.col2}))
        << c.text;
  }
  std::string s1, s2, sheet;
  // No sheet name holds ":"; 'a:b':c would print back as three names.
  EXPECT_FALSE(ParseSheetCellRangeString("'a:b':c!A1", s1, s2, r1, c1, r2, c2, flags));
  EXPECT_FALSE(ParseSheetCellRangeString("'a:b:c'!A1", s1, s2, r1, c1, r2, c2, flags));
  // A quote that does not start the name is read literally, so the colon still splits x'y from z'.
  ASSERT_TRUE(ParseSheetCellRangeString("x'y:z'!A1", s1, s2, r1, c1, r2, c2, flags));
  EXPECT_EQ(s1, "x'y");
  EXPECT_EQ(s2, "z'");
  ASSERT_TRUE(ParseSheetCellString("'a!b'!D4", sheet, r1, c1));
  EXPECT_EQ(sheet, "a!b");
  EXPECT_EQ(r1, 3u);
  ASSERT_TRUE(ParseSheetCellString("D4", sheet, r1, c1));
  EXPECT_EQ(sheet, "");

  // Names that need quotes get them, with inner quotes doubled; two different sheets are quoted
  // one by one, the same name twice is written once, and an empty sheet name gives the bare range.
  EXPECT_EQ(GetSheetCellRangeString("My sheet", "", 0, 0, 1, 1), "'My sheet'!A1:B2");
  EXPECT_EQ(GetSheetCellRangeString("2019", "", 0, 0, 0, 0), "'2019'!A1");
  EXPECT_EQ(GetSheetCellRangeString("O'Brien", "", 0, 0, 0, 0), "'O''Brien'!A1");
  EXPECT_EQ(GetSheetCellRangeString("Data", "Data", 0, 0, 0, 0, rfAllRel, true), "Data!A1");
  EXPECT_EQ(GetSheetCellRangeString("S1", "S3", 0, 0, 0, 0), "'S1':'S3'!A1");
  EXPECT_EQ(GetSheetCellRangeString("", "", 0, 0, 1, 1), "A1:B2");
}

// A name is quoted when it could be read as an A1 reference (A1, xfd1048576) or an R1C1 one (R1C1,
// rc, R, C12), but not RC1X. Names that are all digits, start with '.', are empty, or hold a
// quote, '-', a space or '!' are quoted as well, and so is Ärger.
TEST(CellReferences, SheetNameQuoting) {
  struct {
    const char* name;
    bool quotes;
  } cases[] = {{"Sheet1", false}, {"_data", false}, {"my.sheet", false}, {"Data2024", false},
               {"O'Brien", true}, {"Q1-2024", true}, {"A1", true},       {"xfd1048576", true},
               {"R1C1", true},    {"rc", true},      {"R", true},        {"C12", true},
               {"RC1X", false},   {"2019", true},    {".x", true},       {"My sheet", true},
               {"", true},        {"Ärger", true},   {"a!b", true}};
  for (const auto& c : cases) EXPECT_EQ(SheetNameNeedsQuotes(c.name), c.quotes) << c.name;
}

// The base cell is row 5, column 3, zero-based. Bracketed numbers are offsets from it and a bare R
// or C means an offset of 0, so R[1]C gives row 6, column 3, both relative. Plain numbers are
// one-based absolute indexes, so R3C4 gives 2, 3. Lower case works: rc[-3] gives column 0.
TEST(CellReferences, R1C1) {
  uint32_t row, col, r2, c2;
  TsRelFlags flags;
  ASSERT_TRUE(ParseCellString_R1C1("R[1]C", 5, 3, row, col, flags));
  EXPECT_EQ(row, 6u);
  EXPECT_EQ(col, 3u);
  EXPECT_EQ(flags, rfRelRow | rfRelCol);
  ASSERT_TRUE(ParseCellString_R1C1("R3C4", 5, 3, row, col, flags));
  EXPECT_EQ(row, 2u);
  EXPECT_EQ(col, 3u);
  EXPECT_EQ(flags, 0u);
  ASSERT_TRUE(ParseCellString_R1C1("rc[-3]", 5, 3, row, col, flags));
  EXPECT_EQ(col, 0u);
  // These fail: offsets that reach past the first row or column (row 5 - 9, column 3 - 4), index
  // 0, a missing part, malformed brackets or digits, leading text, an overflowing offset and a row
  // above 1048576.
  for (const char* bad : {"R[-9]C", "RC[-4]", "R0C1", "C1", "R1", "R1C1C", "R[1C]", "R[]C", "R1-2C", "R]C",
                          "R[1]2C", "XR1C1", "", "R[99999999999]C", "R1048577C1"})
    EXPECT_FALSE(ParseCellString_R1C1(bad, 5, 3, row, col, flags)) << bad;

  // Printing goes the other way: an offset of 0 prints as a bare R or C, and absolute indexes
  // print one-based.
  EXPECT_EQ(GetCellString_R1C1(6, 3, rfRelRow | rfRelCol, 5, 3), "R[1]C");
  EXPECT_EQ(GetCellString_R1C1(2, 3, 0, 5, 3), "R3C4");
  EXPECT_EQ(GetCellString_R1C1(0, 0, rfRelRow | rfRelCol, 5, 3), "R[-5]C[-3]");
  ASSERT_TRUE(ParseCellRangeString_R1C1("R1C1:R[1]C[1]", 5, 3, row, col, r2, c2, flags));
  EXPECT_EQ(flags, rfRelRow2 | rfRelCol2);
  EXPECT_EQ(GetCellRangeString_R1C1(row, col, r2, c2, flags, 5, 3), "R1C1:R[1]C[1]");
  EXPECT_EQ(GetCellRangeString_R1C1(1, 1, 1, 1, 0, 0, 0), "R2C2");
  EXPECT_EQ(GetSheetCellRangeString_R1C1("My sheet", "", 1, 1, 1, 1, 0, 0, 0), "'My sheet'!R2C2");
  // Whether a sheet name gets quotes depends on the name, so a and b stay bare while 'S1':'S3'
  // above is quoted.
  EXPECT_EQ(GetSheetCellRangeString_R1C1("a", "b", 1, 1, 1, 1, 0, 0, 0), "a:b!R2C2");
}

TEST(CellReferences, OpenDocumentForms) {
  // The OpenDocument form uses square brackets and puts a '.' before each cell, with the sheet
  // name in front of it. Equal corners print as one cell unless the last argument is false, and
  // flags 0 print with '$'. An empty second sheet name gives ".B2".
  EXPECT_EQ(GetCellRangeString_ODS(0, 0, 1, 1), "[.A1:.B2]");
  EXPECT_EQ(GetCellRangeString_ODS(0, 0, 0, 0), "[.A1]");
  EXPECT_EQ(GetCellRangeString_ODS(0, 0, 0, 0, 0, false), "[.$A$1:.$A$1]");
  EXPECT_EQ(GetSheetCellRangeString_ODS("", "", 0, 0, 0, 0), "[.A1]");
  EXPECT_EQ(GetSheetCellRangeString_ODS("", "", 0, 0, 1, 1), "[.A1:.B2]");
  EXPECT_EQ(GetSheetCellRangeString_ODS("S", "T", 0, 0, 1, 1), "[S.A1:T.B2]");
  EXPECT_EQ(GetSheetCellRangeString_ODS("S", "S", 0, 0, 0, 0), "[S.A1]");
  EXPECT_EQ(GetSheetCellRangeString_ODS("S", "", 0, 0, 1, 1), "[S.A1:.B2]");
}

// Every column letter both ways, against openpyxl's own conversion.
TEST(CellReferences, ColumnLettersMatchOpenpyxl) {
  EXPECT_EQ(GetColString(0), "A");
  EXPECT_EQ(GetColString(25), "Z");
  EXPECT_EQ(GetColString(26), "AA");
  EXPECT_EQ(GetColString(701), "ZZ");
  EXPECT_EQ(GetColString(702), "AAA");
  std::string output;
  // The script prints get_column_letter for 1 to 16384, one-based, and checks each against its
  // inverse, so line i must equal GetColString(i - 1) and parse back to i - 1.
  int status = test::RunCommand(
      "/usr/bin/python3 -c 'from openpyxl.utils import get_column_letter, column_index_from_string as c\n"
      "for i in range(1, 16385):\n"
      "    s = get_column_letter(i)\n"
      "    assert c(s) == i\n"
      "    print(s)'",
      &output);
  ASSERT_EQ(status, 0) << "python3-openpyxl is needed (scripts/install-deps): " << output;
  std::istringstream lines(output);
  std::string letters;
  uint32_t col = 0;
  while (std::getline(lines, letters)) {
    ASSERT_EQ(GetColString(col), letters) << col;
    uint32_t parsed;
    ASSERT_TRUE(ParseCellColString(letters, parsed));
    ASSERT_EQ(parsed, col);
    ++col;
  }
  // Exactly 16384 lines means the script printed every column.
  EXPECT_EQ(col, 16384u);
}

// The text a shared formula's master gives another cell of its range.
TEST(CellReferences, ShiftedFormulasMoveOnlyRelativeParts) {
  struct Case {
    const char* formula;
    int64_t rows, cols;
    const char* expected;
  };
  const Case cases[] = {
      {"A1*2", 1, 0, "A2*2"},
      {"SUM(A1:B2)", 2, 1, "SUM(B3:C4)"},
      {"$A$1+A$1+$A1", 3, 2, "$A$1+C$1+$A4"},
      {"Sheet2!B2+'My Sheet'!C3", 1, 1, "Sheet2!C3+'My Sheet'!D4"},
      {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},            // texts stay
      {"LOG10(A1)+ATAN2(B1,C1)", 1, 0, "LOG10(A2)+ATAN2(B2,C2)"},  // function names stay
      {"SUM(A:A)+SUM(1:3)", 2, 1, "SUM(B:B)+SUM(3:5)"},
      {"SUM($A:B)", 0, 1, "SUM($A:C)"},
      {"A1+1.5E+3", 0, 1, "B1+1.5E+3"},
      {"A1", -1, 0, "#REF!"},                       // moved above the sheet
      {"XFD1", 0, 1, "#REF!"},
      {"A1048576", 1, 0, "#REF!"},
      {"Table1[Col1]+A1", 1, 0, "Table1[Col1]+A2"},
      {"TRUE+#N/A+myName", 5, 5, "TRUE+#N/A+myName"},
      {"Sheet1:Sheet3!A1", 0, 2, "Sheet1:Sheet3!C1"},
  };
  // Only relative row and column parts move: in "$A$1+A$1+$A1" by 3 rows and 2 columns, A$1
  // becomes C$1 and $A1 becomes $A4. Whole-column and whole-row ranges move too. Strings, function
  // names that look like cells (LOG10, ATAN2), exponents, table parts, booleans, errors and names
  // stay. A reference moved off the sheet gives #REF!.
  for (const Case& c : cases)
    EXPECT_EQ(ShiftFormulaReferences(c.formula, c.rows, c.cols), c.expected) << c.formula;
}

}  // namespace
}  // namespace quarlen
