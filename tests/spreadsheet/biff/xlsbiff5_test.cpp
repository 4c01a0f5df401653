// The BIFF5 reader on record streams built byte by byte: byte strings and code pages, fonts,
// XF orientation, the default width, notes over several records, and print areas through
// the link lists.
#include "spreadsheet/biff/xlsbiff5.h"

#include <gtest/gtest.h>

#include "BiffBytes.h"
#include "spreadsheet/vqmPageLayout.h"
#include "support/TestSupport.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// Reads a BIFF5 record stream (WorkbookStream with its flag false) straight from memory, with no
// compound document around it. The globals come first, then one sheet named "S".
class Biff5 : public ::testing::Test {
 protected:
  void Load(const std::string& globals, const std::string& cells) {
    TsSpreadBIFF5Reader reader(&wb);
    TMemoryStream m = MemoryOf(WorkbookStream(globals, {{"S", cells}}, false));
    reader.ReadFromWorkbookStream(m);
  }
  TsWorksheet* Sheet() { return wb.GetWorksheetByIndex(0); }
  TsWorkbook wb;
};

// A BIFF5 FONT record: height 200, options 0, colour index 0x7FFF, the given weight, zero bytes,
// then the name with a one-byte length.
std::string Font5(const std::string& name, uint32_t weight) {
  return Record(0x0031, TBytes().u16(200).u16(0).u16(0x7FFF).u16(weight).u16(0).u8(0).u8(0).u8(0).u8(0)
                            .u8(static_cast<uint32_t>(name.size())).raw(name));
}
// A BIFF5 XF record: font index, format 0, the words 1 and 0x20, then the orientation byte, then
// eight zero bytes. In the next test orientation 1 reads as stacked and 2 as 90 degrees
// counter-clockwise.
std::string XF5(uint32_t font, uint32_t orientation) {
  return Record(0x00E0, TBytes().u16(font).u16(0).u16(1).u8(0x20).u8(orientation).u32(0).u32(0));
}

}  // namespace

// Each case uses a new workbook and reader, so the code page of one case cannot leak into the
// next. Byte strings are converted by the CODEPAGE record. Without one, valid UTF-8 is kept as it
// is and other bytes are read as cp1252.
TEST_F(Biff5, ByteStringsAndCodePages) {
  struct Case {
    uint16_t codePage;  // 0: no CODEPAGE record
    std::string bytes;
    std::string text;
  } cases[] = {
      {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {0, "caf\xC3\xA9", "caf\xC3\xA9"},        // valid UTF-8 stays
      {0, "caf\xE9", "caf\xC3\xA9"},            // other bytes read as cp1252
      {10000, "caf\x8E", "caf\xC3\xA9"},        // Mac Roman
      {932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {1, "caf\xE9", "caf\xC3\xA9"},            // an unknown code page: as without one
  };
  for (const Case& c : cases) {
    TsWorkbook book;
    TsSpreadBIFF5Reader reader(&book);
    // Code page 0 stands for a globals part with no CODEPAGE record at all.
    std::string globals = c.codePage ? Record(0x0042, TBytes().u16(c.codePage)) : "";
    TMemoryStream m = MemoryOf(WorkbookStream(globals, {{"S", Label5(0, 0, c.bytes)}}, false));
    reader.ReadFromWorkbookStream(m);
    EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), c.text) << c.codePage;
  }
}

TEST_F(Biff5, FontsOrientationAndWidth) {
  // Four regular fonts fill file indexes 0 to 3, so XF font index 5 reaches "Heavy" (weight 701)
  // and index 6 reaches "Semi" (weight 600), with index 4 skipped.
  std::string globals = Font5("Arial", 400) + Font5("Arial", 400) + Font5("Arial", 400) + Font5("Arial", 400) +
                        Font5("Heavy", 701) + Font5("Semi", 600) + XF5(5, 1) + XF5(6, 2);
  // Record 0x0099 holds 2560, which is 2560 / 256 = 10 characters of default column width.
  std::string cells = Number(0, 0, 0, 1) + Number(0, 1, 1, 1) + Record(0x0099, TBytes().u16(2560));
  Load(globals, cells);
  TsCellFormat a = wb.GetCellFormat(Sheet()->FindCell(0, 0)->FormatIndex);
  TsCellFormat b = wb.GetCellFormat(Sheet()->FindCell(0, 1)->FormatIndex);
  EXPECT_TRUE(wb.GetFont(a.FontIndex)->Style & fssBold);  // BIFF5 takes any weight above 699
  EXPECT_FALSE(wb.GetFont(b.FontIndex)->Style & fssBold);
  EXPECT_EQ(a.TextRotation, rtStacked);
  EXPECT_EQ(b.TextRotation, rt90DegreeCounterClockwiseRotation);
  EXPECT_NEAR(Sheet()->ReadDefaultColWidth(suChars), 10, 1e-4);
}

// A NOTE record holds row, column, total length and one part of the text. Row 0xFFFF continues the
// note before it until the total length is reached.
TEST_F(Biff5, NotesOverSeveralRecords) {
  auto note = [](uint32_t row, uint32_t col, uint32_t len, const std::string& part) {
    return Record(0x001C, TBytes().u16(row).u16(col).u16(len).raw(part));
  };
  // The first note totals 11 = 6 ("first\r") + 5 ("\nline"). The "odd" part comes when no note is
  // waiting for more text, so it is dropped.
  std::string cells = note(1, 1, 11, "first\r") + note(0xFFFF, 0, 5, "\nline") +   // one note in two parts
                      note(0xFFFF, 0, 3, "odd") +                                // a continuation alone
                      note(2, 2, 4, "a\nb\n");
  Load("", cells);
  // A "\r\n" that is already in the text stays as it is.
  EXPECT_EQ(Sheet()->ReadComment(Sheet()->FindCell(1, 1)), "first\r\nline");
  // A lone "\n" becomes "\r\n", and the trailing newline is dropped, so "a\nb\n" reads as
  // "a\r\nb".
  EXPECT_EQ(Sheet()->ReadComment(Sheet()->FindCell(2, 2)), "a\r\nb");
  // Only the two notes that start at a cell make comments.
  EXPECT_EQ(Sheet()->Comments.Count(), 2u);
}

TEST_F(Biff5, PrintAreaOfThisWorkbook) {
  // An internal 3-D area: a negative link index, then the sheets.
  std::string area = TBytes().u8(0x3B).u16(0xFFFF).raw(std::string(8, '\0')).u16(0).u16(0).u16(0xC001).u16(4).u8(0).u8(2);
  // A built-in NAME (option 0x20) with code 6, the print area, for sheet 1, the first and only
  // sheet.
  std::string name = Record(0x0018, TBytes().u16(0x20).u8(0).u8(1).u16(static_cast<uint32_t>(area.size())).u16(0)
                                        .u16(1).u32(0).u8(6).raw(area));
  // Link index 1 is positive, so this area refers through the link list, not to this workbook.
  std::string external = TBytes().u8(0x3B).u16(1).raw(std::string(12, '\0')).u16(0).u16(1).u8(0).u8(0);
  // Built-in code 7 carries the titles. Because its area goes through a link entry, no repeated
  // rows are read.
  std::string other = Record(0x0018, TBytes().u16(0x20).u8(0).u8(1).u16(static_cast<uint32_t>(external.size())).u16(0)
                                         .u16(1).u32(0).u8(7).raw(external));
  // A link list of one entry (record 0x0016) and an external sheet entry named "Other" (record
  // 0x0017).
  std::string links = Record(0x0016, TBytes().u16(1)) + Record(0x0017, TBytes().u8(5).u8(3).raw("Other"));
  Load(links + name + other, "");
  const TsPageLayout& p = *Sheet()->PageLayout;
  ASSERT_EQ(p.NumPrintRanges(), 1);
  EXPECT_EQ(p.GetPrintRange(0), TsCellRange(1, 0, 4, 2));
  EXPECT_FALSE(p.HasRepeatedRows());  // the name through a link entry is dropped
  ASSERT_FALSE(wb.ErrorMessages.empty());
  EXPECT_EQ(wb.ErrorMessages.back(), "External links are not supported.");
}

// The BIFF5 reader detects only a compound document whose stream is named "Book"; reading one
// named "Workbook" throws.
TEST_F(Biff5, CompoundDocument) {
  std::string stream = WorkbookStream("", {{"S", Number(0, 0, 0, 5)}}, false);
  // The stream that WorkbookStream builds is wrapped in a compound document under the name "Book".
  TMemoryStream book = CompoundDocument(stream, "Book");
  EXPECT_TRUE(TsSpreadBIFF5Reader::CheckFileFormat(book));
  TsSpreadBIFF5Reader(&wb).ReadFromStream(book);
  EXPECT_EQ(Sheet()->ReadAsTextAt(0, 0), "5");
  TMemoryStream workbook = CompoundDocument(stream, "Workbook");
  EXPECT_FALSE(TsSpreadBIFF5Reader::CheckFileFormat(workbook));
  TsWorkbook other;
  EXPECT_NE(ErrorOf([&] { TsSpreadBIFF5Reader(&other).ReadFromStream(workbook); }), "");

  // A BIFF8 body under "Book" (globals BOF version 0x0600) reads as BIFF8.
  TMemoryStream biff8 = CompoundDocument(WorkbookStream("", {{"Eight", Label8(0, 0, "wide")}}), "Book");
  // Under "Book", the version in the globals' BOF decides that the body is read as BIFF8, so its
  // 16-bit label comes through.
  TsWorkbook third;
  TsSpreadBIFF5Reader(&third).ReadFromStream(biff8);
  EXPECT_EQ(third.GetWorksheetByIndex(0)->GetName(), "Eight");
  EXPECT_EQ(third.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "wide");
}
