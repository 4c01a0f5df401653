// The Excel target writer: sheets split at the record limit, appending and replacing in an
// existing workbook, the numeric-column rule, sheet names, backups and refusals, with every
// workbook read back through the spreadsheet model.
#include "spreadsheet/UExcelWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmTypes.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each sheet as "name: row; row" with number cells marked "#".
std::vector<std::string> Dump(const std::string& file) {
  TsWorkbook book;
  book.ReadFromFile(file);
  std::vector<std::string> out;
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    std::string text = sheet->GetName() + ":";
    if (!sheet->Cells.IsEmpty()) {
      for (uint32_t r = 0; r <= sheet->GetLastRowIndex(); ++r) {
        text += r ? "; " : " ";
        for (uint32_t c = 0; c <= sheet->GetLastColIndex(); ++c) {
          const TCell* cell = sheet->FindCell(r, c);
          text += c ? "|" : "";
          if (cell) text += (cell->ValueType == cvtNumber ? "#" : "") + sheet->ReadAsText(cell);
        }
      }
    }
    out.push_back(text);
  }
  return out;
}

void MakeBook(const std::string& file, const std::vector<std::pair<std::string, Rows>>& sheets) {
  TsWorkbook book;
  for (const auto& [name, rows] : sheets) {
    TsWorksheet* sheet = book.AddWorksheet(name);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        sheet->WriteTextAt(static_cast<uint32_t>(r), static_cast<uint32_t>(c), rows[r][c]);
  }
  book.WriteToFile(file, fidOOXML, true);
}

struct Target {
  std::string file, sheet = "Orders", mode = {};
  int limit = 0;
  bool backup = false, replaceFile = false;
};

class ExcelWriterTest : public ::testing::Test {
 protected:
  test::TempDir Dir;
  TTableStruct Table;
  std::unique_ptr<TExcelWriter> Writer;

  ExcelWriterTest() {
    Table.ColumnNames = {"id", "name", "amount"};
    Table.FieldTypes = {{"id", ftString}, {"name", ftString}, {"amount", ftFloat}};
  }
  // Configures the writer as the Excel options do.
  TExcelWriter& Make(const Target& t) {
    Writer = std::make_unique<TExcelWriter>();
    Writer->SetFileName(t.file);
    Writer->SetSheetName(t.sheet);
    Writer->SetRecordLimit(t.limit);
    Writer->SetWriteMode(t.mode);
    if (t.backup) Writer->BackupFile(t.replaceFile);
    Writer->SetTableStruct(&Table);
    Writer->InitBySourceTableStruct(Table);
    return *Writer;
  }
  void Put(const Rows& rows) {
    Writer->BeforeWork();
    for (const auto& row : rows) {
      Writer->NewRow();
      for (size_t i = 0; i < row.size(); ++i) Writer->SetValue(static_cast<int>(i), row[i]);
      Writer->Write();
    }
    Writer->AfterWork();
  }
  static Rows Records(int n) {
    Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "n" + std::to_string(i), std::to_string(i) + ".5"});
    return rows;
  }
};

TEST_F(ExcelWriterTest, RecordLimitStartsNumberedSheets) {
  const std::string file = Dir.File("out.xlsx");
  Make({file, "Orders", "", 3});
  Put(Records(5));
  EXPECT_EQ(Dump(file), (std::vector<std::string>{
                            "Orders: id|name|amount; 1|n1|#1.5; 2|n2|#2.5",
                            "Orders_2: id|name|amount; 3|n3|#3.5; 4|n4|#4.5",
                            "Orders_3: id|name|amount; 5|n5|#5.5",
                        }));
  // A limit below 2 still holds the header and one record per sheet; 0 means the format's rows.
  Make({file, "One", "replace", 1, true, true});
  Put(Records(2));
  EXPECT_EQ(Dump(file).size(), 2u);
  EXPECT_EQ(Writer->GetRecordLimit(), 2);
  // Any name but .xlsx, .xlsm and .xlsb is an Excel 97-2003 workbook: the limit is cut to that
  // format's 65536 rows, the sheets split as for .xlsx.
  Make({Dir.File("big.xls"), "S", "", 70000});
  Writer->BeforeWork();
  EXPECT_EQ(Writer->GetRecordLimit(), 65536);
  Writer->CloseOutput();
  Make({Dir.File("orders.data"), "Orders", "", 3});
  Put(Records(5));
  EXPECT_EQ(Dump(Dir.File("orders.data")), (std::vector<std::string>{
                                                "Orders: id|name|amount; 1|n1|#1.5; 2|n2|#2.5",
                                                "Orders_2: id|name|amount; 3|n3|#3.5; 4|n4|#4.5",
                                                "Orders_3: id|name|amount; 5|n5|#5.5",
                                            }));
  EXPECT_EQ(test::ReadFile(Dir.File("orders.data")).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

// A numeric column takes numbers as "sign, digits, '.', exponent"; codes and values a double
// cannot hold exactly stay texts, so no digit is lost.
TEST_F(ExcelWriterTest, NumericColumnRule) {
  const std::string file = Dir.File("numbers.xlsx");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12.5", "#12.5"},
      {"-0.25", "#-0.25"},
      {"1e3", "#1000"},
      {"1.500000000000000000000", "#1.5"},
      {"123456789012345", "#123456789012345"},
      {"1234567890123456", "1234567890123456"},
      {"02134", "02134"},
      {"0", "#0"},
      {"n/a", "n/a"},
      {"1,5", "1,5"},
      {" 12", " 12"},
      {"1e999", "1e999"},
      {"", ""},
      {"null", ""},
  };
  Rows rows;
  for (const auto& c : cases) rows.push_back({"x", "", c.first});
  Make({file});
  Put(rows);
  std::string expected = "Orders: id|name|amount";
  for (const auto& c : cases) expected += "; x||" + c.second;
  EXPECT_EQ(Dump(file), std::vector<std::string>{expected});
}

TEST_F(ExcelWriterTest, AppendAndReplaceInAnExistingWorkbook) {
  const std::string file = Dir.File("book.xlsx");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Rows>> before;
    Target target;
    std::vector<std::string> after;
  } cases[] = {
      {"append after the last row, no header",
       {{"A", {{"a"}}}, {"Orders", {{"id"}, {"old"}}}},
       {file, "orders", "append", 0},
       {"A: a", "Orders: id||; old||; 1|n1|#1.5"}},
      {"append into a missing sheet adds it with a header",
       {{"A", {{"a"}}}},
       {file, "Orders", "append", 0},
       {"A: a", "Orders: id|name|amount; 1|n1|#1.5"}},
      {"append into a full sheet continues an existing Orders_2",
       {{"Orders", {{"id"}, {"o"}}}, {"Orders_2", {{"id"}}}},
       {file, "Orders", "append", 2},
       {"Orders: id; o", "Orders_2: id||; 1|n1|#1.5"}},
      {"replace keeps the other sheets and adds a fresh one at the end",
       {{"Orders", {{"id"}, {"old"}, {"older"}}}, {"A", {{"a"}}}},
       {file, "Orders", "REPLACE", 0},
       {"A: a", "Orders: id|name|amount; 1|n1|#1.5"}},
      {"replacing the only sheet gives one fresh sheet",
       {{"Orders", {{"id"}, {"old"}, {"older"}}}},
       {file, "Orders", "Replace", 0},
       {"Orders: id|name|amount; 1|n1|#1.5"}},
  };
  for (const Case& c : cases) {
    MakeBook(file, c.before);
    Make(c.target);
    Put(Records(1));
    EXPECT_EQ(Dump(file), c.after) << c.what;
  }
}

TEST_F(ExcelWriterTest, SheetNamesAndFormats) {
  // Cut to 28 bytes without splitting a character; further sheets fit 31 characters.
  const std::string file = Dir.File("FILE.XLSX");
  Make({file, std::string(27, 'a') + "\xC3\xA9" + "tail", "", 2});
  Put(Records(2));
  EXPECT_EQ(Dump(file), (std::vector<std::string>{
                            std::string(27, 'a') + ": id|name|amount; 1|n1|#1.5",
                            std::string(27, 'a') + "_2: id|name|amount; 2|n2|#2.5",
                        }));
  // Names Excel refuses fail before anything is written.
  for (const std::string& name : {std::string("a/b"), std::string("'quoted'"), std::string(""),
                                  std::string("tab\there"), std::string("x[1]")}) {
    Make({Dir.File("refused.xlsx"), name});
    EXPECT_EQ(test::ErrorOf([&] { Writer->BeforeWork(); }), "\"" + name + "\" is not a valid worksheet name.");
    EXPECT_FALSE(test::PathExists(Dir.File("refused.xlsx")));
  }
  EXPECT_EQ(MakeExcelSheetName("'a/b:'c'"), "_a_b_'c_");
  EXPECT_TRUE(IsXlsxFile("A.XLSM") && IsXlsFile("b.XLS") && !IsXlsxFile("c.xls") && !IsXlsFile("d.csv"));

  // Too many columns for the format.
  Table.ColumnNames.Clear();
  for (int i = 0; i < 256; ++i) Table.ColumnNames.Add("c" + std::to_string(i));
  Make({Dir.File("wide.xls")});
  EXPECT_EQ(test::ErrorOf([&] { Writer->BeforeWork(); }),
            "Field count is more then XLS file max column count 255, please try Xlsx (Excel 2007) format.");
  // A long text is cut to 32767 characters, with a note naming the place.
  Table.ColumnNames = {"id", "name", "amount"};
  Make({Dir.File("long.xlsx")});
  Put({{"1", std::string(40000, 'x'), ""}});
  TsWorkbook book;
  book.ReadFromFile(Dir.File("long.xlsx"));
  EXPECT_EQ(book.GetWorksheetByIndex(0)->ReadAsTextAt(1, 1).size(), 32767u);
  TStringList notes = Writer->TakeNotes();
  ASSERT_EQ(notes.Count(), 1);
  EXPECT_EQ(notes[0], "Sheet \"Orders\" row 2 column 2: a text longer than 32767 characters was cut.");
}

TEST_F(ExcelWriterTest, BackupAndSafeSave) {
  const std::string file = Dir.File("kept.xlsx");
  MakeBook(file, {{"Old", {{"x"}}}});
  const std::string old = test::ReadFile(file);
  // Replacing the file: the old bytes in ".bak", a new workbook with only the new sheet.
  Make({file, "Orders", "", 0, true, true});
  Put(Records(1));
  EXPECT_EQ(test::ReadFile(file + ".bak"), old);
  EXPECT_EQ(Dump(file), (std::vector<std::string>{"Orders: id|name|amount; 1|n1|#1.5"}));

  // A backup that cannot be made stops the item before anything is written (the file is
  // made anew: one this process wrote in the run is not backed up again).
  MakeBook(file, {{"Old", {{"x"}}}});
  std::filesystem::remove(file + ".bak");
  std::filesystem::create_directory(file + ".bak");
  test::WriteFile(file + ".bak/x", "");
  const std::string current = test::ReadFile(file);
  EXPECT_NE(test::ErrorOf([&] { Make({file, "Orders", "", 0, true, false}); }), "");
  EXPECT_EQ(test::ReadFile(file), current);

  // An existing target that is no workbook fails with the reader's message and is kept.
  test::WriteFile(Dir.File("text.xlsx"), "id,name\n");
  Make({Dir.File("text.xlsx")});
  EXPECT_EQ(test::ErrorOf([&] { Writer->BeforeWork(); }),
            "\"" + Dir.File("text.xlsx") + "\" is not a valid spreadsheet file");
  EXPECT_EQ(test::ReadFile(Dir.File("text.xlsx")), "id,name\n");
}

// What becomes of the target is decided from the target as it is when the output opens, not when
// the writer was configured (another run may have made it, or it went, in between).
TEST_F(ExcelWriterTest, TheTargetIsTakenAsItIsWhenTheOutputOpens) {
  const std::string file = Dir.File("late.xlsx");
  const struct {
    bool replace;
    std::vector<std::string> sheets;
  } cases[] = {
      {true, {"Orders: id|name|amount; 1|n1|#1.5"}},
      {false, {"Made: x", "Orders: id|name|amount; 1|n1|#1.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replace);
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".bak");
    Make({file, "Orders", "", 0, true, c.replace});
    MakeBook(file, {{"Made", {{"x"}}}});
    const std::string made = test::ReadFile(file);
    Put(Records(1));
    EXPECT_EQ(test::ReadFile(file + ".bak"), made);
    EXPECT_EQ(Dump(file), c.sheets);
  }
  // One that went meanwhile: a new workbook, and no backup of what is no longer there.
  MakeBook(file, {{"Gone", {{"x"}}}});
  std::filesystem::remove(file + ".bak");
  Make({file, "Orders", "", 0, true, false});
  std::filesystem::remove(file);
  Put(Records(1));
  EXPECT_FALSE(test::PathExists(file + ".bak"));
  EXPECT_EQ(Dump(file), (std::vector<std::string>{"Orders: id|name|amount; 1|n1|#1.5"}));
}

// Items of one run into one workbook: the first item's backup is the only one, and a later item
// with the same sheet name gets a further sheet instead of replacing the earlier item's rows.
TEST_F(ExcelWriterTest, LaterItemsOfARunIntoOneWorkbook) {
  const std::string file = Dir.File("run.xlsx");
  MakeBook(file, {{"Orders", {{"before the run"}}}});
  const std::string old = test::ReadFile(file);
  Make({file, "Orders", "Replace", 0, true, false});
  Put(Records(1));
  EXPECT_EQ(test::ReadFile(file + ".bak"), old);
  Make({file, "orders", "Replace", 0, true, false});
  Put(Records(2));
  EXPECT_EQ(test::ReadFile(file + ".bak"), old);  // not the first item's result
  EXPECT_EQ(Dump(file), (std::vector<std::string>{
                            "Orders: id|name|amount; 1|n1|#1.5",
                            "orders_2: id|name|amount; 1|n1|#1.5; 2|n2|#2.5",
                        }));
}

}  // namespace
}  // namespace quarlen
