// Replacing a file all at once: the old file stays until the new one is complete.
#include "app/UAtomicFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

int FilesIn(const std::string& folder) {
  int n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesOnlyOnCommitAndKeepsThePermissions) {
  test::TempDir dir;
  std::string target = dir.File("out.xls");
  test::WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    TAtomicFileWriter writer(target);
    EXPECT_EQ(fs::path(writer.TempName()).parent_path(), fs::path(target).parent_path());
    writer.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(test::ReadFile(target), "old");
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(AtomicFileWriter, AbandonedOrFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  test::TempDir dir;
  std::string target = dir.File("out.xls");
  test::WriteFile(target, "old");
  {
    TAtomicFileWriter writer(target);
    writer.Stream().WriteBuffer("partial", 7);
  }  // no Commit: an exception went past
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(FilesIn(dir.Path()), 1);

  // A folder in the way of the rename: the commit fails and cleans up.
  std::string folderTarget = dir.File("folder");
  fs::create_directory(folderTarget);
  test::WriteFile(folderTarget + "/inside", "x");
  TAtomicFileWriter writer(folderTarget);
  writer.Stream().WriteBuffer("new", 3);
  EXPECT_NE(test::ErrorOf([&] { writer.Commit(); }), "");
  EXPECT_EQ(FilesIn(dir.Path()), 1);
  EXPECT_TRUE(fs::is_directory(folderTarget));

  EXPECT_EQ(test::ErrorOf([&] { TAtomicFileWriter(dir.File("missing/out.xls")); }).rfind("Cannot create file", 0), 0u);
}
