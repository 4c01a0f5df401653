// A workbook written out in the form of tests/spreadsheet/biff/xlrd_dump.py, so that what our
// BIFF readers read compares line by line with what xlrd reads from the same file.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen::test {

// A double as Python's repr writes it.
inline std::string PyRepr(double v) {
  // With a format but no precision, to_chars gives the shortest text that reads back to the same
  // double, e.g. 1234.5 as "1.2345e+03"; the digits and exponent are then laid out again.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  int exponent = std::stoi(sci.substr(e + 1));
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  // Dropping the point leaves the significant digits alone: "1.2345" becomes "12345", with
  // exponent 3 giving their place.
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string out;
  // Exponents from -4 to 15 are written positionally, as Python's repr does; the rest keep the
  // scientific form.
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      // 0.00123 has digits "123" and exponent -3, so two zeros follow the point: "0.00123".
      out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      // When every digit lies before the point the number is whole: 1200 has digits "12" and
      // exponent 3, giving "1200.0".
      out = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
      // 1234.5 splits its digits "12345" after exponent + 1 = 4 of them: "1234.5".
      out = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[8];
    // The exponent takes a sign and at least two digits: 1.5e-7 becomes "1.5e-07", 1e20 "1e+20".
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    out += exp;
  }
  return (negative ? "-" : "") + out;
}

// Escaping tab, CR, LF and backslash keeps each value on one tab-separated line.
inline std::string DumpEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

// One "sheet" line per sheet, then its cells in stored order, sorted merges, links and notes;
// empty cells write no line.
inline std::string DumpWorkbook(const TsWorkbook& wb) {
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\n"; };
  for (int i = 0; i < wb.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = wb.GetWorksheetByIndex(i);
    line("sheet\t" + DumpEscape(sheet->GetName()));
    for (const TCell& c : sheet->Cells.Items()) {
      std::string rc = std::to_string(c.Row) + "\t" + std::to_string(c.Col) + "\t";
      switch (c.ValueType) {
        case cvtText: {
          // A number under the text format reads as its text; xlrd gives the number.
          const TsCellFormat* f = wb.GetPointerToCellFormat(c.FormatIndex);
          double v;
          if (f->NumberFormat == nfText && TryStrToFloat(c.TextValue, v, wb.FormatSettings)) line(rc + "n\t" + PyRepr(v));
          else line(rc + "s\t" + DumpEscape(c.TextValue));
          break;
        }
        case cvtNumber: line(rc + "n\t" + PyRepr(c.NumberValue)); break;
        case cvtDateTime: line(rc + "d\t" + PyRepr(c.DateTimeValue)); break;
        case cvtBoolean: line(rc + "b\t" + (c.BoolValue ? "TRUE" : "FALSE")); break;
        case cvtError: line(rc + "e\t" + ErrorValueText(c.ErrorValue)); break;
        default: break;
      }
    }
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> merges;
    for (const TsCellRange& r : sheet->MergedCells.Items()) merges.emplace_back(r.Row1, r.Row2, r.Col1, r.Col2);
    // Sorted by first row, last row, first column and last column, so the stored order of the
    // merges does not matter.
    std::sort(merges.begin(), merges.end());
    for (auto [r1, r2, c1, c2] : merges)
      line("merge\t" + std::to_string(r1) + "\t" + std::to_string(c1) + "\t" + std::to_string(r2) + "\t" + std::to_string(c2));
    for (const TsHyperlink& h : sheet->Hyperlinks.Items())
      line("link\t" + std::to_string(h.Row) + "\t" + std::to_string(h.Col) + "\t" + DumpEscape(h.Target));
    // BIFF2 and BIFF5 notes break their lines with CR LF by design; xlrd keeps the file's.
    for (const TsComment& n : sheet->Comments.Items()) {
      std::string text = n.Text;
      // Erasing the CR of each CR LF leaves "a\r\nb" as "a\nb", which DumpEscape writes as
      // "a\\nb".
      for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      line("note\t" + std::to_string(n.Row) + "\t" + std::to_string(n.Col) + "\t" + DumpEscape(text));
    }
  }
  return out;
}

}  // namespace quarlen::test
