// The temporary file of cells: every cell comes back as written, from the start or from a mark,
// whatever its place, value or length.
#include "spreadsheet/UCellSpill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarlen {
namespace {

struct Cell {
  uint32_t sheet, row, col;
  bool number;
  double value;
  std::string text;
};

std::string Describe(const TCellSpill& s) {
  return std::to_string(s.Sheet) + "/" + std::to_string(s.Row) + "/" + std::to_string(s.Col) + " " +
         (s.IsNumber ? "#" + std::to_string(s.Number) : s.Text.size() > 40 ? "long:" + std::to_string(s.Text.size()) : s.Text);
}

std::string Describe(const Cell& c) {
  return std::to_string(c.sheet) + "/" + std::to_string(c.row) + "/" + std::to_string(c.col) + " " +
         (c.number ? "#" + std::to_string(c.value) : c.text.size() > 40 ? "long:" + std::to_string(c.text.size()) : c.text);
}

TEST(CellSpill, CellsComeBackAsWritten) {
  const std::vector<Cell> cells = {
      {0, 0, 0, false, 0, "a"},         {0, 0, 1, false, 0, ""},  // the next column
      {0, 0, 5, true, -0.0, ""},        {0, 1, 0, true, 1.5, ""},  // a gap, a new row
      {0, 1048575, 16383, false, 0, "last"},                       // the sheet's last cell
      {2, 0, 0, true, std::numeric_limits<double>::max(), ""},     // another sheet
      {2, 0, 1, false, 0, std::string(300 * 1024, 'x')},           // longer than the buffer
      {2, 0, 2, false, 0, std::string("\xC3\xA9\n\0z", 5)},           // any bytes
      {1, 7, 3, false, 0, "back to an earlier sheet"},
  };
  TCellSpill spill("test cells");
  int64_t mark = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == 5) mark = spill.Mark();
    const Cell& c = cells[i];
    if (c.number) spill.AddNumber(c.sheet, c.row, c.col, c.value);
    else spill.AddText(c.sheet, c.row, c.col, c.text);
  }
  for (size_t from : {size_t{0}, size_t{5}, size_t{0}}) {
    spill.Rewind(from == 0 ? 0 : mark);
    for (size_t i = from; i < cells.size(); ++i) {
      ASSERT_TRUE(spill.Next()) << i;
      EXPECT_EQ(Describe(spill), Describe(cells[i]));
      if (cells[i].number) EXPECT_EQ(std::signbit(spill.Number), std::signbit(cells[i].value));
      else EXPECT_EQ(spill.Text, cells[i].text);
    }
    EXPECT_FALSE(spill.Next());
  }
}

}  // namespace
}  // namespace quarlen
