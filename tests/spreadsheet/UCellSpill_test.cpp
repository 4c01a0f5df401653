// The temporary file of cells: every cell comes back as written, from the start or from a mark,
// whatever its place, value or length.
#include "spreadsheet/UCellSpill.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <limits>

#include "support/TestSupport.h"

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
         (s.IsNumber ? "#" + std::to_string(s.Number) : s.Text.size() > 40 ? "long:" + std::to_string(s.Text.size()) : std::string(s.Text));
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
  // Held in memory, moved to the file before the first cell, in the middle of the cells (and
  // of the mark's cell), or with a bound that only the long text passes.
  const struct {
    size_t bound;
    bool inFile;
  } bounds[] = {{TCellSpill::kMemoryBound, false}, {0, true}, {1, true}, {20, true}, {200 * 1024, true}};
  for (const auto& b : bounds) {
    SCOPED_TRACE("memory bound " + std::to_string(b.bound));
    TCellSpill spill("test cells", b.bound);
    int64_t mark = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i == 5) mark = spill.Mark();
      const Cell& c = cells[i];
      if (c.number) spill.AddNumber(c.sheet, c.row, c.col, c.value);
      else spill.AddText(c.sheet, c.row, c.col, c.text);
    }
    EXPECT_EQ(spill.InFile(), b.inFile);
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
}

// Many cells past the memory bound: all come back in order, from the start and from marks on
// either side of the move to the file.
TEST(CellSpill, CellsPastTheMemoryBoundComeBackInOrder) {
  TCellSpill spill("test cells", 4096);
  std::vector<int64_t> marks;
  for (uint32_t r = 0; r < 20000; ++r) {
    if (r % 5000 == 0) marks.push_back(spill.Mark());
    spill.AddNumber(0, r, 0, r);
    spill.AddText(0, r, 1, "row " + std::to_string(r));
  }
  EXPECT_TRUE(spill.InFile());
  for (size_t m : {size_t{0}, size_t{2}, size_t{1}}) {
    spill.Rewind(marks[m]);
    for (uint32_t r = static_cast<uint32_t>(m) * 5000; r < 20000; ++r) {
      ASSERT_TRUE(spill.Next());
      ASSERT_EQ(spill.Row, r);
      ASSERT_EQ(spill.Number, r);
      ASSERT_TRUE(spill.Next());
      ASSERT_EQ(spill.Text, "row " + std::to_string(r));
    }
    EXPECT_FALSE(spill.Next());
  }
}

// A full disk (here a file size limit) ends the writing with a message, and the file, which
// lost cells, is never read as if whole.
TEST(CellSpill, AFailedWriteBreaksTheFile) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  TCellSpill spill("test cells", 64 * 1024);
  rlimit small = old;
  small.rlim_cur = 512 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string text(1000, 'x');
  const std::string error = test::ErrorOf([&] {
    for (uint32_t r = 0; r < 10000; ++r) spill.AddText(0, r, 0, text);
  });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, "Cannot write the temporary file of test cells (disk full?).");
  EXPECT_EQ(test::ErrorOf([&] { spill.AddText(1, 0, 0, "more"); }), error);
  EXPECT_EQ(test::ErrorOf([&] { spill.Rewind(); }), "Cannot read back the temporary file of test cells.");
}

}  // namespace
}  // namespace quarlen
