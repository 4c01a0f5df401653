// The Excel source reader over workbooks written by the XLSX writer: sheet selection, every
// sheet in turn ("ALL"), positions, display texts, and one read per unchanged file, also
// through the Excel source options.
#include "spreadsheet/UExcelReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/UConvertTypeOptions.h"
#include "model/UExcelSourceOptions.h"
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

// The source options ask their reader for the workbook several times before and during a
// conversion (the sheet check of a many-to-many item, Refresh for the columns and the sample,
// the conversion's Open): one read of the file serves them all.
TEST_F(ExcelReaderTest, TheSourceOptionsReadAnUnchangedWorkbookOnce) {
  std::string file = Book("options.xlsx", [](TsWorkbook& b) {
    AddSheet(b, "First", {{"x"}, {"0"}});
    AddSheet(b, "Orders", {{"id", "name"}, {"1", "Ann"}, {"2", "Bob"}});
  });
  RegisterExcelAdapters();
  for (const char* setType : {SetType1To1, SetTypeNToN}) {
    auto options = NewModel<TExcelSourceOptions>();
    options->SetType = setType;
    options->SetSourceFile(file);
    options->SetSheet("Orders");
    options->Header = true;
    options->Refresh();
    options->Refresh();
    options->PrepareConvert();
    TDataReader* reader = options->GetDataReader();
    reader->Open();
    ASSERT_EQ(options->OriginNames.Count(), 2) << setType;
    EXPECT_EQ(options->OriginNames[1], "name") << setType;
    EXPECT_EQ(options->SampleRows.size(), 2u) << setType;
    EXPECT_EQ(reader->GetRecordCount(), 2) << setType;
    auto& excel = dynamic_cast<TExcelReader&>(*options->DataReader);
    EXPECT_EQ(excel.GetExcelObject().ReadCount, 1) << setType;
    reader->Close();
  }
}

// Cells asked for in any order (records in turn, a jump back, columns beyond the row, rows
// without cells, another sheet) give the texts the sheet holds.
TEST_F(ExcelReaderTest, CellsInAnyOrder) {
  std::string file = Book("order.xlsx", [](TsWorkbook& b) {
    AddSheet(b, "A", {{"a1", "", "c1"}, {}, {"", "b3"}, {"a4", "b4", "c4", "d4", "e4", "f4", "g4"}});
    AddSheet(b, "B", {{"", "x"}});
  });
  TVqmExcelObject book;
  book.Open(file);
  auto expected = [&](int sheet, int row, int col) {
    TsWorksheet* s = book.Workbook->GetWorksheetByIndex(sheet);
    const TCell* cell = s->FindCell(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1));
    return cell ? s->ReadAsText(cell) : std::string();
  };
  const int order[][3] = {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 9}, {0, 2, 1}, {0, 3, 2}, {0, 4, 1}, {0, 4, 7},
                          {0, 4, 2}, {0, 1, 3}, {0, 4, 6}, {0, 9, 1}, {0, 4, 5}, {1, 1, 2}, {1, 1, 1}, {0, 3, 2},
                          {0, 0, 1}, {0, 1, 0}};
  std::string text;
  int sheet = -1;
  for (const auto& step : order) {
    if (step[0] != sheet) book.SetSheetIndex(sheet = step[0]);
    book.GetCellString(text, step[1], step[2]);
    EXPECT_EQ(text, expected(step[0], step[1], step[2])) << step[0] << " " << step[1] << " " << step[2];
  }
  book.SetSheetIndex(0);
  book.GetCellString(text, 4, 7);
  EXPECT_EQ(text, "g4");
}

}  // namespace
}  // namespace quarlen
