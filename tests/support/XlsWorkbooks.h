// The Excel 97-2003 workbooks that the real quarlencmd writes from CSV sources for the end-to-end
// tests and the peer checks, and xlrd's reading of a workbook (any warning of xlrd fails it).
#pragma once

#include <string>
#include <vector>

namespace quarlen::test {

struct CmdRun {
  int Status = -1;
  std::string Output;  // stdout and stderr
  std::string Log;     // the run log
};

// quarlencmd in `folder` (also HOME) on a FileToFile session of the given keys.
CmdRun RunSession(const std::string& folder, const std::string& keys);
// The keys of a session from a CSV file (UTF-8, comma, double quote, header line) to an Excel
// target, followed by `more`.
std::string CsvToExcel(const std::string& source, const std::string& target, const std::string& more);

// The texts of values.xls, in the order of its rows: "abc", a 300-character text twice,
// 10,000 ASCII and 9,000 accented characters, 40,000 characters, an emoji, CR LF inside.
const std::vector<std::string>& XlsSetTexts();
// The numbers of values.xls as typed in the CSV.
const std::vector<std::string>& XlsSetNumbers();
// Records and columns of big.xls; the value of record r (from 0), column c, as typed.
constexpr int kBigRecords = 70000;
constexpr int kBigColumns = 16;
std::string BigValue(int record, int column);

struct XlsSetBook {
  std::string Name;  // file name inside the folder
  CmdRun Run;
};
// Writes the set into `folder`: limit.xls (5 records, limit 3: Orders, Orders_2, Orders_3),
// values.xls (sheet Values: column n of XlsSetNumbers, column t of XlsSetTexts), big.xls (sheets
// Data and Data_2) and append.xls (tests/data/biff/lo-append.xls with two records appended to
// Orders: 4,Di,7 and 5,Ed,0.5).
std::vector<XlsSetBook> WriteXlsSet(const std::string& folder);

// xlrd's view of a workbook (`formatting_info=True`): per sheet a line "sheet<TAB>name", then a
// line per non-empty cell "row<TAB>col<TAB>kind<TAB>value" (n number as Python's repr, s text,
// b boolean, e error code), then "name<TAB>name<TAB>sheet<TAB>coordinates" per defined name.
// Backslash, tab, CR and LF in texts are escaped as `DumpEscape` (BiffDump.h) escapes them.
// "XLRD: ..." when xlrd fails or warns.
std::string XlrdDump(const std::string& file);

}  // namespace quarlen::test
