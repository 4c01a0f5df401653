// Batch options: validation order and a shell script that passes any file name unchanged.
#include "model/UBatchOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// The first missing name in the order session, log, batch sets ErrorText. Only when all three are
// filled does Validate succeed with an empty ErrorText.
TEST(BatchOptions, ValidateReportsFirstMissingName) {
  struct Case {
    const char *session, *log, *batch, *error;
  } cases[] = {
      {"", "", "", "Please enter sessoin file name."},
      {"s", "", "", "Please enter log file name."},
      {"s", "l", "", "Please enter batch file name."},
      {"s", "l", "b", ""},
  };
  for (const Case& c : cases) {
    TBatchOptions options;
    options.SessionFile = c.session;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    // `*c.error == 0` is true only for the last case's empty message.
    EXPECT_EQ(options.Validate(), *c.error == 0) << c.error;
    EXPECT_EQ(options.ErrorText, c.error);
  }
}

TEST(BatchOptions, ScriptLines) {
  TBatchOptions options;
  options.SessionFile = "/s/a.qsn";
  options.LogFile = "/s/a.log";
  // The script changes into the program's folder, exits with status 1 if that fails, and runs the
  // program by its bare name with each value single-quoted.
  EXPECT_EQ(options.BatchText("/opt/quarlen/quarlen"),
            "#!/bin/sh\ncd '/opt/quarlen/' || exit 1\n'./quarlen' session='/s/a.qsn' logfile='/s/a.log'\n");
  // ParamName replaces "session" as the key of the session argument.
  options.ParamName = "task";
  EXPECT_NE(options.BatchText("/p/q").find(" task='/s/a.qsn' "), std::string::npos);
}

// The script runs a stand-in program that writes its arguments one per line; hostile
// characters in every name must arrive unchanged and run nothing.
TEST(BatchOptions, ScriptPassesHostileNamesUnchanged) {
  test::TempDir dir;
  // The folder name holds a space, a command substitution and single quotes.
  const std::string programDir = dir.File("prog dir $(touch pwned) 'q'");
  std::filesystem::create_directories(programDir);
  const std::string program = programDir + "/fake prog";
  test::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  TBatchOptions options;
  options.ProgramFile = program;
  // Double quotes, $HOME, backticks, a semicolon and a backslash.
  options.SessionFile = dir.File("it's a \"$HOME\" `id`; rm -rf x\\.qsn");
  // The name holds a newline; the expected output below is built from the same name, so that
  // newline appears inside it.
  options.LogFile = dir.File("log\nnext line '; touch pwned2'.log");
  options.BatchFile = dir.File("run.sh");
  options.SaveBatchFile();

  // SaveBatchFile must leave the script executable by its owner.
  EXPECT_NE(std::filesystem::status(options.BatchFile).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  std::string output;
  ASSERT_EQ(test::RunCommand(ShellQuote(options.BatchFile), &output), 0);
  EXPECT_EQ(output, "session=" + options.SessionFile + "\nlogfile=" + options.LogFile + "\n");
  // None of the touch commands may have run, whether relative to the program folder or to the
  // temporary folder.
  EXPECT_FALSE(test::PathExists(programDir + "/pwned"));
  EXPECT_FALSE(test::PathExists(dir.File("pwned")));
  EXPECT_FALSE(test::PathExists(programDir + "/pwned2"));
}

// After the program folder moved, the script fails instead of starting whatever program of
// that name the current folder holds.
TEST(BatchOptions, ScriptStopsWhenTheProgramFolderIsGone) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("app"));
  fs::create_directories(dir.File("elsewhere"));
  const std::string stranger = dir.File("elsewhere/quarlen");
  test::WriteFile(stranger, "#!/bin/sh\ntouch ran\n");
  fs::permissions(stranger, fs::perms::owner_all);

  TBatchOptions options;
  options.ProgramFile = dir.File("app/quarlen");
  options.SessionFile = dir.File("a.qsn");
  options.LogFile = dir.File("a.log");
  options.BatchFile = dir.File("run.sh");
  options.SaveBatchFile();
  // Moving the folder makes the script's cd fail.
  fs::rename(dir.File("app"), dir.File("moved"));

  std::string output;
  // The command runs from a folder that holds a program of the same name. The status 1 comes from
  // `|| exit 1`, and 2>&1 keeps cd's message for the failure text.
  EXPECT_EQ(test::RunCommand("cd " + ShellQuote(dir.File("elsewhere")) + " && " + ShellQuote(options.BatchFile) +
                                 " 2>&1",
                             &output),
            1)
      << output;
  EXPECT_FALSE(test::PathExists(dir.File("elsewhere/ran")));
}

TEST(BatchOptions, UnwritableBatchFileRaises) {
  TBatchOptions options;
  options.ProgramFile = "/p/q";
  // The folder does not exist, so the write fails and SaveBatchFile throws.
  options.BatchFile = "/nonexistent-folder/x.sh";
  EXPECT_THROW(options.SaveBatchFile(), Exception);
}

}  // namespace
}  // namespace quarlen
