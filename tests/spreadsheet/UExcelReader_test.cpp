// The Excel source reader over workbooks written by the XLSX writer: sheet selection, every
// sheet in turn ("ALL"), positions, display texts, and one read per unchanged file.
#include "spreadsheet/UExcelReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "spreadsheet/UVqmExcelObject.h"
#include "spreadsheet/tarrowind.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

void AddSheet(TsWorkbook& book, const std::string& name, const Rows& rows) {
  TsWorksheet* sheet = book.AddWorksheet(name);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) sheet->WriteTextAt(static_cast<uint32_t>(r), static_cast<uint32_t>(c), rows[r][c]);
}

// Every record of the opened reader as its values joined by "|", with its position text.
std::vector<std::string> ReadAll(TExcelReader& reader) {
  std::vector<std::string> out;
  if (reader.GetRecordCount() > 0) reader.GotoIndex(0);
  while (reader.HasNext()) {
    reader.Next();
    std::string line = reader.GetPositionText() + ":";
    try {
      for (int i = 0; i < reader.GetColumnCount(); ++i) line += (i ? "|" : "") + std::string(reader.FilteredValue(i));
    } catch (const std::exception& e) {
      line += std::string("refused ") + std::to_string(reader.GetRawValueCount()) + " " +
              std::string(reader.GetValue(reader.GetRawValueCount() - 1));
    }
    out.push_back(line);
  }
  return out;
}

class ExcelReaderTest : public ::testing::Test {
 protected:
  test::TempDir Dir;
  std::string Book(const std::string& name, const std::function<void(TsWorkbook&)>& fill) {
    TsWorkbook book;
    fill(book);
    book.WriteToFile(Dir.File(name), fidOOXML, true);
    return Dir.File(name);
  }
  std::unique_ptr<TExcelReader> Reader(const std::string& file, const std::string& sheet, bool header) {
    auto reader = std::make_unique<TExcelReader>();
    reader->SetFileName(file);
    reader->SetSheetName(sheet);
    reader->SetHasHeader(header);
    return reader;
  }
};

TEST_F(ExcelReaderTest, SheetsAreFoundByNameLetterCaseAndDollar) {
  std::string file = Book("names.xlsx", [](TsWorkbook& b) {
    AddSheet(b, "Data", {{"id"}, {"d1"}});
    AddSheet(b, "Sheet2", {{"id"}, {"s1"}});
    AddSheet(b, "Cost$", {{"id"}, {"c1"}});
  });
  struct Case {
    std::string asked, selected, error;
  } cases[] = {
      {"sheet2", "Sheet2", ""},
      {"Data$", "Data", ""},
      {"cost", "Cost$", ""},
      {"", "Data", ""},
      {"Other", "", "No Sheet \"Other\" in " + file},
  };
  for (const Case& c : cases) {
    auto reader = Reader(file, c.asked, true);
    EXPECT_EQ(test::ErrorOf([&] { reader->Open(); }), c.error) << c.asked;
    if (!c.error.empty()) continue;
    EXPECT_EQ(reader->GetSheetName(), c.selected);
    EXPECT_EQ(reader->GetDescription(), "From File: " + file + " Sheet " + c.selected);
    EXPECT_EQ(ReadAll(*reader).size(), 1u) << c.asked;
  }
}

// "ALL" with a header: a narrower sheet reads its missing columns empty and the sheets after
// it still count, a sheet of only its header adds nothing, and a value beyond the first sheet's
// columns refuses its record (kept whole for the bad-row file) instead of vanishing.
TEST_F(ExcelReaderTest, AllSheetsReadInTurn) {
  std::string file = Book("all.xlsx", [](TsWorkbook& b) {
    AddSheet(b, "First", {{"id", "name"}, {"1", "a"}, {"2", "b"}});
    AddSheet(b, "Narrow", {{"id"}, {"3"}, {"4"}, {"5"}});
    AddSheet(b, "OnlyHeader", {{"id", "name"}});
    AddSheet(b, "Wide", {{"id", "name", "x"}, {"6", "f", ""}, {"7", "g", "lost?"}});
  });
  auto reader = Reader(file, "all", true);
  reader->Open();
  EXPECT_EQ(reader->GetSheetName(), "First");
  EXPECT_EQ(reader->GetRecordCount(), 7);
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{
                                  " Sheet First Row 2:1|a",
                                  " Sheet First Row 3:2|b",
                                  " Sheet Narrow Row 2:3|",
                                  " Sheet Narrow Row 3:4|",
                                  " Sheet Narrow Row 4:5|",
                                  " Sheet Wide Row 2:6|f",
                                  " Sheet Wide Row 3:refused 3 lost?",
                              }));
  // Any record can be reached, and one past the end is refused.
  reader->GotoIndex(5);
  reader->Next();
  EXPECT_EQ(reader->GetPositionText(), " Sheet Wide Row 2");
  EXPECT_EQ(test::ErrorOf([&] { reader->GotoIndex(7); }), "Index out range. Index: 7, Total: 7");

  // Without a header every row is a record.
  reader = Reader(file, "ALL", false);
  reader->Open();
  EXPECT_EQ(reader->GetRecordCount(), 11);
}

TEST_F(ExcelReaderTest, EmptySheetsDisplayTextsAndHeaderGuess) {
  std::string file = Book("cells.xlsx", [](TsWorkbook& b) {
    b.AddWorksheet("Empty");
    TsWorksheet* s = b.AddWorksheet("Values");
    s->WriteTextAt(0, 0, "Customer Id");
    s->WriteTextAt(0, 2, "order_date");
    s->WriteNumberAt(1, 0, 12.5);
    s->WriteTextAt(1, 2, "x");
  });
  // An empty sheet counts one row: no record with a header, one empty record without.
  auto reader = Reader(file, "Empty", true);
  reader->Open();
  EXPECT_EQ(reader->GetRecordCount(), 0);
  EXPECT_EQ(test::ErrorOf([&] { reader->GotoIndex(0); }), "Index out range. Index: 0, Total: 0");
  EXPECT_FALSE(reader->GuessHeader());
  reader = Reader(file, "Empty", false);
  reader->Open();
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{" Sheet Empty Row 1:"}));

  // A missing first-row cell gives an empty column name; names are kept as they stand.
  reader = Reader(file, "Values", true);
  reader->Open();
  EXPECT_EQ(reader->GetColumnCount(), 3);
  EXPECT_EQ(reader->GetColumnName(1), "");
  EXPECT_TRUE(reader->GuessHeader());
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{" Sheet Values Row 2:12.5||x"}));
}

TEST_F(ExcelReaderTest, OneReadPerUnchangedFileAndClearErrors) {
  std::string file = Book("once.xlsx", [](TsWorkbook& b) { AddSheet(b, "A", {{"id"}, {"1"}}); });
  auto reader = Reader(file, "A", true);
  EXPECT_TRUE(reader->SheetExists("a"));
  TsWorkbook* loaded = static_cast<TVqmExcelObject&>(reader->GetExcelObject()).Workbook.get();
  reader->Open();
  EXPECT_EQ(static_cast<TVqmExcelObject&>(reader->GetExcelObject()).Workbook.get(), loaded);  // not read again

  // A changed file is read again.
  Book("once.xlsx", [](TsWorkbook& b) { AddSheet(b, "B", {{"id"}, {"1"}, {"2"}}); });
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  EXPECT_FALSE(reader->SheetExists("A"));
  reader->UseFirstSheet();
  EXPECT_EQ(reader->GetSheetName(), "B");

  // A text file under an Excel name, and a missing file: the workbook's own messages.
  test::WriteFile(Dir.File("text.xlsx"), "id,name\n1,a\n");
  reader = Reader(Dir.File("text.xlsx"), "", true);
  EXPECT_EQ(test::ErrorOf([&] { reader->Open(); }), "\"" + Dir.File("text.xlsx") + "\" is not a valid spreadsheet file");
}

}  // namespace
}  // namespace quarlen
