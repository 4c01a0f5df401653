/*
 * Tests the file writer base through TFakeWriter, which collects each written row in Rows. It
 * covers the index map that routes source columns to output columns, the null-as-empty option, and
 * the names and types taken from a source table structure. It also covers date macros, which are
 * expanded in the full name but not in the stored one.
 */
#include "engine/UFileWriter.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "support/FakeWriter.h"

namespace quarlen {
namespace {

using test::TFakeWriter;
using Rows = std::vector<std::vector<std::string>>;

TEST(FileWriter, IndexMapRoutesSourceColumns) {
  TFakeWriter writer;
  writer.SetColumnNames({"x", "y", "z"});
  // Entry i is the output column for source column i. Source 0 goes to output 2, source 1 is
  // dropped by -1, and source 2 goes to output 0, so a, b, c becomes c, empty, a.
  writer.GetIndexMap() = TStringList{"2", "-1", "0"};
  EXPECT_EQ(writer.GetColumnCount(), 3);
  for (int row = 0; row < 2; ++row) {  // the second row must not inherit the first one's values
    writer.NewRow();
    if (row == 0) {
      writer.SetValue(0, "a");
      writer.SetValue(1, "b");
      writer.SetValue(2, "c");
    }
    writer.Write();
  }
  EXPECT_EQ(writer.Rows, (Rows{{"c", "", "a"}, {"", "", ""}}));
}

TEST(FileWriter, BadIndexMapEntriesRaise) {
  TFakeWriter writer;
  writer.SetColumnNames({"x", "y"});
  // A non-number and an index past the two output columns both raise, as does a source column with
  // no map entry at all.
  writer.GetIndexMap() = TStringList{"abc", "5"};
  writer.NewRow();
  EXPECT_THROW(writer.SetValue(0, "v"), Exception);
  EXPECT_THROW(writer.SetValue(1, "v"), Exception);
  EXPECT_THROW(writer.SetValue(2, "v"), Exception);  // no map entry for source column 2
}

TEST(FileWriter, NullTextAsEmptyOnlyForExactlyNull) {
  for (bool nullAsEmpty : {false, true}) {
    TFakeWriter writer;
    writer.NullTextAsEmpty = nullAsEmpty;
    writer.SetColumnNames({"a", "b", "c"});
    writer.NewRow();
    writer.SetValue(0, "null");
    writer.SetValue(1, "NULL");
    writer.SetValue(2, "Null");
    writer.Write();
    // Only the exact lower-case null is emptied; NULL and Null pass through whichever way the flag
    // is set.
    EXPECT_EQ(writer.Rows[0], (std::vector<std::string>{nullAsEmpty ? "" : "null", "NULL", "Null"}));
  }
}

TEST(FileWriter, ColumnsFromSourceStructure) {
  TTableStruct source;
  source.Table = "orders";
  source.ColumnNames = TStringList{"id", "amount"};
  // The third type has an empty name and matches no column name, so the fresh writer's types keep
  // only id and amount.
  source.FieldTypes = {{"id", ftInteger}, {"amount", ftFloat}, {"", ftString}};

  TFakeWriter fresh;
  fresh.InitBySourceTableStruct(source);
  EXPECT_EQ(fresh.GetTableName(), "orders");
  EXPECT_EQ(fresh.GetColumnNames(), (TStringList{"id", "amount"}));
  EXPECT_EQ(fresh.GetColumnTypes(), (TFieldTypeDict{{"id", ftInteger}, {"amount", ftFloat}}));

  TFakeWriter named;  // output names already set stay; the source names are kept beside them
  named.SetColumnNames({"ID", "AMOUNT"});
  named.InitBySourceTableStruct(source);
  EXPECT_EQ(named.GetColumnNames(), (TStringList{"ID", "AMOUNT"}));
  EXPECT_EQ(named.GetSourceColumnNames(), (TStringList{"id", "amount"}));

  TFakeWriter configured;
  // SetTableStruct keeps the given pointer and, on a writer with no names yet, takes its column
  // names.
  configured.SetTableStruct(&source);
  EXPECT_EQ(configured.GetTableStruct(), &source);
  EXPECT_EQ(configured.GetColumnNames(), (TStringList{"id", "amount"}));
}

TEST(FileWriter, DateMacrosExpandedInTheDescribedName) {
  TFakeWriter writer;
  // GetFileName keeps the macro as set, while GetFullName and both descriptions put the current
  // local year in its place.
  writer.SetFileName("/out/t_#yyyy#.csv");
  EXPECT_EQ(writer.GetFileName(), "/out/t_#yyyy#.csv");
  std::string year = std::to_string(NowLocal().Year);
  EXPECT_EQ(writer.GetFullName(), "/out/t_" + year + ".csv");
  EXPECT_EQ(writer.GetDescription(), "To File: /out/t_" + year + ".csv");
  EXPECT_EQ(writer.GetDebugText(), "DataWriter class TFakeWriter\r\n Desc: To File: /out/t_" + year + ".csv");
}

}  // namespace
}  // namespace quarlen
