// The XLSX reader on packages written by real programs (openpyxl, LibreOffice) and on edge
// copies of them (scripts/make-xlsx-fixtures.py): display texts from a table, and every value
// against what openpyxl reads from the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/xlsxooxml.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// QUARLEN_TEST_DATA is set outside this file and names the folder of test data.
const std::string kDir = std::string(QUARLEN_TEST_DATA) + "/xlsx/";

// The renderings of the base workbook: each must read as the same workbook.
const char* const kRenderings[] = {"base.xlsx",    "base-lo.xlsx",  "data1.xlsx",    "norels.xlsx",
                                   "prefixes.xlsx", "strict.xlsx",  "datadesc.xlsx", "zip64.xlsx",
                                   "emptyfill.xlsx", "date1904.xlsx"};

// Reads each fixture once and keeps it in a static map for all the tests; an error while reading
// throws at the first use.
TsWorkbook& Book(const std::string& file) {
  static std::map<std::string, std::unique_ptr<TsWorkbook>> books;
  auto& book = books[file];
  if (!book) {
    book = std::make_unique<TsWorkbook>();
    book->ReadFromFile(kDir + file);
  }
  return *book;
}

// Reverses the table's escapes: \n, \r and \t become control characters, any other escaped
// character stands for itself, and a final lone backslash is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(XlsxFixtures, DisplayTextsOfEveryRendering) {
  std::ifstream table(kDir + "expected.tsv");
  ASSERT_TRUE(table) << "missing " << kDir << "expected.tsv (scripts/make-xlsx-fixtures.py)";
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    // Empty lines and lines starting with # are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitText(line, '\t');
    ASSERT_EQ(f.size(), 4u) << line;
    std::vector<std::string> files;
    // "base" in the first column stands for every rendering in kRenderings.
    if (f[0] == "base") files.assign(std::begin(kRenderings), std::end(kRenderings));
    else files.push_back(f[0]);
    for (const std::string& file : files) {
      TsWorksheet* sheet = Book(file).GetWorksheetByName(f[1]);
      ASSERT_NE(sheet, nullptr) << file << " " << f[1];
      uint32_t row, col;
      ASSERT_TRUE(ParseCellString(f[2], row, col));
      EXPECT_EQ(sheet->ReadAsTextAt(row, col), Unescape(f[3])) << file << " " << f[1] << "!" << f[2];
      ++rows;
    }
  }
  // More than 200 compared cells keep an empty or short table from passing.
  EXPECT_GT(rows, 200);
}

TEST(XlsxFixtures, SheetDetailsOfEveryRendering) {
  for (const char* file : kRenderings) {
    SCOPED_TRACE(file);
    TsWorkbook& book = Book(file);
    ASSERT_EQ(book.GetWorksheetCount(), 3);
    TsWorksheet* data = book.GetWorksheetByIndex(0);
    TsWorksheet* second = book.GetWorksheetByIndex(1);
    EXPECT_EQ(data->GetName(), "Data");
    // The third sheet must be marked hidden.
    EXPECT_TRUE(book.GetWorksheetByIndex(2)->Options & soHidden);
    // FindCell counts rows and columns from 0, so (1, 0) is A2.
    EXPECT_EQ(data->ReadHyperlink(data->FindCell(1, 0)).Target, "https://example.com/apple");
    EXPECT_EQ(second->ReadHyperlink(second->FindCell(0, 0)).Target, "https://example.com/second");
    EXPECT_EQ(data->ReadComment(data->FindCell(1, 1)).find("checked\r\nby hand"), 0u) << data->ReadComment(data->FindCell(1, 1));
    EXPECT_TRUE(data->IsMerged(data->FindCell(1, 8)));
    TsCellFormat fill = data->ReadCellFormat(data->FindCell(4, 0));
    EXPECT_EQ(fill.Background.Style, fsSolidFill);
    EXPECT_EQ(fill.Background.FgColor, 0x00FFFFu);  // yellow
    EXPECT_EQ(book.ActiveWorksheet, data);
    // Every message collected while reading counts as a failure.
    for (const std::string& message : book.ErrorMessages) ADD_FAILURE() << message;
  }
}

TEST(XlsxFixtures, EdgePackages) {
  TsWorkbook& charts = Book("chartsheet.xlsx");
  ASSERT_EQ(charts.GetWorksheetCount(), 3);
  // A chart sheet is read as a worksheet without cells, and a message names the chart part.
  EXPECT_EQ(charts.GetWorksheetByIndex(1)->Cells.Count(), 0u);
  bool named = false;
  for (const std::string& message : charts.ErrorMessages)
    named = named || message.find("\"xl/charts/chart1.xml\" holds a chart") != std::string::npos;
  EXPECT_TRUE(named);

  TsWorkbook& cells = Book("cells.xlsx");
  EXPECT_EQ(cells.GetWorksheetByIndex(2)->FindCell(0, 0)->ValueType, cvtDateTime);
  // A #SPILL! result is read as text.
  EXPECT_EQ(cells.GetWorksheetByIndex(2)->FindCell(0, 2)->ValueType, cvtText);  // #SPILL!

  TsWorkbook book;
  // Read by format the refusal is given unchanged; read by file name it is prefixed with the
  // quoted path.
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFileFormat(kDir + "doctype.xlsx", fidOOXML); }),
            "The XML part \"xl/worksheets/sheet1.xml\" declares a document type, which a package part must not.");
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(kDir + "doctype.xlsx"); }),
            "\"" + kDir +
                "doctype.xlsx\" is not a valid spreadsheet file: The XML part \"xl/worksheets/sheet1.xml\" declares a "
                "document type, which a package part must not.");
}

// Every cell of a fixture as openpyxl (data_only) reads it: sheet, cell, kind (n number,
// d date as days since 1899-12-30, b boolean, s text or error) and value, one per line.
const char* const kPeerScript = R"(
import datetime, sys, openpyxl
def esc(t): return t.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in wb.worksheets:
    if not hasattr(ws, 'iter_rows'): continue
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None or v == '': continue
            if isinstance(v, bool): k, t = 'b', str(int(v))
            elif isinstance(v, (int, float)): k, t = 'n', repr(float(v))
            elif isinstance(v, datetime.datetime): k, t = 'd', repr((v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400)
            elif isinstance(v, datetime.date): k, t = 'd', repr(float((v - datetime.date(1899, 12, 30)).days))
            elif isinstance(v, datetime.time): k, t = 'd', repr((v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400)
            elif isinstance(v, datetime.timedelta): k, t = 'd', repr(v.total_seconds() / 86400)
            else: k, t = 's', str(v)
            print('\t'.join([ws.title, c.coordinate, k, esc(t)]))
)";

// Matches esc in kPeerScript: backslash is doubled first, then tab, LF and CR become \t, \n and
// \r.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// openpyxl leaves "_xHHHH_" escapes in inline and formula-result strings as written; they are
// characters of the text in every kind of string.
std::string Decoded(std::string text) {
  DecodeXlsxEscapes(text);
  return text;
}

// Keys each cell with a value as "Sheet!A1" with its kind and its text; numbers and dates are
// written with six decimals, and cells of other value types are left out.
std::map<std::string, std::pair<std::string, std::string>> OurCells(TsWorkbook& book) {
  std::map<std::string, std::pair<std::string, std::string>> cells;
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (const TCell& cell : sheet->Cells.Items()) {
      std::string kind, value;
      switch (cell.ValueType) {
        case cvtNumber: kind = "n", value = std::to_string(cell.NumberValue); break;
        case cvtDateTime: kind = "d", value = std::to_string(cell.DateTimeValue); break;
        case cvtBoolean: kind = "b", value = cell.BoolValue ? "1" : "0"; break;
        case cvtText: kind = "s", value = Escape(cell.TextValue); break;
        // Errors are kind "s", as openpyxl gives them as strings.
        case cvtError: kind = "s", value = ErrorValueText(cell.ErrorValue); break;
        default: continue;
      }
      cells[sheet->GetName() + "!" + GetCellString(cell.Row, cell.Col)] = {kind, value};
    }
  }
  return cells;
}

TEST(XlsxFixtures, ValuesMatchOpenpyxl) {
  test::TempDir dir;
  test::WriteFile(dir.File("peer.py"), kPeerScript);
  std::vector<std::string> files(std::begin(kRenderings), std::end(kRenderings));
  files.push_back("chartsheet.xlsx");
  files.push_back("cells.xlsx");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // openpyxl refuses Strict packages, packages without relationships and an empty <fill/>:
    // those are held to what it reads from the base file.
    std::string peerFile = file == "strict.xlsx" || file == "norels.xlsx" || file == "emptyfill.xlsx" ? "base.xlsx" : file;
    // Stderr is merged into output, so a script failure is shown by the assertion.
    std::string output;
    ASSERT_EQ(test::RunCommand("/usr/bin/python3 " + dir.File("peer.py") + " " + kDir + peerFile + " 2>&1", &output),
              0)
        << output;
    auto ours = OurCells(Book(file));
    size_t peerCells = 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> f = SplitText(line, '\t');
      ASSERT_EQ(f.size(), 4u) << line;
      ++peerCells;
      // Every cell that openpyxl reports must exist in our read with the same kind.
      auto it = ours.find(f[0] + "!" + f[1]);
      ASSERT_NE(it, ours.end()) << line;
      EXPECT_EQ(it->second.first, f[2]) << line;
      // Numbers and dates agree within 1e-6, which also covers the six-decimal rounding of
      // std::to_string.
      if (f[2] == "n" || f[2] == "d") EXPECT_NEAR(std::stod(it->second.second), std::stod(f[3]), 1e-6) << line;
      else EXPECT_EQ(it->second.second, Escape(Decoded(Unescape(f[3])))) << line;
    }
    // Equal counts mean our read has no cells beyond those openpyxl reports.
    EXPECT_EQ(ours.size(), peerCells);
    EXPECT_GT(peerCells, 0u);
  }
}

}  // namespace
}  // namespace quarlen
