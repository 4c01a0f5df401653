/*
 * Renders a worksheet's default row height and every row record as one line of text. Heights are
 * converted from the workbook's units to points with two decimals, and the row's flags are
 * appended by name, so that two reads of one file can be compared as plain strings.
 */
#include "support/SheetRows.h"

#include <cstdio>

namespace quarlen::test {

std::string RowsText(const TsWorksheet& sheet) {
  auto points = [&](float height) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", sheet.Workbook->ConvertUnits(height, sheet.Workbook->Units, suPoints));
    return std::string(text);
  };
  std::string text = "default " + points(sheet.DefaultRowHeight);
  for (const auto& [row, rec] : sheet.Rows) {
    // Row keys start at 0 and are shown from 1; widening to uint64_t before adding one keeps the
    // largest key from wrapping to 0.
    text += "; " + std::to_string(uint64_t{row} + 1) + " " + points(rec.Height);
    text += rec.HeightType == rhtCustom ? " custom" : rec.HeightType == rhtAuto ? " auto" : "";
    if (rec.FormatIndex != 0) text += " format " + std::to_string(rec.FormatIndex);
    if (rec.Options & croHidden) text += " hidden";
    if (rec.Options & croPageBreak) text += " break";
  }
  return text;
}

}  // namespace quarlen::test
