// The write checks of the target and summary pages on real folders: what passes, what is
// refused with which reason, and that a check leaves nothing behind.
#include "UTargetCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/TestSupport.h"

using namespace quarlen;

namespace {

namespace fs = std::filesystem;

// Everything in the folder, the probes of the checks included, as relative names.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class TargetCheck : public test::HomeTest {
 protected:
  void SetUp() override {
    fs::create_directories(File("t/folder"));
    test::WriteFile(File("t/plain.txt"), "x");
    test::WriteFile(File("t/old.csv"), "kept");
    fs::create_directories(File("t/locked"));
    fs::permissions(File("t/locked"), fs::perms::owner_read | fs::perms::owner_exec);
    mkfifo(File("t/pipe").c_str(), 0600);  // no program reads it: opening it to try would wait
  }
  void TearDown() override { fs::permissions(File("t/locked"), fs::perms::owner_all); }
  // The system lets this user write into a folder without write permission (root does).
  bool PermissionsBind() {
    return MakeWritableFolder(File("t/locked")).find("Permission denied") != std::string::npos;
  }
};

TEST_F(TargetCheck, FilesThatCanBeWrittenPassAndTheOthersNameTheReason) {
  const struct {
    const char* Name;
    bool Appended;
    std::string Problem;  // "" passes; else the start of the reason
    bool NeedsPermissions = false;
  } cases[] = {
      {"t/new.csv", false, ""},
      {"t/old.csv", false, ""},
      {"t/new/deeper/out.csv", false, ""},  // the run makes the folders
      {"t/plain.txt/out.csv", false,
       "Can not create folder: " + File("t/plain.txt") + " (\"" + File("t/plain.txt") + "\" is a file, not a folder)"},
      {"t/plain.txt/a/out.csv", false, "Can not create folder: " + File("t/plain.txt/a") + " (\""},
      {"t/folder", false, "Can not write file: " + File("t/folder") + " (it is a folder)"},
      {"t/locked/out.csv", false, "Can not create file: " + File("t/locked/out.csv") + " (Permission denied)", true},
      {"t/locked/sub/out.csv", false, "Can not create folder: " + File("t/locked/sub") + " (Permission denied)", true},
      {"t/plain.txt/run.log", true, "Can not create folder: " + File("t/plain.txt")},
      {"t/old.csv", true, ""},
      {"t/pipe", false, ""},  // written as it is, never replaced
      // A name that names a folder: refused before anything is made for it.
      {"t/new.csv/", false,
       "Can not write file: " + File("t/new.csv/") + " (a name that ends in \"/\" names a folder, not a file)"},
      {"t/folder/.", true, "Can not write file: " + File("t/folder/.") + " (a name that ends in \"/.\" names a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.NeedsPermissions && !PermissionsBind()) continue;
    const std::string problem = FileWriteProblem(File(c.Name), c.Appended);
    if (c.Problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_EQ(problem.substr(0, c.Problem.size()), c.Problem) << problem;
  }
  EXPECT_EQ(Listing(File("t")), (std::vector<std::string>{"folder", "locked", "old.csv", "pipe", "plain.txt"}))
      << "a check makes no file and no folder";
  EXPECT_EQ(test::ReadFile(File("t/old.csv")), "kept");
}

TEST_F(TargetCheck, AFolderIsMadeWhenItCanBe) {
  EXPECT_EQ(MakeWritableFolder(File("t/folder")), "");
  EXPECT_EQ(MakeWritableFolder(File("t/made/here")), "");
  EXPECT_TRUE(fs::is_directory(File("t/made/here")));
  EXPECT_EQ(MakeWritableFolder(File("t/plain.txt/sub")),
            "Can not create folder: " + File("t/plain.txt/sub") + " (\"" + File("t/plain.txt") + "\" is a file, not a folder)");
  EXPECT_EQ(MakeWritableFolder(File("t/plain.txt")).rfind("Can not create folder: " + File("t/plain.txt"), 0), 0u);
  if (PermissionsBind()) {
    EXPECT_EQ(MakeWritableFolder(File("t/locked")), "Can not write into folder: " + File("t/locked") + " (Permission denied)");
    EXPECT_EQ(MakeWritableFolder(File("t/locked/sub")), "Can not create folder: " + File("t/locked/sub") + " (Permission denied)");
  }
  EXPECT_EQ(Listing(File("t")),
            (std::vector<std::string>{"folder", "locked", "made", "made/here", "old.csv", "pipe", "plain.txt"}));
}

}  // namespace
