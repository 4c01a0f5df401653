// "|"-separated recent lists: entry parsing, the look-up, and damaged lines.
#include "model/UStoreInfoMRUList.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "model/UStoreInfoDesc.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// Parse splits on "|" and keeps the first three fields, so an "=" stays inside the third and a
// fourth field is dropped. An empty string gives three empty parts, and two fields throw when
// index 2 is read.
TEST(StoreInfoDesc, Parse) {
  TStoreInfoDesc desc;
  desc.Parse("a|b|c=d|e");
  EXPECT_EQ(desc.FirstPart + "," + desc.SecondPart + "," + desc.ThirdPart, "a,b,c=d");
  desc.Parse("");
  EXPECT_EQ(desc.FirstPart + desc.SecondPart + desc.ThirdPart, "");
  try {
    desc.Parse("a|b");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
}

class StoreInfoMRUList : public test::HomeTest {};

// A line with fewer than three fields is left out of the store. Lookup maps each third part to its
// second with "=" written as "~" ("c=d" becomes "c~d=b"; "x||y" gives "y="), and Add puts the new
// entry first.
TEST_F(StoreInfoMRUList, LookupAndDamagedLinesSkipped) {
  test::WriteFile(AppDataFolder() + "recent_task_list.txt", "a|b|c=d\r\nbroken line\r\nx||y\r\n");
  TStoreInfoMRUList list("task", 5);
  EXPECT_EQ(list.Store->StoreFile, AppDataFolder() + "recent_task_list.txt");
  EXPECT_EQ(list.Lookup.Text(), "c~d=b\r\ny=\r\n");
  ASSERT_EQ(list.Store->Count(), 2);
  list.Store->Add("n|m|o");
  EXPECT_EQ(test::ReadFile(list.Store->StoreFile), "n|m|o\r\na|b|c=d\r\nx||y\r\n");
}

}  // namespace
}  // namespace quarlen
