/*
 * Checks the reader base's shared behaviour through TRereadingReader, whose GotoIndex rewinds to
 * zero and steps forward again. The tests show that walking stops at the last record, that the
 * base reports a negative record count as 0, and what the base does for sampling, the header flag,
 * filtered values and the debug text.
 */
#include "engine/UDataReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarlen {
namespace {

// A reader that, like the text readers, positions by reading again from the start.
class TRereadingReader : public TDataReader {
 public:
  TRereadingReader(int records, int reportedCount) : FRecords(records), FReported(reportedCount) {}
  int Opens = 0;
  // Counting calls lets BaseBehaviour check that OpenForSample opens the reader exactly once.
  void Open() override { ++Opens; FRecordIndex = 0; }
  void Close() override {}
  // Rewinds and lets the base NextUntilIndex walk forward. Next does nothing once HasNext is
  // false, so the walk to index 10 over three records must stop at index 3 by itself, as
  // PositioningStopsAtTheEnd requires.
  void GotoIndex(int index) override {
    FRecordIndex = 0;
    NextUntilIndex(index);
  }
  bool HasNext() override { return FRecordIndex < FRecords; }
  void Next() override {
    if (HasNext()) ++FRecordIndex;  // at the end Next does nothing, as a file reader at EOF
  }
  std::string GetColumnName(int) override { return "c"; }
  std::string_view GetValue(int) override { return "v"; }
  int GetColumnCount() override { return 1; }
  std::string GetDescription() override { return "fake"; }
  std::string GetBadFileName() override { return ""; }

 protected:
  // Whatever this returns goes through GetRecordCount, which the tests expect to report -5, -1 and
  // 0 all as 0 and 7 as 7.
  int DoGetRecordCount() override { return FReported; }

 private:
  int FRecords, FReported;
};

TEST(DataReader, PositioningStopsAtTheEnd) {
  TRereadingReader reader(3, 3);
  reader.Open();
  reader.GotoIndex(10);  // must return, not spin
  EXPECT_FALSE(reader.HasNext());
  reader.GotoIndex(1);
  EXPECT_EQ(reader.GetRecordIndex(), 1);
  // The position text starts with a space and counts from the current index, so index 1 reads "
  // Row 1".
  EXPECT_EQ(reader.GetPositionText(), " Row 1");
}

TEST(DataReader, RecordCountIsNeverNegative) {
  for (int reported : {-5, -1, 0}) EXPECT_EQ(TRereadingReader(3, reported).GetRecordCount(), 0);
  EXPECT_EQ(TRereadingReader(3, 7).GetRecordCount(), 7);
}

TEST(DataReader, BaseBehaviour) {
  TRereadingReader reader(0, 0);
  reader.OpenForSample(10);
  EXPECT_EQ(reader.Opens, 1);
  EXPECT_FALSE(reader.GetHasHeader());
  reader.SetHasHeader(true);
  EXPECT_TRUE(reader.GetHasHeader());
  EXPECT_FALSE(reader.IsRecordCountEstimated());
  EXPECT_EQ(reader.FilteredValue(0), "v");
  // The debug text joins the class name and GetDescription with CR LF and a leading space before
  // Desc.
  EXPECT_EQ(reader.GetDebugDescription(), "DataReader class TRereadingReader\r\n Desc: fake");
}

}  // namespace
}  // namespace quarlen
