/*
 * Tests of a reader that shows only chosen columns of a source. Each index string picks a source
 * column by position, and "-1" adds an empty column. The order of the list sets the output order,
 * while names, values, record count and read errors come through from the source. A non-numeric
 * index fails when the reader is built, and the adapter swaps its reader without destroying the
 * source.
 */
#include "engine/UPartColumnDataReader.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "support/FakeReader.h"

namespace quarlen {
namespace {

using test::TFakeReader;

TEST(PartColumnDataReader, SelectsReordersAndAddsEmptyColumns) {
  TFakeReader source({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}});
  // Source column 2, then an empty column, then source column 0.
  TStringList indexes{"2", "-1", "0"};
  TPartColumnDataReader reader(&source, &indexes);
  reader.Open();
  ASSERT_EQ(reader.GetColumnCount(), 3);
  EXPECT_EQ(reader.GetColumnName(0), "c");
  EXPECT_EQ(reader.GetColumnName(1), "");
  EXPECT_EQ(reader.GetColumnName(2), "a");
  EXPECT_EQ(reader.GetRecordCount(), 2);
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.GetValue(0), "3");
  EXPECT_EQ(reader.GetValue(1), "");
  EXPECT_EQ(reader.FilteredValue(2), "1");
  // ReadAll goes on from the current record, so only the second row is left.
  EXPECT_EQ(test::ReadAll(reader), (std::vector<std::vector<std::string>>{{"6", "", "4"}}));
}

TEST(PartColumnDataReader, ReadErrorsPassThrough) {
  TFakeReader source({"a", "b"}, {{"1", "2"}});
  source.FailValueAt(0, 1);
  TStringList indexes{"1"};
  TPartColumnDataReader reader(&source, &indexes);
  reader.Open();
  reader.Next();
  EXPECT_THROW(reader.FilteredValue(0), Exception);
}

TEST(PartColumnDataReader, IndexThatIsNoNumberRaises) {
  TFakeReader source({"a"}, {});
  TStringList indexes{"0", "x"};
  EXPECT_THROW(TPartColumnDataReader(&source, &indexes), Exception);
}

TEST(PartColumnDataReader, AdapterReplacesItsReaderAndLeavesTheSourceAlive) {
  TFakeReader source({"a", "b"}, {{"1", "2"}});
  TStringList first{"0"}, second{"1", "0"};
  TPartColumnDataReaderAdapter adapter;
  adapter.CreateReader(&source, &first);
  TPartColumnDataReader* reader = adapter.CreateReader(&source, &second);
  EXPECT_EQ(adapter.GetReader(), reader);
  reader->Open();
  reader->Next();
  EXPECT_EQ(reader->GetValue(0), "2");
  EXPECT_EQ(reader->GetColumnCount(), 2);
}

}  // namespace
}  // namespace quarlen
