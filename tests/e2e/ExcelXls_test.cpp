// Excel 97-2003 targets through the real quarlencmd: every workbook it writes is read back by
// xlrd (any warning fails) and passes the BIFF lint; record limits, exact numbers, long texts,
// appending to a LibreOffice workbook, backups and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/URtl.h"

#include "spreadsheet/biff/BiffDump.h"
#include "support/BiffLint.h"
#include "support/TestSupport.h"
#include "support/XlsWorkbooks.h"

using namespace quarlen;
using namespace quarlen::test;

namespace {

// The first line where the two dumps differ, or "" when they are the same.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0, line = 1;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  auto lineAround = [&](const std::string& text) {
    size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, std::min<size_t>(200, text.find('\n', at) - start));
  };
  return "line " + std::to_string(line) + ": got [" + lineAround(got) + "], want [" + lineAround(want) + "]";
}

#define EXPECT_SAME_DUMP(got, want) EXPECT_EQ(FirstDifference(got, want), "")

// A row of the dump: the cells of row r from column 0, "#" marking a number as Python prints it.
std::string Row(int r, const std::vector<std::string>& cells) {
  std::string out;
  for (size_t c = 0; c < cells.size(); ++c) {
    if (cells[c].empty()) continue;
    const bool number = cells[c][0] == '#';
    out += std::to_string(r) + "\t" + std::to_string(c) + (number ? "\tn\t" : "\ts\t") +
           (number ? cells[c].substr(1) : DumpEscape(cells[c])) + "\n";
  }
  return out;
}

std::string Cut(const std::string& text, size_t units) { return text.size() > units ? text.substr(0, units) : text; }

class ExcelXlsEndToEnd : public ::testing::Test {
 protected:
  TempDir Dir;

  void ExpectReadable(const std::string& name) {
    for (const std::string& problem : LintBiffFile(Dir.File(name))) ADD_FAILURE() << name << ": " << problem;
  }
};

TEST_F(ExcelXlsEndToEnd, TheSetReadsBackThroughXlrd) {
  std::vector<XlsSetBook> books = WriteXlsSet(Dir.Path());
  for (const XlsSetBook& book : books) {
    SCOPED_TRACE(book.Name);
    ExpectReadable(book.Name);
    const std::string dump = XlrdDump(Dir.File(book.Name));
    if (book.Name == "limit.xls") {
      const std::vector<std::string> header = {"id", "name", "amount"};
      EXPECT_SAME_DUMP(dump, "sheet\tOrders\n" + Row(0, header) + Row(1, {"#1.0", "Ann", "#12.5"}) +
                                 Row(2, {"#2.0", "Bob", "#-3.25"}) + "sheet\tOrders_2\n" + Row(0, header) +
                                 Row(1, {"#3.0", "Cy, Jr", "#0.0"}) + Row(2, {"#4.0", "Di", "#7.0"}) +
                                 "sheet\tOrders_3\n" + Row(0, header) + Row(1, {"#5.0", "Ed", "#1000.0"}));
    } else if (book.Name == "values.xls") {
      // Numbers are the doubles of their texts; texts keep every character (CR LF too) up to
      // 32,767 UTF-16 units, and the cut is named in the run log.
      std::string want = "sheet\tValues\n" + Row(0, {"n", "t"});
      const auto& texts = XlsSetTexts();
      const auto& numbers = XlsSetNumbers();
      for (size_t i = 0; i < std::max(texts.size(), numbers.size()); ++i)
        want += Row(static_cast<int>(i) + 1,
                    {i < numbers.size() ? "#" + numbers[i] : "", i < texts.size() ? Cut(texts[i], 32767) : ""});
      EXPECT_SAME_DUMP(dump, want);
      EXPECT_NE(book.Run.Log.find("Sheet \"Values\" row 7 column 2: a text longer than 32767 characters was cut."),
                std::string::npos)
          << book.Run.Log;
    } else if (book.Name == "big.xls") {
      // 70,000 records at the format's 65,536 rows: the header and 65,535 records, then the rest.
      EXPECT_GT(std::filesystem::file_size(Dir.File(book.Name)), 6.8 * 1024 * 1024);
      std::vector<std::string> header;
      for (int c = 0; c < kBigColumns; ++c) header.push_back("c" + std::to_string(c));
      std::string want;
      want.reserve(dump.size());
      for (int r = 0; r < kBigRecords; ++r) {
        if (r % 65535 == 0) want += "sheet\tData" + std::string(r ? "_2" : "") + "\n" + Row(0, header);
        // Appended in place: 1.1 million cells. Python prints "16.10" as 16.1 (the decimals run
        // from 10 to 99).
        const std::string row = std::to_string(r % 65535 + 1);
        for (int c = 0; c < kBigColumns; ++c) {
          std::string value = BigValue(r, c);
          if (value.back() == '0') value.pop_back();
          want.append(row).append("\t").append(std::to_string(c)).append("\tn\t").append(value).append("\n");
        }
      }
      EXPECT_SAME_DUMP(dump, want);
    } else if (book.Name == "append.xls") {
      // The records follow LibreOffice's rows; its second sheet, print range and print titles stay.
      EXPECT_SAME_DUMP(dump, "sheet\tOrders\n" + Row(0, {"id", "name", "amount"}) + Row(1, {"#1.0", "Ann", "#12.5"}) +
                                 Row(2, {"#2.0", "Bob", "#-3.25"}) + Row(3, {"#3.0", "Cy", "#1000.0"}) +
                                 Row(4, {"#4.0", "Di", "#7.0"}) + Row(5, {"#5.0", "Ed", "#0.5"}) + "sheet\tNotes\n" +
                                 Row(0, {"kept note"}) + Row(1, {"", "#2.5"}) + Row(2, {"Caf\xC3\xA9"}) +
                                 "name\tPrint_Area\t0\t0,1,0,4,0,3\nname\tPrint_Titles\t0\t0,1,0,1,0,256\n");
    } else {
      ADD_FAILURE() << "no expectation";
    }
  }
}

// A sheet added to the reader fixtures of three programs (Excel 97-2003 and 5/95, both date
// systems): every other value, merged range and hyperlink stays as xlrd read it in the
// original; the comments, which this format's writer does not store, are named in the run log.
TEST_F(ExcelXlsEndToEnd, AddingASheetKeepsOtherProgramsWorkbooks) {
  const std::string data = std::string(QUARLEN_TEST_DATA) + "/biff/";
  const std::string dumpScript = std::string(QUARLEN_TEST_DATA) + "/../spreadsheet/biff/xlrd_dump.py";
  WriteFile(Dir.File("a.csv"), "id,name\r\n1,Ann\r\n");
  for (const char* name : {"lo-values", "xlwt-values", "xlwt-1904", "gnumeric-biff7"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".xls";
    std::filesystem::copy_file(data + file, Dir.File(file), std::filesystem::copy_options::overwrite_existing);
    CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", file, "SheetName=Added\r\nSaveType=Append\r\n"));
    EXPECT_EQ(r.Status, 0) << r.Log;
    ExpectReadable(file);
    EXPECT_EQ(XlrdDump(Dir.File(file)).rfind("XLRD:", 0), std::string::npos) << XlrdDump(Dir.File(file));
    const std::string original = ReadFile(data + file + ".txt");
    std::string before, comments;
    for (size_t from = 0, at; (at = original.find('\n', from)) != std::string::npos; from = at + 1) {
      const std::string line = original.substr(from, at + 1 - from);
      (line.rfind("note\t", 0) == 0 ? comments : before) += line;
    }
    // The reader takes a number in a text-formatted cell as the text it shows.
    before = StringReplace(before, "7\t4\tn\t42.0\n", "7\t4\ts\t42\n");
    std::string after;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + dumpScript + " " + Dir.File(file), &after), 0);
    EXPECT_SAME_DUMP(after, before + "sheet\tAdded\n" + Row(0, {"id", "name"}) + Row(1, {"#1.0", "Ann"}));
    EXPECT_EQ(r.Log.find("cell comments are not kept in an Excel 97-2003 workbook.") != std::string::npos,
              !comments.empty())
        << r.Log;
  }
}

// An existing .xls target: its ".bak" holds the old bytes; without ReplaceExistFile the other
// sheets stay, with it the workbook is written anew.
TEST_F(ExcelXlsEndToEnd, ExistingTargetBackup) {
  const std::string old = ReadFile(std::string(QUARLEN_TEST_DATA) + "/biff/lo-append.xls");
  WriteFile(Dir.File("a.csv"), "id,name\r\n1,Ann\r\n");
  const std::string orders = "sheet\tOrders\n" + Row(0, {"id", "name"}) + Row(1, {"#1.0", "Ann"});
  struct Case {
    const char* replaceFile;
    std::string after;
  } cases[] = {
      {"0", "sheet\tNotes\n" + Row(0, {"kept note"}) + Row(1, {"", "#2.5"}) + Row(2, {"Caf\xC3\xA9"}) + orders},
      {"-1", orders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replaceFile);
    WriteFile(Dir.File("book.XLS"), old);
    CmdRun r = RunSession(Dir.Path(), CsvToExcel("a.csv", "book.XLS",
                                                  "SheetName=Orders\r\nSaveType=Replace\r\nReplaceExistFile=" +
                                                      std::string(c.replaceFile) + "\r\n"));
    EXPECT_EQ(r.Status, 0) << r.Log;
    ExpectReadable("book.XLS");
    // Replacing the sheet drops the print range and titles that belonged to it.
    EXPECT_SAME_DUMP(XlrdDump(Dir.File("book.XLS")), c.after);
    EXPECT_TRUE(ReadFile(Dir.File("book.XLS.bak")) == old);
  }
}

// More than 255 columns, or an existing target that is no workbook: the item fails with its
// message and nothing is written or changed.
TEST_F(ExcelXlsEndToEnd, Refusals) {
  std::string wide;
  for (int c = 0; c < 256; ++c) wide += (c ? ",c" : "c") + std::to_string(c);
  WriteFile(Dir.File("wide.csv"), wide + "\r\n" + std::string(255, ',') + "\r\n");
  WriteFile(Dir.File("narrow.csv"), wide.substr(0, wide.find(",c255")) + "\r\n" + std::string(254, ',') + "1\r\n");
  WriteFile(Dir.File("text.xls"), "id,name\r\n");
  struct Fail {
    std::string source, target, message;
  } fails[] = {
      {"wide.csv", "wide.xls",
       "Field count is more then XLS file max column count 255, please try Xlsx (Excel 2007) format."},
      {"narrow.csv", "text.xls", "\"text.xls\" is not a valid spreadsheet file"},
  };
  for (const Fail& f : fails) {
    SCOPED_TRACE(f.target);
    CmdRun r = RunSession(Dir.Path(), CsvToExcel(f.source, f.target, "SheetName=S\r\n"));
    EXPECT_EQ(r.Status, 1) << r.Log;
    EXPECT_NE(r.Log.find(f.message), std::string::npos) << r.Log;
    EXPECT_EQ(r.Log.find("Success"), std::string::npos) << r.Log;
  }
  EXPECT_FALSE(PathExists(Dir.File("wide.xls")));
  EXPECT_EQ(ReadFile(Dir.File("text.xls")), "id,name\r\n");
  // 255 columns pass.
  CmdRun r = RunSession(Dir.Path(), CsvToExcel("narrow.csv", "narrow.xls", "SheetName=S\r\n"));
  EXPECT_EQ(r.Status, 0) << r.Log;
  ExpectReadable("narrow.xls");
  const std::string dump = XlrdDump(Dir.File("narrow.xls"));
  EXPECT_NE(dump.find("0\t254\ts\tc254\n1\t254\tn\t1.0\n"), std::string::npos) << dump.substr(0, 300);
}

}  // namespace
