#include "spreadsheet/vqmNodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmclasses.h"

namespace quarlen {
namespace {

// Enough 104-byte nodes to pass the small blocks, several big ones and the one kept ready.
constexpr size_t kManyNodes = 200000;

TEST(TsNodePool, NodesNeverOverlapAndFreedOnesAreReused) {
  const size_t bigBefore = BigBlockBytes();
  {
    TsNodePool pool;
    std::vector<char*> nodes;
    for (size_t i = 0; i < kManyNodes; ++i) {
      char* node = static_cast<char*>(pool.Allocate(104));
      std::memset(node, static_cast<int>(i % 251), 104);
      nodes.push_back(node);
    }
    EXPECT_GT(BigBlockBytes(), bigBefore);
    for (size_t i = 0; i < kManyNodes; i += 997)
      for (size_t b = 0; b < 104; ++b) ASSERT_EQ(static_cast<unsigned char>(nodes[i][b]), i % 251) << i;
    std::vector<char*> sorted = nodes;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], 104);

    // Given-back nodes come back before any new memory is taken.
    const size_t blocks = pool.BlockBytes();
    std::set<char*> freed;
    for (size_t i = 0; i < kManyNodes; i += 3) {
      pool.Deallocate(nodes[i], 104);
      freed.insert(nodes[i]);
    }
    for (size_t i = 0; i < freed.size(); ++i) EXPECT_EQ(freed.count(static_cast<char*>(pool.Allocate(104))), 1u);
    EXPECT_EQ(pool.BlockBytes(), blocks);

    // Another size does not come from the pool's blocks and goes back where it came from.
    void* other = pool.Allocate(40);
    std::memset(other, 1, 40);
    pool.Deallocate(other, 40);

    pool.ReleaseSpare();
    EXPECT_LE(pool.BlockBytes(), blocks);
    pool.Release();
    EXPECT_EQ(pool.BlockBytes(), 0u);
    EXPECT_EQ(BigBlockBytes(), bigBefore);
    // The pool starts again after a release.
    std::memset(pool.Allocate(104), 0, 104);
  }
  EXPECT_EQ(BigBlockBytes(), bigBefore);
}

TEST(TsBigBlocks, BuffersAndVectorsSmallAndLarge) {
  const size_t bigBefore = BigBlockBytes();
  for (size_t size : {size_t{1}, size_t{4096}, kBigBlockSize - 1, kBigBlockSize, 3 * kBigBlockSize + 5}) {
    TsByteBuffer buffer(size, true);
    ASSERT_EQ(buffer.Size(), size);
    std::memset(buffer.Data(), 0x5A, size);
    EXPECT_EQ(buffer.Data()[size - 1], 0x5A);
    TsByteBuffer moved = std::move(buffer);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(moved.Data()[0], 0x5A);
    EXPECT_EQ(BigBlockBytes() > bigBefore, size >= kBigBlockSize) << size;
  }
  EXPECT_EQ(BigBlockBytes(), bigBefore);

  // Growing past the big-block size moves the strings into big blocks and back out on clear.
  TsBigVector<std::string> texts;
  for (int i = 0; i < 150000; ++i) texts.push_back("text number " + std::to_string(i) + (i % 7 == 0 ? std::string(40, 'x') : ""));
  EXPECT_GT(BigBlockBytes(), bigBefore);
  EXPECT_EQ(texts[149999], "text number 149999");
  EXPECT_EQ(texts[7], "text number 7" + std::string(40, 'x'));
  texts.clear();
  texts.shrink_to_fit();
  EXPECT_EQ(BigBlockBytes(), bigBefore);
}

// A large sheet filled, thinned out and filled again keeps every cell where a sorted
// reference has it, and gives its memory back when cleared or removed.
TEST(TsCells, LargeSheetsKeepOrderThroughDeletesAndFreeTheirBlocks) {
  const size_t bigBefore = BigBlockBytes();
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Big");
  TsWorksheet* other = book.AddWorksheet("Other");
  std::set<std::pair<uint32_t, uint32_t>> reference;
  for (uint32_t r = 0; r < 8000; ++r)
    for (uint32_t c = 0; c < 10; ++c) {
      TCell* cell = sheet->AddCell(r, c);
      sheet->WriteTextAt(r, c, c % 2 ? "a text longer than fifteen bytes " + std::to_string(r) : "short");
      ASSERT_EQ(cell, sheet->FindCell(r, c));
      reference.insert({r, c});
      other->WriteNumberAt(r, c, r + c);
    }
  std::mt19937 random(11);
  for (int i = 0; i < 30000; ++i) {
    uint32_t r = random() % 8000, c = random() % 12;
    if (i % 2 == 0) {
      sheet->Cells.Delete(r, c);
      reference.erase({r, c});
    } else if (sheet->FindCell(r, c) == nullptr) {
      sheet->WriteNumberAt(r, c, i);
      reference.insert({r, c});
    }
  }
  ASSERT_EQ(sheet->Cells.Count(), reference.size());
  auto expected = reference.begin();
  for (const TCell& cell : sheet->Cells.Items()) {
    ASSERT_EQ(std::make_pair(cell.Row, cell.Col), *expected);
    ++expected;
  }
  EXPECT_GT(BigBlockBytes(), bigBefore);
  sheet->UpdateCaches();
  uint32_t firstCol = 0xFFFFFFFF, lastCol = 0;
  for (const auto& [r, c] : reference) firstCol = std::min(firstCol, c), lastCol = std::max(lastCol, c);
  EXPECT_EQ(sheet->GetFirstColIndex(), firstCol);
  EXPECT_EQ(sheet->GetLastColIndex(), lastCol);

  sheet->Cells.Clear();
  EXPECT_EQ(sheet->Cells.Count(), 0u);
  sheet->WriteTextAt(3, 4, "after the clear");
  EXPECT_EQ(sheet->ReadAsTextAt(3, 4), "after the clear");
  book.RemoveWorksheet(other);
  EXPECT_EQ(BigBlockBytes(), bigBefore);
}

}  // namespace
}  // namespace quarlen
