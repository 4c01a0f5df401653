// Judges a written .xlsx/.xlsm package: the package lint (XlsxLint.h), and the workbook as
// openpyxl (/usr/bin/python3) reads it.
#pragma once

#include <string>
#include <vector>

#include "support/XlsxLint.h"

namespace quarlen::test {

// The workbook as openpyxl loads it, one record per fact:
//   {"sheet", name, state}, {"active", index}, {"cell", sheet, ref, data_type, value, number_format},
//   {"merge", sheet, range}, {"comment", sheet, ref, text}, {"link", sheet, ref, target, location},
//   {"image", sheet, from, to, format, size}: from and to as "col,colOff,row,rowOff" (0-based,
//   offsets in EMU), the format as Pillow names it ("png", "jpeg"), the size as "WxH" pixels.
// Numbers come as Python's repr (shortest round trip, "3" for an integral value), booleans as
// True/False, dates as ISO text. Error is "" when openpyxl loaded the file.
struct XlsxPeer {
  std::string Error;
  std::string Warnings;  // what Python printed besides the facts, such as openpyxl's warnings
  std::vector<std::vector<std::string>> Facts;
  // The first fact of this kind whose next fields match the keys; empty when none.
  std::vector<std::string> Find(const std::vector<std::string>& keys) const;
  // Every such fact, in the order openpyxl gave them.
  std::vector<std::vector<std::string>> FindAll(const std::vector<std::string>& keys) const;
  size_t Count(const std::string& kind) const;
};
XlsxPeer ReadXlsxPeer(const std::string& path);

}  // namespace quarlen::test
