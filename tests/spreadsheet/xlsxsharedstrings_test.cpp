#include "spreadsheet/xlsxsharedstrings.h"

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/xlsxooxml.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

TEST(TsSharedStringTable, TextsAndRunsComeBackAsAdded) {
  TsSharedStringTable table;
  const std::string texts[] = {"plain", "", "rich text", std::string("nul\0inside", 10), "last"};
  for (const std::string& text : texts) {
    std::vector<TsRichTextParam> runs;
    if (text == "rich text") runs = {{1, 2, -1}, {6, 3, -1}};
    ASSERT_EQ(table.Add(text, std::move(runs)), TsSharedStringTable::arAdded);
  }
  ASSERT_EQ(table.size(), 5u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table.Text(i), texts[i]) << i;
  for (size_t i : {0, 1, 3, 4}) EXPECT_TRUE(table.Runs(i).empty()) << i;
  ASSERT_EQ(table.Runs(2).size(), 2u);
  EXPECT_EQ(table.Runs(2)[1], (TsRichTextParam{6, 3, -1}));

  // Growing past the first pages keeps every earlier text where its offset says.
  for (int i = 0; i < 100000; ++i) table.Add("s" + std::to_string(i));
  EXPECT_EQ(table.Text(2), "rich text");
  EXPECT_EQ(table.Text(5 + 99999), "s99999");
  EXPECT_EQ(table.Runs(2).size(), 2u);
  table.Clear();
  EXPECT_TRUE(table.empty());
}

// No object per string: a string costs its bytes and a 4-byte offset.
TEST(TsSharedStringTable, AStringCostsItsBytesAndAnOffset) {
  TsSharedStringTable table;
  for (int i = 0; i < 1000000; ++i) ASSERT_EQ(table.Add("a"), TsSharedStringTable::arAdded);
  EXPECT_EQ(table.BytesUsed(), 1000000u * (1 + sizeof(uint32_t)) + sizeof(uint32_t));  // and the offset 0
}

// The bounds in force by default, exactly: a table of 16,777,216 one-letter strings is read,
// the next string is refused, and the full table holds 80 MiB.
TEST(TsSharedStringTable, BoundsOfCountAndText) {
  TsSharedStringLimits defaults;
  EXPECT_EQ(defaults.MaxCount, 16777216u);
  EXPECT_EQ(defaults.MaxTextBytes, 1073741824u);
  EXPECT_EQ(XlsxSharedStringLimits.MaxCount, defaults.MaxCount);
  EXPECT_EQ(XlsxSharedStringLimits.MaxTextBytes, defaults.MaxTextBytes);

  TsSharedStringTable table;
  for (uint64_t i = 0; i < defaults.MaxCount; ++i)
    if (table.Add("a") != TsSharedStringTable::arAdded) FAIL() << "refused string " << i;
  EXPECT_EQ(table.Add("a"), TsSharedStringTable::arTooMany);
  EXPECT_EQ(table.size(), defaults.MaxCount);
  EXPECT_EQ(table.BytesUsed(), (size_t{80} << 20) + sizeof(uint32_t));
  EXPECT_EQ(table.BoundMessage(TsSharedStringTable::arTooMany, "/in/flood.xlsx"),
            "Cannot read \"/in/flood.xlsx\": its shared-string table holds more than 16777216 strings, more than a "
            "workbook is allowed to hold here (settings MaxSharedStrings and MaxSharedStringBytes in section [Excel] "
            "of config.ini)");

  // The text bound counts bytes, whatever the number of strings.
  TsSharedStringTable text(TsSharedStringLimits{10, 8});
  EXPECT_EQ(text.Add("12345"), TsSharedStringTable::arAdded);
  EXPECT_EQ(text.Add("6789"), TsSharedStringTable::arTooMuchText);
  EXPECT_EQ(text.Add("678"), TsSharedStringTable::arAdded);
  EXPECT_EQ(text.Add(""), TsSharedStringTable::arAdded);
  EXPECT_EQ(text.Add("9"), TsSharedStringTable::arTooMuchText);
  EXPECT_NE(text.BoundMessage(TsSharedStringTable::arTooMuchText, "f.xlsx")
                .find("Cannot read \"f.xlsx\": the texts of its shared-string table take more than 8 bytes,"),
            std::string::npos);
}

// Runs count against the byte bound at the bytes they are held in (12 a run, 8 more for a
// string that has any), those of a string still being gathered too; what a refused string had
// gathered is dropped, and bytes held elsewhere for the runs count as well.
TEST(TsSharedStringTable, RunsCountAgainstTheByteBound) {
  TsSharedStringTable table(TsSharedStringLimits{100, 100});
  const TsRichTextParam bold{1, 2, -1}, italic{3, 4, -1};
  ASSERT_EQ(table.AddRun(bold, 0), TsSharedStringTable::arAdded);
  ASSERT_EQ(table.AddRun(italic, 2), TsSharedStringTable::arAdded);
  ASSERT_EQ(table.Add("abcd"), TsSharedStringTable::arAdded);
  ASSERT_EQ(table.Add("plain"), TsSharedStringTable::arAdded);
  EXPECT_EQ(table.BytesCounted(), 4u + 2 * 12 + 8 + 5);
  ASSERT_EQ(table.Runs(0).size(), 2u);
  EXPECT_EQ(table.Runs(0)[1], italic);
  EXPECT_TRUE(table.Runs(1).empty());

  // 41 bytes counted: three more runs fit (41 + 8 + 36 = 85), not with 16 bytes of text.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(table.AddRun(bold, 0), TsSharedStringTable::arAdded) << i;
  EXPECT_EQ(table.Room(15), TsSharedStringTable::arAdded);
  EXPECT_EQ(table.Room(16), TsSharedStringTable::arTooMuchRichText);
  EXPECT_EQ(table.Add(std::string(16, 'x')), TsSharedStringTable::arTooMuchRichText);
  EXPECT_EQ(table.BytesCounted(), 41u);
  ASSERT_EQ(table.Add("y"), TsSharedStringTable::arAdded);  // without the dropped runs
  EXPECT_TRUE(table.Runs(2).empty());
  // One string cannot gather runs past the bound either: 42 + 1 + 8 + 4 x 12 = 99.
  size_t runs = 0;
  while (table.AddRun(bold, 1) == TsSharedStringTable::arAdded) ++runs;
  EXPECT_EQ(runs, 4u);
  EXPECT_EQ(table.Add("z"), TsSharedStringTable::arAdded);
  EXPECT_EQ(table.Runs(3).size(), 4u);
  EXPECT_EQ(table.Hold(1), TsSharedStringTable::arAdded);
  EXPECT_EQ(table.Hold(1), TsSharedStringTable::arTooMuchRichText);
  EXPECT_EQ(table.BoundMessage(TsSharedStringTable::arTooMuchRichText, "f.xlsx"),
            "Cannot read \"f.xlsx\": the texts of its shared-string table with the formatting runs of its rich texts "
            "take more than 100 bytes, more than a workbook is allowed to hold here (settings MaxSharedStrings and "
            "MaxSharedStringBytes in section [Excel] of config.ini)");
}

// Settings of config.ini: positive numbers replace the bounds, up to what the layout holds.
class SharedStringSettings : public test::HomeTest {
 protected:
  ~SharedStringSettings() override { XlsxSharedStringLimits = TsSharedStringLimits(); }
};

TEST_F(SharedStringSettings, ConfigIniSetsTheBounds) {
  const struct {
    const char* ini;
    uint64_t count, bytes;
  } cases[] = {
      {"", TsSharedStringLimits::kDefaultMaxCount, TsSharedStringLimits::kDefaultMaxTextBytes},
      {"[Excel]\nMaxSharedStrings=1000\nMaxSharedStringBytes=5000\n", 1000, 5000},
      {"[Excel]\nMaxSharedStrings=0\nMaxSharedStringBytes=lots\n", TsSharedStringLimits::kDefaultMaxCount,
       TsSharedStringLimits::kDefaultMaxTextBytes},
      {"[Excel]\nMaxSharedStrings=99999999999\nMaxSharedStringBytes=99999999999\n", TsSharedStringLimits::kMostCount,
       TsSharedStringLimits::kMostTextBytes},
  };
  for (const auto& c : cases) {
    XlsxSharedStringLimits = TsSharedStringLimits();
    test::WriteFile(AppDataFolder() + "config.ini", c.ini);
    LoadSharedStringLimits();
    EXPECT_EQ(XlsxSharedStringLimits.MaxCount, c.count) << c.ini;
    EXPECT_EQ(XlsxSharedStringLimits.MaxTextBytes, c.bytes) << c.ini;
  }
}

// The whole-workbook read refuses a table beyond the bound with the file's name, whatever
// the file says of its count; at the bound it reads.
TEST_F(SharedStringSettings, AWorkbookBeyondTheBoundIsRefusedByName) {
  auto package = [](int strings) {
    std::string sst;
    for (int i = 0; i < strings; ++i) sst += "<si><t>a</t></si>";
    TXlsxMemoryPackage p;
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    p.Parts["_rels/.rels"] = "<Relationships><Relationship Id=\"r1\" Type=\"" + rels +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    p.Parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"r1\" Type=\"" + rels + "/worksheet\" Target=\"s.xml\"/>" +
        "<Relationship Id=\"r2\" Type=\"" + rels + "/sharedStrings\" Target=\"t.xml\"/></Relationships>";
    p.Parts["xl/workbook.xml"] =
        "<workbook xmlns:r=\"" + rels + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>";
    p.Parts["xl/t.xml"] = "<sst uniqueCount=\"1\">" + sst + "</sst>";
    p.Parts["xl/s.xml"] = "<worksheet><sheetData><row><c t=\"s\"><v>" + std::to_string(strings - 1) +
                          "</v></c></row></sheetData></worksheet>";
    return p;
  };
  XlsxSharedStringLimits.MaxCount = 50;
  TsWorkbook book;
  book.FileName = "/in/flood.xlsx";
  TXlsxMemoryPackage atBound = package(50);
  TsSpreadOOXMLReader(&book).ReadFromPackage(atBound);
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(0, 0), "a");

  TXlsxMemoryPackage beyond = package(51);
  EXPECT_EQ(test::ErrorOf([&] { TsSpreadOOXMLReader(&book).ReadFromPackage(beyond); }),
            TsSharedStringTable(XlsxSharedStringLimits)
                .BoundMessage(TsSharedStringTable::arTooMany, "/in/flood.xlsx"));
}

// A package of `copies` times two rich strings, each with runs of a few sets of properties,
// and a sheet whose A1 and B1 show the first two.
TXlsxMemoryPackage RichPackage(int copies) {
  const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string sst;
  for (int i = 0; i < copies; ++i)
    sst += "<si><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></si>"
           "<si><r><rPr><rFont val=\"calibri\"/><sz val=\"11.0004\"/></rPr><t>e</t></r>"
           "<r><rPr><i/><sz val=\"13\"/></rPr><t>f</t></r><r><rPr><b/></rPr><t>g</t></r></si>";
  TXlsxMemoryPackage p;
  p.Parts["_rels/.rels"] = "<Relationships><Relationship Id=\"r1\" Type=\"" + rels +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  p.Parts["xl/_rels/workbook.xml.rels"] =
      "<Relationships><Relationship Id=\"r1\" Type=\"" + rels + "/worksheet\" Target=\"s.xml\"/>" +
      "<Relationship Id=\"r2\" Type=\"" + rels + "/sharedStrings\" Target=\"t.xml\"/>" +
      "<Relationship Id=\"r3\" Type=\"" + rels + "/styles\" Target=\"y.xml\"/></Relationships>";
  p.Parts["xl/workbook.xml"] =
      "<workbook xmlns:r=\"" + rels + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>";
  p.Parts["xl/y.xml"] = "<styleSheet><fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                        "<cellXfs><xf fontId=\"0\"/></cellXfs></styleSheet>";
  p.Parts["xl/t.xml"] = "<sst>" + sst + "</sst>";
  p.Parts["xl/s.xml"] =
      "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row></sheetData></worksheet>";
  return p;
}

// The whole-workbook read (an existing target's) keeps each rich text's runs, and a font per
// set of properties, not per run; a source's read keeps the texts alone. A table whose runs
// pass the byte bound is refused by the file's name, however few its strings and bytes of
// text, while the texts alone still read.
TEST_F(SharedStringSettings, RichTextsKeepTheirRunsWhereTheyAreNeededWithinTheBound) {
  TXlsxMemoryPackage once = RichPackage(1), many = RichPackage(1000);
  for (TXlsxMemoryPackage* package : {&once, &many}) {
    TsWorkbook book;
    TsSpreadOOXMLReader(&book).ReadFromPackage(*package);
    const TsWorksheet* sheet = book.GetWorksheetByIndex(0);
    EXPECT_EQ(sheet->ReadAsTextAt(0, 0), "abcd");
    const TCell* rich = sheet->FindCell(0, 1);
    ASSERT_EQ(rich->TextValue, "efg");
    ASSERT_EQ(rich->RichTextParams.size(), 3u);
    EXPECT_EQ(rich->RichTextParams[1].FirstIndex, 2);
    // Calibri 11 of the styles within 0.001; the bold runs of both strings share a font.
    EXPECT_EQ(rich->RichTextParams[0].FontIndex, book.FindFont("Calibri", 11, 0, scBlack));
    EXPECT_EQ(book.GetFont(rich->RichTextParams[1].FontIndex)->Size, 13);
    EXPECT_EQ(rich->RichTextParams[2].FontIndex, sheet->FindCell(0, 0)->RichTextParams[0].FontIndex);
    EXPECT_EQ(book.GetFontCount(), TsWorkbook().GetFontCount() + 1) << "a font per set of properties, not per run";
  }
  TsWorkbook plain;
  plain.Options |= woPlainTexts;
  TsSpreadOOXMLReader(&plain).ReadFromPackage(once);
  EXPECT_EQ(plain.GetWorksheetByIndex(0)->ReadAsTextAt(0, 1), "efg");
  EXPECT_TRUE(plain.GetWorksheetByIndex(0)->FindCell(0, 1)->RichTextParams.empty());

  // 2,000 strings of 7 bytes of text in all and 5,000 runs (60,000 bytes held): refused with a
  // bound of 50,000 bytes, read as texts.
  XlsxSharedStringLimits.MaxTextBytes = 50000;
  TsWorkbook book;
  book.FileName = "/in/rich.xlsx";
  EXPECT_EQ(test::ErrorOf([&] { TsSpreadOOXMLReader(&book).ReadFromPackage(many); }),
            TsSharedStringTable(XlsxSharedStringLimits)
                .BoundMessage(TsSharedStringTable::arTooMuchRichText, "/in/rich.xlsx"));
  TsWorkbook texts;
  texts.Options |= woPlainTexts;
  TsSpreadOOXMLReader(&texts).ReadFromPackage(many);
  EXPECT_EQ(texts.GetWorksheetByIndex(0)->ReadAsTextAt(0, 1), "efg");
}

}  // namespace
}  // namespace quarlen
