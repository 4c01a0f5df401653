// quarlencmd started as a scheduler would start it: exit status, run-log lines and the
// error lines on stderr when no log file is named.
#include <gtest/gtest.h>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // the log file without time stamps
};

// Runs quarlencmd in `dir` (which is also HOME) with the arguments, each shell-quoted.
Result RunCmd(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + ShellQuote(dir.Path()) + " && HOME=" + ShellQuote(dir.Path()) +
                        " XDG_CONFIG_HOME=" + ShellQuote(dir.File(".config")) + " " +
                        ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  Result result;
  result.status = test::RunCommand(command + " 2>&1", &result.output);
  std::string text = test::ReadFile(dir.File("run.log"));
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    result.log += line.substr(line.find("] ") + 2) + "\n";
    start = end + 1;
  }
  return result;
}

class CmdLineProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCmd(Dir, {"session=x.qsn"}).output.find("cannot run command lines") != std::string::npos)
      GTEST_SKIP() << "quarlencmd does not install the command-line run yet";
  }
  test::TempDir Dir;
};

TEST_F(CmdLineProgram, ExitStatusAndLogLines) {
  test::WriteFile(Dir.File("ws.txt"), "\xEF\xBB\xBF" "one.qsn\r\n\r\ntwo.QSN\r\n");
  test::WriteFile(Dir.File("two.QSN"), "[Convert]\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string log;
  } cases[] = {
      {{"logfile=run.log"}, 2, ""},
      {{"LOGFILE=run.log", "Session=missing.qsn"}, 1, "[error]\tsession file: missing.qsn not exists.\n"},
      {{"logfile=run.log", "workspace=ws.txt", "session=two.QSN"},
       1,
       "[info]\tws.txt\n[error]\tsession file: one.qsn not exists.\n[error]\tsession file:  not exists.\n"
       "[info]\ttwo.QSN\n[error]\tinvalid session file: two.QSN\n"},
      {{"logfile=run.log", "source_sql=a.sql", "sql=b.sql"},
       1,
       "[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql.\n"},
  };
  for (const Case& c : cases) {
    std::remove(Dir.File("run.log").c_str());
    Result r = RunCmd(Dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.output;
    EXPECT_EQ(r.log, c.log) << c.args[0];
    EXPECT_EQ(r.output, "") << c.args[0];  // everything went to the log file
  }
}

TEST_F(CmdLineProgram, ErrorsGoToStderrWithoutLogFile) {
  Result r = RunCmd(Dir, {"session=missing.qsn"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("[error]\tsession file: missing.qsn not exists."), std::string::npos) << r.output;
}

}  // namespace
