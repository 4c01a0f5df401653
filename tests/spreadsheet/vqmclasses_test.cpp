/*
 * Checks the sparse cell store and the keyed collections of vqmclasses. A random test compares
 * each enumerator's output with a sorted reference list, and Visit drains an enumerator and checks
 * that it stays finished. Further tests cover the cell corners at 0xFFFFFFFF, pointers that stay
 * valid as cells are added, cached column bounds that need UpdateCaches after a bound column is
 * deleted, adds that replace the item already at a key, parsers owned by TsFormulas, and
 * TsCellFormatList returning the index of an equal format.
 */
#include "spreadsheet/vqmclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {
namespace {

using Key = std::pair<uint32_t, uint32_t>;

// Collects the row and column of every step. Once MoveNext returns false, GetCurrent must be null
// and later MoveNext calls must stay false. The enumerator is taken by value, so the caller's copy
// is not moved on.
std::vector<Key> Visit(TsCellEnumerator e) {
  std::vector<Key> keys;
  while (e.MoveNext()) keys.emplace_back(e.GetCurrent()->Row, e.GetCurrent()->Col);
  EXPECT_EQ(e.GetCurrent(), nullptr);
  EXPECT_FALSE(e.MoveNext());
  return keys;
}

void AddAll(TsCells& cells, const std::vector<Key>& keys) {
  for (auto [r, c] : keys) cells.AddCell(r, c);
}

// 3000 draws in a 60 by 40 grid, with repeats skipped through FindCell, so the store holds
// distinct cells. Sorting the pairs gives row-major order, which is what the forward enumerator
// must give; the reverse one gives the exact opposite.
TEST(TsCells, RandomInsertionEnumeratesBlocksLikeASortedReference) {
  std::mt19937 random(7);
  std::vector<Key> all;
  TsCells cells;
  for (int i = 0; i < 3000; ++i) {
    Key k{random() % 60, random() % 40};
    if (cells.FindCell(k.first, k.second) != nullptr) continue;
    cells.AddCell(k.first, k.second);
    all.push_back(k);
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(cells.Count(), all.size());
  EXPECT_EQ(Visit(cells.GetEnumerator()), all);
  std::vector<Key> reversed(all.rbegin(), all.rend());
  EXPECT_EQ(Visit(cells.GetReverseEnumerator()), reversed);

  for (int trial = 0; trial < 200; ++trial) {
    // Bounds reach past the 60 by 40 grid and may come in either order, so blocks with no cells in
    // them are tried too.
    int64_t r1 = random() % 70, r2 = random() % 70, c1 = random() % 50, c2 = random() % 50;
    std::vector<Key> expected;
    for (const Key& k : all)
      if (k.first >= std::min(r1, r2) && k.first <= std::max(r1, r2) && k.second >= std::min(c1, c2) &&
          k.second <= std::max(c1, c2))
        expected.push_back(k);
    // Bounds given backwards enumerate the same block.
    EXPECT_EQ(Visit(cells.GetRangeEnumerator(r1, c1, r2, c2)), expected);
    // The constructor takes two corners and a reverse flag; swapped corners give the same block,
    // and true gives it backwards.
    EXPECT_EQ(Visit(TsCellEnumerator(&cells, r2, c2, r1, c1, false)), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Visit(TsCellEnumerator(&cells, r1, c1, r2, c2, true)), expected);
  }
}

TEST(TsCells, EnumeratorsOfThePartsCases) {
  TsCells three, block;
  // Insertion order does not matter: cells come out sorted by row, then column.
  AddAll(three, {{0, 5}, {1, 0}, {0, 1}});
  EXPECT_EQ(Visit(three.GetEnumerator()), (std::vector<Key>{{0, 1}, {0, 5}, {1, 0}}));
  EXPECT_EQ(Visit(three.GetReverseEnumerator()), (std::vector<Key>{{1, 0}, {0, 5}, {0, 1}}));

  AddAll(block, {{2, 0}, {2, 1}, {2, 5}, {3, 2}, {4, 1}});
  EXPECT_EQ(Visit(block.GetRangeEnumerator(2, 1, 3, 2)), (std::vector<Key>{{2, 1}, {3, 2}}));
  EXPECT_EQ(Visit(block.GetRangeEnumerator(3, 2, 2, 1)), (std::vector<Key>{{2, 1}, {3, 2}}));
  // A row enumerator covers the given row from the first column to the last, both included; a
  // missing row has no first or last cell.
  EXPECT_EQ(Visit(block.GetRowEnumerator(2, 1, 5)), (std::vector<Key>{{2, 1}, {2, 5}}));
  EXPECT_EQ(Visit(block.GetRowEnumeratorReverse(2)), (std::vector<Key>{{2, 5}, {2, 1}, {2, 0}}));
  EXPECT_EQ(block.GetFirstCellOfRow(2)->Col, 0u);
  EXPECT_EQ(block.GetLastCellOfRow(2)->Col, 5u);
  EXPECT_EQ(block.GetFirstCellOfRow(1), nullptr);
  EXPECT_EQ(block.GetLastCellOfRow(5), nullptr);

  TsCells empty;
  EXPECT_TRUE(Visit(empty.GetEnumerator()).empty());
  EXPECT_EQ(empty.FindCell(0, 0), nullptr);
  EXPECT_EQ(empty.GetFirstCell(), nullptr);
  // Range-for over an enumerator.
  int n = 0;
  // An enumerator also works in a range-for loop, here over a block that holds all five cells.
  for (TCell* cell : block.GetRangeEnumerator(0, 0, 9, 9)) n += cell != nullptr;
  EXPECT_EQ(n, 5);
}

TEST(TsCells, ExtremeIndexesAndStablePointers) {
  TsCells cells;
  // Pointers returned by AddCell stay valid and are found again after 1999 more adds, the corner
  // at 0xFFFFFFFF included.
  TCell* corner = cells.AddCell(0xFFFFFFFF, 0xFFFFFFFF);
  TCell* origin = cells.AddCell(0, 0);
  for (uint32_t r = 1; r < 2000; ++r) cells.AddCell(r, r % 7);
  EXPECT_EQ(cells.FindCell(0xFFFFFFFF, 0xFFFFFFFF), corner);
  EXPECT_EQ(cells.FindCell(0, 0), origin);
  EXPECT_EQ(cells.GetLastCell(), corner);
  EXPECT_EQ(Visit(TsCellEnumerator(&cells, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, false)).size(), 1u);
  EXPECT_EQ(Visit(TsCellEnumerator(&cells, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, true)).size(), 1u);
  // Deleting a cell that is not there changes nothing; after the origin goes, the first cell is
  // (1, 1).
  cells.Delete(0, 0);
  cells.Delete(0, 0);  // missing: nothing
  EXPECT_EQ(cells.FindCell(0, 0), nullptr);
  EXPECT_EQ(cells.GetFirstCell()->Row, 1u);
}

TEST(TsCells, ColumnBoundsFollowAddsAndDeletes) {
  struct Case {
    std::vector<Key> added, deleted;
    uint32_t first, last;
    // Whether ColumnBounds can answer from the bounds kept during adds and deletes, without going
    // over the cells.
    bool known;  // without a pass over the cells
  };
  const Case cases[] = {
      {{}, {}, 0xFFFFFFFF, 0, true},
      {{{0, 4}, {9, 2}, {3, 7}}, {}, 2, 7, true},
      {{{0, 4}, {9, 2}, {3, 7}}, {{0, 4}}, 2, 7, true},   // an inner column leaves both bounds
      {{{0, 4}, {9, 2}, {3, 7}}, {{9, 2}}, 4, 7, false},  // the first column goes
      {{{0, 4}, {9, 2}, {3, 7}}, {{3, 7}, {5, 5}}, 2, 4, false},
      {{{0, 4}, {9, 2}}, {{0, 4}, {9, 2}}, 0xFFFFFFFF, 0, true},  // emptied
  };
  // Deleting a cell in the first or last column makes ColumnBounds return false until UpdateCaches
  // recounts the bounds; an inner column, or a delete that empties the sheet, keeps them known. An
  // empty sheet has first 0xFFFFFFFF and last 0.
  for (const Case& c : cases) {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("S");
    for (auto [r, col] : c.added) sheet->AddCell(r, col);
    for (auto [r, col] : c.deleted) sheet->Cells.Delete(r, col);
    uint32_t first, last;
    EXPECT_EQ(sheet->Cells.ColumnBounds(first, last), c.known) << c.added.size() << c.deleted.size();
    sheet->UpdateCaches();
    EXPECT_EQ(sheet->GetFirstColIndex(), c.first);
    EXPECT_EQ(sheet->GetLastColIndex(), c.last);
    EXPECT_TRUE(sheet->Cells.ColumnBounds(first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(c.first, c.last));
  }
}

TEST(TsCollections, AddingOnAnExistingKeyChangesThatItem) {
  TsComments comments;
  comments.AddComment(1, 2, "a");
  // A second add at the same key replaces that item's fields, even with an empty tooltip, instead
  // of adding another item.
  comments.AddComment(1, 2, "b");
  EXPECT_EQ(comments.Count(), 1u);
  EXPECT_EQ(comments.Find(1, 2)->Text, "b");

  TsHyperlinks links;
  links.AddHyperlink(0, 0, "x", "tip");
  links.AddHyperlink(0, 0, "y", "");
  EXPECT_EQ(links.Count(), 1u);
  EXPECT_EQ(links.Find(0, 0)->Target, "y");
  EXPECT_EQ(links.Find(0, 0)->Tooltip, "");

  TsMergedCells merged;
  // A merged range is keyed by its top-left cell, so the second add replaces 1,1,2,2 with 1,1,5,3.
  // FindRangeWithCell includes both corners, so (4, 3) lies in that range.
  merged.AddRange(1, 1, 2, 2);
  merged.AddRange(1, 1, 5, 3);
  merged.AddRange(0, 4, 0, 6);
  EXPECT_EQ(merged.Count(), 2u);
  EXPECT_EQ(merged.FindRangeWithCell(4, 3), merged.Find(1, 1));
  EXPECT_EQ(merged.FindRangeWithCell(0, 5), merged.Find(0, 4));
  EXPECT_EQ(merged.FindRangeWithCell(6, 1), nullptr);
  EXPECT_EQ(merged.FindRangeWithCell(0, 3), nullptr);
}

// TsFormulas owns each parser: replacing the formula at a cell destroys the old parser but keeps
// the same TsFormula, with CalcState back at 0. DeleteFormula frees the parser of the cell's
// formula and ignores null, and the destructor frees the rest. The counter is static so the local
// struct can reach it.
TEST(TsFormulas, ParsersAreFreedWhenReplacedDeletedOrCleared) {
  static int alive = 0;
  struct CountingParser : TsFormulaParser {
    CountingParser() { ++alive; }
    ~CountingParser() override { --alive; }
  };
  {
    TsFormulas formulas;
    TsFormula* f = formulas.AddFormula(0, 0, "A1+1", std::make_unique<CountingParser>());
    f->CalcState = 2;
    formulas.AddFormula(0, 0, "A1+2", std::make_unique<CountingParser>());
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(formulas.Count(), 1u);
    EXPECT_EQ(f->Text, "A1+2");
    EXPECT_EQ(f->CalcState, 0);
    formulas.AddFormula(3, 1, "B1", std::make_unique<CountingParser>());
    TCell cell(0, 0);
    EXPECT_EQ(formulas.FindFormulaOfCell(&cell), f);
    formulas.DeleteFormula(&cell);
    formulas.DeleteFormula(nullptr);
    EXPECT_EQ(alive, 1);
    formulas.AddFormula(4, 4, "C1", std::make_unique<CountingParser>());
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
}

TEST(TsCellFormatList, EqualFormatsAreStoredOnce) {
  // With false, Add returns the index of an equal format that is already in the list. Fields
  // without their flag in UsedFormattingFields are ignored, but protection and the number format
  // text count.
  TsCellFormatList list(false);
  TsCellFormat base;
  InitFormatRecord(base);
  ASSERT_EQ(list.Add(base), 0);

  TsCellFormat named = base;
  named.Name = "Style 1";
  named.ID = 17;
  TsCellFormat alignedButUnflagged = base;
  alignedButUnflagged.HorAlignment = haCenter;
  TsCellFormat borderColour = base;
  borderColour.BorderStyles[cbSouth].Color = scRed;
  TsCellFormat bold = base;
  bold.UsedFormattingFields = uffFont;
  bold.FontIndex = 2;
  TsCellFormat unlocked = base;
  unlocked.Protection = 0;

  EXPECT_EQ(list.Add(named), 0);  // name and ID never count
  EXPECT_EQ(list.Add(alignedButUnflagged), 0);
  EXPECT_EQ(list.Add(borderColour), 1);  // border styles count without uffBorder
  EXPECT_EQ(list.Add(bold), 2);
  EXPECT_EQ(list.Add(bold), 2);
  EXPECT_EQ(list.Add(unlocked), 3);
  EXPECT_EQ(list.Count(), 4);

  TsCellFormat numbered = base;
  numbered.UsedFormattingFields = uffNumberFormat;
  numbered.NumberFormatIndex = 0;
  numbered.NumberFormatStr = "0.00";
  EXPECT_EQ(list.Add(numbered), 4);
  numbered.NumberFormatStr = "0.000";
  EXPECT_EQ(list.Add(numbered), 5);

  list.GetItem(3)->ID = 99;
  // FindIndexOfID gives -1 when no format has that ID.
  EXPECT_EQ(list.FindIndexOfID(99), 3);
  EXPECT_EQ(list.FindIndexOfID(1234), -1);

  // With true, every Add appends, even an equal format.
  TsCellFormatList duplicates(true);
  EXPECT_EQ(duplicates.Add(base), 0);
  EXPECT_EQ(duplicates.Add(base), 1);
}

}  // namespace
}  // namespace quarlen
