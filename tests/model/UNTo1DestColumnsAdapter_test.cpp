// Many-to-one column placement: each column of a later source goes to the target column it
// is mapped to, or is dropped (-1).
#include "model/UNTo1DestColumnsAdapter.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(NTo1DestColumnsAdapterTest, MapsByNameIncludingNamesWithEquals) {
  TNTo1DestColumnsAdapter adapter;
  adapter.SetColumnNames({"id", "x=y", "note"}, {"ID", "p=q", "Note"});
  TStringList current{"Note", "p=q", "other", "ID"}, indexMap;
  adapter.NewNames = &current;
  adapter.IndexMap = &indexMap;
  adapter.BuildIndexMap();
  EXPECT_EQ(indexMap.Join(","), "2,1,-1,0");
}

}  // namespace
}  // namespace quarlen
