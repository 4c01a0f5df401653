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
