// Workbooks written by real programs (tests/data/biff, see README-biff.md there): what our
// BIFF readers read equals what xlrd read from the same file when it was made; print ranges
// and titles, and the encrypted workbook's message.
#include <gtest/gtest.h>

#include "BiffDump.h"
#include "BiffBytes.h"
#include "spreadsheet/biff/xlsbiff5.h"
#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/vqmPageLayout.h"
#include "support/TestSupport.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

std::string Fixture(const std::string& name) { return std::string(QUARLEN_TEST_DATA) + "/biff/" + name; }

void ReadFixture(TsWorkbook& wb, const std::string& name, bool biff5) {
  std::string bytes = ReadFile(Fixture(name));
  ASSERT_FALSE(bytes.empty()) << "missing fixture " << name;
  TMemoryStream m = MemoryOf(bytes);
  if (biff5) TsSpreadBIFF5Reader(&wb).ReadFromStream(m);
  else TsSpreadBIFF8Reader(&wb).ReadFromStream(m);
}

}  // namespace

TEST(BiffFixtures, ReadAsXlrdReadsThem) {
  struct Case {
    const char* file;
    bool biff5;
    const char* expected;
  } cases[] = {
      {"xlwt-values.xls", false, "xlwt-values.xls.txt"},
      {"xlwt-1904.xls", false, "xlwt-1904.xls.txt"},
      {"lo-values.xls", false, "lo-values.xls.txt"},
      {"gnumeric-biff7.xls", true, "gnumeric-biff7.xls.txt"},
      {"gnumeric-dsf.xls", false, "gnumeric-dsf.xls.txt"},  // its "Workbook" stream
      {"gnumeric-dsf.xls", true, "gnumeric-biff7.xls.txt"},  // its "Book" stream
  };
  for (const Case& c : cases) {
    TsWorkbook wb;
    ReadFixture(wb, c.file, c.biff5);
    EXPECT_EQ(DumpWorkbook(wb), ReadFile(Fixture(c.expected))) << c.file << (c.biff5 ? " as BIFF5" : "");
  }
}

TEST(BiffFixtures, PrintRangesAndTitles) {
  // LibreOffice writes the two areas inside a tMemFunc; Gnumeric's BIFF5 uses the
  // array-class 3-D area token.
  for (auto [file, biff5] : {std::pair{"lo-values.xls", false}, std::pair{"gnumeric-biff7.xls", true}}) {
    TsWorkbook wb;
    ReadFixture(wb, file, biff5);
    const TsPageLayout& p = *wb.GetWorksheetByIndex(0)->PageLayout;
    ASSERT_EQ(p.NumPrintRanges(), 2) << file;
    EXPECT_EQ(p.GetPrintRange(0), TsCellRange(0, 0, 7, 3)) << file;
    EXPECT_EQ(p.GetPrintRange(1), TsCellRange(9, 0, 13, 2)) << file;
    EXPECT_EQ(p.RepeatedRows.FirstIndex, 0u) << file;
    EXPECT_EQ(p.RepeatedRows.LastIndex, 0u) << file;
    EXPECT_EQ(p.RepeatedCols.FirstIndex, 0u) << file;
    EXPECT_EQ(p.RepeatedCols.LastIndex, 0u) << file;
    EXPECT_EQ(wb.GetWorksheetByIndex(1)->PageLayout->NumPrintRanges(), 0) << file;
  }
}

TEST(BiffFixtures, EncryptedWorkbook) {
  TsWorkbook wb;
  EXPECT_EQ(ErrorOf([&] { ReadFixture(wb, "lo-encrypted.xls", false); }),
            "The workbook is protected by a password to open and cannot be read.");
}

TEST(BiffFixtures, DetectionPicksTheReader) {
  struct Case {
    const char* file;
    int32_t format;
  } cases[] = {{"lo-values.xls", fidBIFF8},
               // Both streams make BIFF8 and BIFF5 candidates; the detection's extension rule
               // puts the last ".xls" candidate, BIFF5, first.
               {"gnumeric-dsf.xls", fidBIFF5},
               {"gnumeric-biff7.xls", fidBIFF5}};
  for (const Case& c : cases) {
    TsWorkbook wb;
    wb.ReadFromFile(Fixture(c.file));
    EXPECT_EQ(wb.FormatID, c.format) << c.file;
    EXPECT_EQ(wb.GetWorksheetCount(), 3) << c.file;
  }
  TempDir dir;
  // An Excel 2.1 file, also under another extension.
  std::string biff2 = Record(0x0009, TBytes().u16(2).u16(0x10)) +
                      Record(0x0002, TBytes().u16(0).u16(0).u8(0).u8(0).u8(0).u16(7)) + Eof();
  WriteFile(dir.File("old.dat"), biff2);
  TsWorkbook old;
  old.ReadFromFile(dir.File("old.dat"));
  EXPECT_EQ(old.FormatID, fidBIFF2);
  EXPECT_EQ(old.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "7");

  // The password ends detection with its own message; a truncated workbook is a failed
  // candidate like any other.
  TsWorkbook wb;
  EXPECT_EQ(ErrorOf([&] { wb.ReadFromFile(Fixture("lo-encrypted.xls")); }),
            "The workbook \"" + Fixture("lo-encrypted.xls") + "\" is protected by a password to open and cannot be read.");
  std::string whole = WorkbookStream("", {{"S", Number(0, 0, 0, 1)}});
  TMemoryStream doc = CompoundDocument(whole.substr(0, whole.size() - 6), "Workbook");
  WriteFile(dir.File("cut.xls"), doc.ToString());
  EXPECT_EQ(ErrorOf([&] { wb.ReadFromFile(dir.File("cut.xls")); }),
            "\"" + dir.File("cut.xls") + "\" is not a valid spreadsheet file");
}
