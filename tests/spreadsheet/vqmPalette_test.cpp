/*
 * Tests TsPalette, starting from 64 default entries made of the built-in colours followed by the
 * Excel colours. The default table is compared entry by entry with the list openpyxl prints
 * through python3, after SwapRedBlue brings each RGB value into the palette's byte order. Further
 * tests cover lookups, unique adds, nearest-colour search, trimming and editing, and collecting
 * the colours a workbook's formats, fonts, borders and tabs use.
 */
#include "spreadsheet/vqmPalette.h"

#include <gtest/gtest.h>

#include <sstream>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmUtils.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

TsPalette DefaultPalette() {
  TsPalette palette;
  palette.AddBuiltinColors(false);
  palette.AddExcelColors();
  return palette;
}

// The 64 default indexed colours against openpyxl's table of them (ECMA-376 Part 1 18.8.27).
TEST(TsPalette, DefaultColoursMatchTheStandardTable) {
  TsPalette palette = DefaultPalette();
  ASSERT_EQ(palette.Count(), 64);
  // Indices outside 0..63, above or below, return scNotDefined instead of raising.
  EXPECT_EQ(palette.GetColor(10), 0x000000FFu);
  EXPECT_EQ(palette.GetColor(64), scNotDefined);
  EXPECT_EQ(palette.GetColor(-1), scNotDefined);
  std::string output;
  int status = test::RunCommand(
      "/usr/bin/python3 -c 'from openpyxl.styles.colors import COLOR_INDEX\n"
      "print(\"\\n\".join(COLOR_INDEX[:64]))'",
      &output);
  ASSERT_EQ(status, 0) << "python3-openpyxl is needed (scripts/install-deps): " << output;
  std::istringstream lines(output);
  std::string argb;
  int index = 0;
  while (std::getline(lines, argb)) {
    ASSERT_EQ(argb.size(), 8u);
    // Each line is eight hex digits with alpha first; substr(2) drops the alpha pair before
    // parsing, and the swap lets the value be compared with the stored entry.
    TsColor rgb = static_cast<TsColor>(std::stoul(argb.substr(2), nullptr, 16));
    EXPECT_EQ(palette.GetColor(index), SwapRedBlue(rgb)) << index;
    ++index;
  }
  EXPECT_EQ(index, 64);
}

TEST(TsPalette, LookupsAndEdits) {
  TsPalette palette = DefaultPalette();
  EXPECT_EQ(palette.AddUniqueColor(scRed), 2);
  // Passed as RGB the value is swapped first, so it matches the same entry at index 2 and nothing
  // is added, as the unchanged count shows.
  EXPECT_EQ(palette.AddUniqueColor(0xFF0000, true), 2);  // given as RGB
  EXPECT_EQ(palette.Count(), 64);
  // The search starts at index 3, so the match at 2 is skipped and the next one, at 10, is
  // returned.
  EXPECT_EQ(palette.FindColor(scRed, -1, 3), 10);
  EXPECT_EQ(palette.FindColor(0x123456), -1);
  EXPECT_EQ(palette.FindClosestColorIndex(0xFEFEFE), 1);  // white; the first of equals wins
  // 0x0000F0 lies nearest the entry at index 2, the one scRed matched above.
  EXPECT_EQ(palette.FindClosestColorIndex(0x0000F0), 2);
  // Trimming to more entries than exist changes nothing; Trim(8) keeps the first eight.
  palette.Trim(100);
  EXPECT_EQ(palette.Count(), 64);
  palette.Trim(8);
  EXPECT_EQ(palette.Count(), 8);
  palette.SetColor(7, 0x111111);
  palette.SetColor(8, 0x222222);  // outside: nothing
  EXPECT_EQ(palette.GetColor(7), 0x111111u);
  // With the flag set the values are read as RGB and swapped, so 0x010203 is stored as 0x030201 at
  // index 0.
  palette.UseColors({0x010203, 0x040506}, true);
  EXPECT_EQ(palette.GetColor(0), 0x030201u);

  TsPalette empty;
  EXPECT_EQ(empty.FindClosestColorIndex(0x101010), -1);
  EXPECT_EQ(empty.FindClosestColorIndex(0x101010, 4), 0);  // missing entries read as black
  EXPECT_EQ(empty.FindColor(scNotDefined, 4), 0);
  TsPalette all;
  all.AddBuiltinColors(true);
  EXPECT_EQ(all.Count(), 16);
}

TEST(TsPalette, CollectsTheColoursAWorkbookUses) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  TsCellFormat format;
  InitFormatRecord(format);
  format.UsedFormattingFields = uffBackground | uffFont | uffBorder;
  format.Background = {fsSolidFill, 0x00AA00, 0x0000AA};
  format.FontIndex = book.AddFont("Arial", 10, 0, 0x333333);
  format.Border = BorderBit(cbSouth) | BorderBit(cbNorth);
  format.BorderStyles[cbNorth].Color = 0x444444;
  format.BorderStyles[cbSouth].Color = 0x555555;
  format.BorderStyles[cbWest].Color = 0x666666;  // not drawn
  sheet->WriteNumberAt(0, 0, 1)->FormatIndex = book.AddCellFormat(format);
  sheet->WriteNumberAt(1, 0, 2)->FormatIndex = book.AddCellFormat(format);
  sheet->SetTabColor(0x777777);
  TsPalette palette;
  palette.CollectFromWorkbook(book);
  // The expected list is in ascending order with each colour once, though two cells share the
  // format; the undrawn west border's colour is absent and the tab colour is present.
  std::vector<TsColor> expected = {0x0000AA, 0x00AA00, 0x333333, 0x444444, 0x555555, 0x777777};
  ASSERT_EQ(palette.Count(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(palette.GetColor(static_cast<int>(i)), expected[i]) << i;
}

}  // namespace
}  // namespace quarlen
