// Names of one file: resolved paths through folders and links not made yet, the test of two
// names, and what one look at a folder tells about the names in it.
#include "app/USameFileTest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

class SameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    d = fs::canonical(Dir.Path()).string();
    test::WriteFile(Dir.File("real.csv"), "x");
    fs::create_directories(Dir.File("sub/deep"));
    fs::create_symlink("real.csv", Dir.File("to-real"));
    fs::create_symlink("new.csv", Dir.File("to-new"));              // leads to a file not made yet
    fs::create_symlink("to-new", Dir.File("to-to-new"));            // and through a second link
    fs::create_symlink("sub/deep/made-later.csv", Dir.File("deep-new"));
    fs::create_symlink("missing/../new.csv", Dir.File("folded-new"));
    fs::create_symlink(d + "/sub/abs-new.csv", Dir.File("abs-new"));
    fs::create_symlink("loop-b", Dir.File("loop-a"));
    fs::create_symlink("loop-a", Dir.File("loop-b"));
    fs::create_directory_symlink("sub/deep", Dir.File("jump"));
  }
  test::TempDir Dir;
  std::string d;
};

TEST_F(SameFile, ALinkToAFileNotMadeYetLeadsWhereThatFileWillBe) {
  const struct {
    std::string name, path;
  } cases[] = {
      {"real.csv", d + "/real.csv"},
      {"to-real", d + "/real.csv"},
      {"to-new", d + "/new.csv"},
      {"to-to-new", d + "/new.csv"},
      {"deep-new", d + "/sub/deep/made-later.csv"},
      {"folded-new", d + "/new.csv"},
      {"abs-new", d + "/sub/abs-new.csv"},
      {"x/../to-new", d + "/new.csv"},
      {"jump/../new.csv", d + "/sub/new.csv"},
      {"sub/none/../../to-new", d + "/new.csv"},
      // A loop of links leads nowhere: it stays as written.
      {"loop-a", d + "/loop-a"},
  };
  const std::string old = fs::current_path();
  fs::current_path(d);
  for (const auto& c : cases) EXPECT_EQ(CanonicalPath(c.name), c.path) << c.name;
  fs::current_path(old);
}

TEST_F(SameFile, NamesOfOneFileMadeOrNot) {
  fs::create_hard_link(Dir.File("real.csv"), Dir.File("sub/hard.csv"));
  const struct {
    std::string file, other;
    bool same;
  } cases[] = {
      {"real.csv", "./sub/../real.csv", true},
      {"real.csv", "to-real", true},
      {"real.csv", "sub/hard.csv", true},
      {"real.csv", "sub/real.csv", false},
      {"to-new", "new.csv", true},
      {"new.csv", "to-to-new", true},
      {"new.csv", "folded-new", true},
      {"to-new", "x/../new.csv", true},
      {"to-new", "sub/new.csv", false},
      {"to-new", "real.csv", false},
      {"real.csv", "new.csv", false},
      {"sub/deep/made-later.csv", "jump/made-later.csv", true},
      {"deep-new", "jump/made-later.csv", true},
      {"loop-a", "loop-a", true},
      {"loop-a", "loop-b", false},
  };
  const std::string old = fs::current_path();
  fs::current_path(d);
  for (const auto& c : cases) {
    EXPECT_EQ(TSameFileTest(c.file).Matches(c.other), c.same) << c.file << " " << c.other;
    EXPECT_EQ(TSameFileTest(c.other).Matches(c.file), c.same) << c.other << " " << c.file;
  }
  fs::current_path(old);
}

// A folder without links answers for every name in it at once; one with a link, and any folder
// for a file of several names, leave each name to be asked.
TEST_F(SameFile, OneLookAtAFolderAnswersForItsNames) {
  fs::create_directories(Dir.File("plain"));
  fs::create_directories(Dir.File("linked"));
  fs::create_symlink("../real.csv", Dir.File("linked/a.csv"));
  test::WriteFile(Dir.File("plain/log.txt"), "");
  test::WriteFile(Dir.File("twice.txt"), "");
  fs::create_hard_link(Dir.File("twice.txt"), Dir.File("sub/twice.txt"));
  const struct {
    std::string file, folder;
    TFolderTest test;
    std::string ownName;
  } cases[] = {
      {d + "/plain/log.txt", d + "/plain", ftOwnName, "log.txt"},
      {d + "/plain/log.txt", d + "/plain/../plain", ftOwnName, "log.txt"},
      {d + "/plain/log.txt", d + "/sub", ftNone, "log.txt"},
      {d + "/plain/new.txt", d + "/plain", ftOwnName, "new.txt"},
      {d + "/to-new", d + "/plain", ftNone, "new.csv"},
      {d + "/to-real", d + "/plain", ftNone, "real.csv"},
      {d + "/plain/log.txt", d + "/linked", ftEach, "log.txt"},
      {d + "/twice.txt", d + "/plain", ftEach, "twice.txt"},
      {d + "/plain/log.txt", d + "/not-made", ftEach, "log.txt"},
      {"", d + "/plain", ftNone, ""},
  };
  for (const auto& c : cases) {
    const TSameFileTest test(c.file);
    EXPECT_EQ(test.InFolder(c.folder), c.test) << c.file << " in " << c.folder;
    EXPECT_EQ(test.OwnName(), c.ownName) << c.file;
  }
}

}  // namespace
}  // namespace quarlen
