// Judges a written .xlsx/.xlsm package: an in-repo lint of the package structure, and the
// workbook as openpyxl (/usr/bin/python3) reads it.
#pragma once

#include <string>
#include <vector>

namespace quarlen::test {

// Problems of the package, one text each; empty when it passes. Checks: the archive opens;
// every part is well-formed XML of valid UTF-8 without characters XML 1.0 forbids; a content
// type for every entry and no Override without its part; relationship ids unique and internal
// targets present; the child order of workbook, worksheet, sheetPr, headerFooter, styleSheet,
// font and run properties; style, font, fill, border and number-format ids in range; shared
// string indexes in range and the sst counts right; numbers finite, with "."; cell and row
// references ascending.
std::vector<std::string> LintXlsx(const std::string& path);

// The workbook as openpyxl loads it, one record per fact:
//   {"sheet", name, state}, {"active", index}, {"cell", sheet, ref, data_type, value, number_format},
//   {"merge", sheet, range}, {"comment", sheet, ref, text}, {"link", sheet, ref, target, location}.
// Numbers come as Python's repr (shortest round trip, "3" for an integral value), booleans as
// True/False, dates as ISO text. Error is "" when openpyxl loaded the file.
struct XlsxPeer {
  std::string Error;
  std::string Warnings;  // what Python printed besides the facts, such as openpyxl's warnings
  std::vector<std::vector<std::string>> Facts;
  // The first fact of this kind whose next fields match the keys; empty when none.
  std::vector<std::string> Find(const std::vector<std::string>& keys) const;
  size_t Count(const std::string& kind) const;
};
XlsxPeer ReadXlsxPeer(const std::string& path);

}  // namespace quarlen::test
