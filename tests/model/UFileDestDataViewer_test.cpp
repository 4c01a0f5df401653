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

class FileDestDataViewerTest : public test::ModelTest {
 protected:
  ~FileDestDataViewerTest() override {
    SetDocumentOpener(nullptr);
    SetTextFileViewer(nullptr);
  }
};

TEST_F(FileDestDataViewerTest, WorkbooksOpenWithTheirApplicationOtherTargetsAsText) {
  std::vector<std::string> calls;
  SetDocumentOpener([&](const std::string& file) { calls.push_back("open " + file); });
  SetTextFileViewer([&](const std::string& file, const std::string& encoding, int limit) {
    calls.push_back("text " + file + " " + encoding + " " + IntToStr(limit));
  });
  auto dest = NewModel<TFileDestOptions>("Csv");
  dest->SetEncoding("UTF-8");
  TFileDestDataViewer viewer;
  for (const char* file : {"/o/report.xlsx", "/o/report.csv", "/o/report.XLSX", "/o/old.xls"}) {
    dest->SetDestFile(file);
    viewer.ShowDest(*dest);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"open /o/report.xlsx", "text /o/report.csv UTF-8 1000",
                                             "text /o/report.XLSX UTF-8 1000", "open /o/old.xls"}));
  SetTextFileViewer(nullptr);
  dest->SetDestFile("/o/report.csv");
  EXPECT_THROW(viewer.ShowDest(*dest), Exception);
}

TEST_F(FileDestDataViewerTest, DefaultOpenerPassesTheFileAsOneArgumentWithoutAShell) {
  std::filesystem::create_directory(File("bin"));
  std::string log = File("args.txt");
  test::WriteFile(File("bin/xdg-open"), "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log + "'\n");
  chmod(File("bin/xdg-open").c_str(), 0755);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (File("bin") + ":" + oldPath).c_str(), 1);
  std::string tricky = File("a b;$(touch pwned)'.xlsx");
  OpenDocumentWithXdgOpen(tricky);
  for (int i = 0; i < 500 && test::ReadFile(log).empty(); ++i)  // the opener is not waited for
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::ReadFile(log), "1|" + tricky);
  EXPECT_FALSE(test::PathExists("pwned"));

  setenv("PATH", File("nowhere").c_str(), 1);
  EXPECT_THROW(OpenDocumentWithXdgOpen(tricky), Exception);
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace quarlen
