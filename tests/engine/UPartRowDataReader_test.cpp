#include "engine/UPartRowDataReader.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/FakeReader.h"

namespace quarlen {
namespace {

using test::TFakeReader;

// A one-column source whose values are the 1-based row numbers.
TFakeReader::TRows Numbered(int count) {
  TFakeReader::TRows rows;
  for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i)});
  return rows;
}

// What the engine does with a reader: open, take the total, position when there are records,
// then read while HasNext and (for an exact total) while fewer than the total were read.
std::vector<std::string> RunLikeEngine(TDataReader& reader) {
  reader.Open();
  int total = reader.GetRecordCount();
  bool exact = !reader.IsRecordCountEstimated();
  if (total > 0) reader.GotoIndex(0);
  std::vector<std::string> values;
  while (reader.HasNext() && !(exact && static_cast<int>(values.size()) >= total)) {
    reader.Next();
    values.emplace_back(reader.FilteredValue(0));
  }
  reader.Close();
  return values;
}

std::vector<std::string> Range(int first, int last) {
  std::vector<std::string> values;
  for (int i = first; i <= last; ++i) values.push_back(std::to_string(i));
  return values;
}

struct WindowCase {
  int firstRow, maxRows, sourceRows;
  int reportedCount;  // -2: the true row count
  bool estimated;
  int expectedCount;
  std::vector<std::string> expectedRows;
};

TEST(PartRowDataReader, WindowHoldsForExactAndEstimatedCounts) {
  const WindowCase cases[] = {
      {11, 5, 12, -2, false, 2, Range(11, 12)},
      {11, 5, 100, -2, false, 5, Range(11, 15)},
      {11, 5, 8, -2, false, 0, {}},
      {1, 3, 3, -2, false, 3, Range(1, 3)},
      {1, 0, 3, -2, false, 0, {}},
      // Estimates too high and too low: the window still ends at its own edges.
      {11, 5, 12, 1000, true, 5, Range(11, 12)},
      {11, 5, 100, 3, true, 0, Range(11, 15)},
      {2, 4, 100, 0, true, 0, Range(2, 5)},
      // A wrong exact count below the window start: nothing positioned wrongly, nothing read.
      {11, 5, 100, 5, false, 0, {}},
      // A negative count from the source never turns into a negative window count.
      {1, 5, 3, -1, false, 0, {}},
      // Sizes near the integer limit do not overflow.
      {1, INT_MAX, 3, -2, false, 3, Range(1, 3)},
      {INT_MAX, 5, 3, -2, false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("first " + std::to_string(c.firstRow) + " max " + std::to_string(c.maxRows) +
                 " rows " + std::to_string(c.sourceRows) + " reported " + std::to_string(c.reportedCount));
    TFakeReader source({"n"}, Numbered(c.sourceRows));
    if (c.reportedCount != -2) source.SetReportedCount(c.reportedCount, c.estimated);
    TPartRowDataReader window(&source, c.firstRow, c.maxRows);
    window.Open();
    EXPECT_EQ(window.GetRecordCount(), c.expectedCount);
    EXPECT_EQ(window.IsRecordCountEstimated(), c.estimated);
    window.Close();
    EXPECT_EQ(RunLikeEngine(window), c.expectedRows);
  }
}

TEST(PartRowDataReader, PositionsOnceAndReportsSourcePositions) {
  TFakeReader source({"n"}, Numbered(20));
  source.SetFakeFileName("/in/v1.2/data.txt");
  TPartRowDataReader window(&source, 11, 5);
  window.Open();
  window.GotoIndex(0);  // right after Open: no second pass over the skipped rows
  EXPECT_EQ(source.GotoCount, 1);
  window.Next();
  EXPECT_EQ(window.GetRecordIndex(), 1);
  EXPECT_EQ(window.GetPositionText(), " Row 11");  // the source's own row
  EXPECT_EQ(window.GetDescription(), "From File: /in/v1.2/data.txt");
  EXPECT_EQ(window.GetBadFileName(), "/in/v1.2/data_bad.csv");

  window.GotoIndex(3);  // repositioning inside the window
  window.Next();
  EXPECT_EQ(window.FilteredValue(0), "14");
  EXPECT_EQ(test::ReadAll(window).size(), 1u);  // rows 4 and 5 of the window: only 15 is left
}

TEST(PartRowDataReader, DoesNotOwnTheSource) {
  TFakeReader source({"n"}, Numbered(2));
  { TPartRowDataReader window(&source, 1, 1); }
  source.Open();  // still alive
  EXPECT_EQ(test::ReadAll(source).size(), 2u);
}

}  // namespace
}  // namespace quarlen
