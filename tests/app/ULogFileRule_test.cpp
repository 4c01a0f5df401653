// The run log against a run's data files: the three comparisons side by side on names that
// tell them apart, and the exception each check raises.
#include "app/ULogFileRule.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

TEST(LogFileRule, EachComparisonKnowsItsOwnNames) {
  test::TempDir dir;
  const std::string d = dir.Path();
  test::WriteFile(dir.File("log.txt"), "");
  fs::create_directories(dir.File("sub/deep"));
  fs::create_symlink(dir.File("log.txt"), dir.File("link.txt"));
  fs::create_hard_link(dir.File("log.txt"), dir.File("hard.txt"));
  fs::create_directory_symlink(dir.File("sub/deep"), dir.File("jump"));
  fs::create_symlink("new.txt", dir.File("to-new.txt"));
  struct Case {
    std::string log, file;
    bool sameFile, sameFileOrPath, sameText;
  };
  const Case cases[] = {
      {d + "/log.txt", d + "/log.txt", true, true, true},
      {d + "/log.txt", d + "/./sub/../log.txt", true, true, false},
      {d + "/log.txt", d + "/link.txt", true, true, false},
      {d + "/log.txt", d + "/hard.txt", true, true, false},
      {d + "/log.txt", d + "/other.txt", false, false, false},
      // Neither made yet: the same path once resolved.
      {d + "/new.txt", d + "/sub/../new.txt", true, true, false},
      // A link to a file not made yet is that file.
      {d + "/to-new.txt", d + "/new.txt", true, true, false},
      {d + "/new.txt", d + "/sub/../to-new.txt", true, true, false},
      // "jump/.." is "sub" on the disk, but the folded text drops it.
      {d + "/jump/../x.txt", d + "/x.txt", false, true, false},
      {d + "/jump/../x.txt", d + "/sub/x.txt", true, true, false},
      // An empty name is no file, on either side.
      {"", "", false, false, false},
      {"", d + "/log.txt", false, false, false},
      {d + "/log.txt", "", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TLogFileRule(c.log).Is(c.file), c.sameFile) << c.log << " " << c.file;
    EXPECT_EQ(TLogFileRule(c.log, lmSameFileOrPath).Is(c.file), c.sameFileOrPath) << c.log << " " << c.file;
    EXPECT_EQ(TLogFileRule(c.log, lmSameText).Is(c.file), c.sameText) << c.log << " " << c.file;
  }
}

// Many names of one folder, as a folder of sources or of bad-row files gives them: the log is
// found among them by its name, by a link or by a second name, and not among names that only
// look like it.
TEST(LogFileRule, ManyNamesOfOneFolder) {
  test::TempDir dir;
  const std::string d = dir.Path();
  fs::create_directories(dir.File("many"));
  fs::create_directories(dir.File("logs"));
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back(dir.File("many/f" + std::to_string(i) + ".csv"));
    test::WriteFile(names.back(), "");
  }
  test::WriteFile(dir.File("logs/run.log"), "");
  const std::vector<std::string> with = [&] {
    std::vector<std::string> all = names;
    all.push_back(dir.File("many/new.log"));
    return all;
  }();
  struct Case {
    std::string what, log;
    std::vector<std::string> names;
    bool found;
  };
  const Case cases[] = {
      {"elsewhere", d + "/logs/run.log", names, false},
      {"one of them", d + "/many/f7.csv", names, true},
      {"one of them by another spelling", d + "/logs/../many/./f7.csv", names, true},
      {"not made yet, named among them", d + "/many/new.log", with, true},
      {"not made yet, not named", d + "/many/other.log", with, false},
      {"not made yet elsewhere", d + "/logs/new.log", with, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TLogFileRule(c.log).IsAnyOf(c.names), c.found) << c.what;
  // A link among them that leads to the log; then a second name of the log among them.
  fs::create_symlink("../logs/run.log", dir.File("many/zz-link.csv"));
  names.push_back(dir.File("many/zz-link.csv"));
  EXPECT_TRUE(TLogFileRule(d + "/logs/run.log").IsAnyOf(names));
  names.pop_back();
  fs::remove(dir.File("many/zz-link.csv"));
  fs::create_hard_link(dir.File("logs/run.log"), dir.File("many/zz-hard.csv"));
  names.push_back(dir.File("many/zz-hard.csv"));
  EXPECT_TRUE(TLogFileRule(d + "/logs/run.log").IsAnyOf(names));
  names.pop_back();
  EXPECT_FALSE(TLogFileRule(d + "/logs/run.log").IsAnyOf(names));
}

// A log not made yet, in a source folder or below it: the listing of the folder at the run's
// start would take it.
TEST(LogFileRule, ALogMadeLaterInAFolder) {
  test::TempDir dir;
  const std::string d = dir.Path();
  fs::create_directories(dir.File("in/sub"));
  test::WriteFile(dir.File("in/made.log"), "");
  fs::create_symlink("in/sub/later.log", dir.File("to-later.log"));
  const struct {
    std::string log, folder;
    bool below, later;
  } cases[] = {
      {d + "/in/new.log", d + "/in", false, true},
      {d + "/in/new.log", d + "/in/", false, true},
      {d + "/out/../in/new.log", d + "/in/sub/..", false, true},
      {d + "/in/sub/new.log", d + "/in", false, false},
      {d + "/in/sub/new.log", d + "/in", true, true},
      {d + "/to-later.log", d + "/in", true, true},
      {d + "/in-other/new.log", d + "/in", true, false},
      {d + "/in/made.log", d + "/in", false, false},  // made: the listing has it
      {"", d + "/in", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLogFileRule(c.log).IsMadeLaterIn(c.folder, c.below), c.later) << c.log << " in " << c.folder;
  EXPECT_EQ(TLogFileRule(d + "/to-later.log").LogName(), "later.log");
}

TEST(LogFileRule, SourcesAndTargetsRaiseTheirOwnException) {
  test::TempDir dir;
  const TLogFileRule rule(dir.File("run.log"));
  const std::vector<std::string> none = {dir.File("a.csv"), ""};
  const std::vector<std::string> log = {dir.File("a.csv"), dir.File("./run.log")};
  EXPECT_NO_THROW(rule.CheckSources(none));
  EXPECT_NO_THROW(rule.CheckDests(none));
  EXPECT_NO_THROW(rule.CheckSource(dir.File("a.csv")));
  EXPECT_THROW(rule.CheckSources(log), ELogFileIsSource);
  EXPECT_THROW(rule.CheckSource(dir.File("run.log")), ELogFileIsSource);
  EXPECT_THROW(rule.CheckDests(log), ELogFileIsDest);
  EXPECT_EQ(test::ErrorOf([&] { rule.CheckSources(log); }), "Log File can not set to Source Data File.");
  EXPECT_EQ(test::ErrorOf([&] { rule.CheckDests(log); }), "Log File can not set to Dest Data File.");
}

}  // namespace
}  // namespace quarlen
