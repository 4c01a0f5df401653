// An in-repo lint of Office Open XML spreadsheet packages, for the tests and fuzz targets.
#pragma once

#include <string>
#include <vector>

namespace quarlen::test {

// Problems of the package, one text each; empty when it passes. Checks: the archive opens;
// every XML part (.xml, .rels, .vml) is well-formed XML of valid UTF-8 without characters XML
// 1.0 forbids, and every other part is media with its image signature; a content type for every
// entry, an Override for every .xml part and no Override without its part; relationship ids
// unique and internal targets present; the child order of workbook, worksheet, sheetPr,
// headerFooter, styleSheet, font and run properties; style, font, fill, border and
// number-format ids in range; shared string indexes in range and the sst counts right; numbers
// finite, with "."; cell and row references ascending; drawings: unique shape ids, anchors
// that end at or after they start, and every image and link id a relationship of the drawing
// (a media part for images); header/footer VML drawings: every image id a relationship to media.
std::vector<std::string> LintXlsx(const std::string& path);
std::vector<std::string> LintXlsxData(const std::string& bytes);

}  // namespace quarlen::test
