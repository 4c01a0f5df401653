// Recent-file store: per-extension limit, loading, and a store that cannot be written.
#include "model/UMRUListFileStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

TEST(MRUListFileStore, SixthEntryDropsOldestOfSameExtensionOnly) {
  test::TempDir dir;
  const std::string file = dir.File("saved_tasks.txt");
  TMRUListFileStore store(file, 5);
  store.Add("/d/x.qtk");
  for (int i = 1; i <= 6; ++i) store.Add("/d/s" + std::to_string(i) + ".qsn");
  // s1 (the oldest .qsn) went; the other extension stayed although it is older.
  EXPECT_EQ(test::ReadFile(file), "/d/s6.qsn\r\n/d/s5.qsn\r\n/d/s4.qsn\r\n/d/s3.qsn\r\n/d/s2.qsn\r\n/d/x.qtk\r\n");

  TMRUListFileStore again(file, 5);
  ASSERT_EQ(again.Count(), 6);
  EXPECT_EQ(again.GetItem(0), "/d/s6.qsn");
  EXPECT_TRUE(again.Contains("/D/S2.QSN"));  // letter case ignored, as callers rely on
  EXPECT_FALSE(again.Contains("/d/s1.qsn"));
}

TEST(MRUListFileStore, ExtensionIsTextFromLastDotOfWholeEntry) {
  EXPECT_EQ(MRUEntryExt("/a.b/c"), ".b/c");
  EXPECT_EQ(MRUEntryExt("/a/c.QSN"), ".QSN");
  EXPECT_EQ(MRUEntryExt("/a/c"), "");
  // Different letter case is a different extension.
  TMRUListFileStore store("/nonexistent/x.txt", 1);
  store.Items.Add("a.qsn");
  store.Items.Add("b.QSN");
  EXPECT_FALSE(store.TooManyWithSameExt("c.qsn"));
  EXPECT_EQ(store.LastIndexWithSameExt("c.QSN"), 1);
  EXPECT_EQ(store.LastIndexWithSameExt("c.xml"), -1);
}

TEST(MRUListFileStore, LoadsAnyLineEndAndSkipsBlankLines) {
  test::TempDir dir;
  test::WriteFile(dir.File("l.txt"), "a.qsn\r\nb.qsn\n\n  \rc.qsn");
  TMRUListFileStore store(dir.File("l.txt"), 5);
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store.GetItem(2), "c.qsn");
  EXPECT_EQ(TMRUListFileStore(dir.File("missing.txt"), 5).Count(), 0);
}

TEST(MRUListFileStore, UnwritableStoreIsNoError) {
  test::TempDir dir;
  TMRUListFileStore store(dir.File("no/such/folder/l.txt"), 5);
  EXPECT_NO_THROW(store.Add("a.qsn"));
  EXPECT_EQ(store.Count(), 1);  // still remembered for this run
  EXPECT_THROW(store.Save(), Exception);
}

}  // namespace
}  // namespace quarlen
