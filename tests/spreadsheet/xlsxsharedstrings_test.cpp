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

}  // namespace
}  // namespace quarlen
