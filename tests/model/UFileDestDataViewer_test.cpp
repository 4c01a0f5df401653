// The target viewer: workbooks go to the desktop opener, other targets to the text viewer;
// the default opener starts xdg-open without a shell.
#include "model/UFileDestDataViewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "model/ModelTestFakes.h"

namespace quarlen {
namespace {

// Both hooks are cleared after each test, because the installed lambdas capture test locals that
// are gone once the test ends.
class FileDestDataViewerTest : public test::ModelTest {
 protected:
  ~FileDestDataViewerTest() override {
    SetDocumentOpener(nullptr);
    SetTextFileViewer(nullptr);
  }
};

// The kind of target decides, not the letter case of its extension.
TEST_F(FileDestDataViewerTest, WorkbooksOpenWithTheirApplicationOtherTargetsAsText) {
  std::vector<std::string> calls;
  SetDocumentOpener([&](const std::string& file) { calls.push_back("open " + file); });
  // The text viewer receives the file, the target's encoding and a limit, which the expectation
  // below fixes at 1000.
  SetTextFileViewer([&](const std::string& file, const std::string& encoding, int limit) {
    calls.push_back("text " + file + " " + encoding + " " + IntToStr(limit));
  });
  // The kind of target chooses the viewer. Excel targets open whether the name is .xlsx, .XLSX,
  // .xls or .XLS. A Csv target named report.xlsx still goes to the text viewer.
  const struct {
    const char* Type;
    const char* Name;
    const char* Call;
  } cases[] = {
      {"Excel", "report.xlsx", "open"}, {"Excel", "REPORT.XLSX", "open"}, {"Excel", "old.XLS", "open"},
      {"Excel", "old.xls", "open"},     {"Csv", "report.csv", "text"},    {"Csv", "report.xlsx", "text"},
  };
  TFileDestDataViewer viewer;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Name);
    calls.clear();
    auto dest = NewModel<TFileDestOptions>(c.Type);
    dest->SetEncoding("UTF-8");
    dest->SetDestFile(File(c.Name));
    // The file must exist; ShowDest refuses a target the run never wrote, as shown after the loop.
    test::WriteFile(File(c.Name), "x");
    viewer.ShowDest(*dest);
    const std::string expected =
        std::string(c.Call) == "open" ? "open " + File(c.Name) : "text " + File(c.Name) + " UTF-8 1000";
    EXPECT_EQ(calls, std::vector<std::string>{expected});
  }
  // A run that wrote no file: nothing to show, and the message says so.
  calls.clear();
  auto dest = NewModel<TFileDestOptions>("Excel");
  dest->SetDestFile(File("never.xlsx"));
  // A missing file raises this message and neither hook is called.
  EXPECT_EQ(test::ErrorOf([&] { viewer.ShowDest(*dest); }),
            "No file to view: the run wrote no file " + File("never.xlsx") + ".");
  EXPECT_TRUE(calls.empty());
  // With the text viewer hook cleared, showing a CSV target throws even though report.csv was
  // written in the loop.
  SetTextFileViewer(nullptr);
  dest = NewModel<TFileDestOptions>("Csv");
  dest->SetDestFile(File("report.csv"));
  EXPECT_THROW(viewer.ShowDest(*dest), Exception);
}

TEST_F(FileDestDataViewerTest, DefaultOpenerPassesTheFileAsOneArgumentWithoutAShell) {
  std::filesystem::create_directory(File("bin"));
  std::string log = File("args.txt");
  test::WriteFile(File("bin/xdg-open"), "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log + "'\n");
  chmod(File("bin/xdg-open").c_str(), 0755);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (File("bin") + ":" + oldPath).c_str(), 1);
  // Spaces, a semicolon, a command substitution and a quote would split the name or run touch if a
  // shell read it.
  std::string tricky = File("a b;$(touch pwned)'.xlsx");
  OpenDocumentWithXdgOpen(tricky);
  // Polls at most 500 times 10 ms, about five seconds, for the script to write its log.
  for (int i = 0; i < 500 && test::ReadFile(log).empty(); ++i)  // the opener is not waited for
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // "1|" plus the whole name shows the name arrived as one untouched argument.
  EXPECT_EQ(test::ReadFile(log), "1|" + tricky);
  EXPECT_FALSE(test::PathExists("pwned"));

  // With PATH naming a folder that does not exist, xdg-open cannot be found and the call throws
  // instead of failing silently.
  setenv("PATH", File("nowhere").c_str(), 1);
  EXPECT_THROW(OpenDocumentWithXdgOpen(tricky), Exception);
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace quarlen
