// Batch-mode parameters: what runs, the run-log lines, the exit status, and the
// workspace file reader. The session run itself is replaced by a recorder.
#include "app/UDBConvertCmdLineProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/UAppServices.h"
#include "app/UExceptions.h"
#include "model/USourceDownload.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// Replaces the real session run with a record of the session files that reached it. Runner, when
// set, gives each run's result or throws in its place.
class RecordingProcessor : public TDBConvertCmdLineProcessor {
 public:
  using TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor;
  std::vector<std::string> Runs;
  std::function<bool(const std::string&)> Runner;

 protected:
  // The session "loads" (the held log lines are written) unless the runner raises first.
  bool RunSessionFile(const std::string& sessionFile, const std::function<void()>& ready) override {
    Runs.push_back(sessionFile);
    // With no runner, every session counts as loaded and successful.
    if (!Runner) {
      ready();
      return true;
    }
    // ready runs only after the runner returns, so a throwing runner skips it and that session's
    // held log lines are never written.
    bool result = Runner(sessionFile);
    ready();
    return result;
  }
};

// Each test gets a fresh temp folder holding a.qsn, b.qsn and C.QSN. Run maps the processor's
// outcome to an exit status, and LogText gives a log that can be compared.
class CmdLine : public ::testing::Test {
 protected:
  test::TempDir Dir;
  // A test whose log has another name reassigns this, so that LogText reads that file instead.
  std::string Log = Dir.File("run.log");
  std::vector<std::string> Runs;
  std::function<bool(const std::string&)> Runner;

  void SetUp() override {
    // C.QSN exists on disk, so a refusal of it comes from its upper-case extension and not from a
    // missing file.
    for (const char* name : {"a.qsn", "b.qsn", "C.QSN"}) test::WriteFile(Dir.File(name), "[Convert]\r\n");
  }

  // Runs the parameters ("$" stands for the temp folder); returns the exit status.
  int Run(std::vector<std::string> params) {
    // Every '$' in each parameter becomes the temp folder, so "logfile=$/run.log" names run.log
    // inside that folder.
    for (std::string& p : params)
      for (size_t at; (at = p.find('$')) != std::string::npos;) p.replace(at, 1, Dir.Path());
    RecordingProcessor processor(params);
    processor.Runner = Runner;
    // An Exception escaping Execute maps to 100, which lies outside the statuses 0, 1 and 2 that
    // the cases expect, so it can never pass as one of them.
    try {
      processor.Execute();
    } catch (const Exception&) {
      Runs = processor.Runs;
      return ExitFailedByException;
    }
    Runs = processor.Runs;
    return processor.ExitStatus();
  }

  // The log file's lines without their time stamps, "$" for the temp folder.
  std::string LogText() const {
    std::string text = test::ReadFile(Log), out;
    // Each line loses everything up to and including its first "] ". The level tag ends in "]\t"
    // rather than "] ", so the tag survives.
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      line = line.substr(line.find("] ") + 2);
      for (size_t at; (at = line.find(Dir.Path())) != std::string::npos;) line.replace(at, Dir.Path().size(), "$");
      out += line + "\n";
      start = end + 1;
    }
    return out;
  }

  static constexpr int ExitFailedByException = 100;
};

TEST_F(CmdLine, WhatRunsAndWhatIsLogged) {
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> runs;  // "$" for the temp folder
    std::string log;
    int exitStatus;
  } cases[] = {
      // Only a log file: nothing runs, nothing is written.
      {{"logfile=$/run.log"}, {}, "", 2},
      {{"logfile=$/run.log", "just-a-word", "unknown=1"}, {}, "", 2},
      {{"SESSION=  $/a.qsn\t", "LogFile= $/run.log "}, {"$/a.qsn"}, "[info]\t$/a.qsn\n", 0},
      // The first occurrence counts.
      {{"logfile=$/run.log", "session=$/b.qsn", "session=$/a.qsn"}, {"$/b.qsn"}, "[info]\t$/b.qsn\n", 0},
      {{"logfile=$/run.log", "session=$/C.QSN"}, {}, "[info]\t$/C.QSN\n[error]\tinvalid session file: $/C.QSN\n", 1},
      {{"logfile=$/run.log", "session=$/none.qsn"}, {}, "[error]\tsession file: $/none.qsn not exists.\n", 1},
      {{"logfile=$/run.log", "workspace=$/none.txt", "session=$/a.qsn"},
       {},
       "[error]\tworkspace file: $/none.txt not exists.\n",
       1},
      {{"logfile=$/run.log", "sql=$/x.sql"},
       {},
       "[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql.\n",
       1},
  };
  for (const Case& c : cases) {
    // Each case starts without a log file, so the expected log holds only that case's own lines.
    std::remove(Log.c_str());
    EXPECT_EQ(Run(c.params), c.exitStatus) << c.params[0];
    std::vector<std::string> runs = c.runs;
    // Only the first character is replaced; every expected run starts with '$'.
    for (std::string& r : runs) r.replace(0, 1, Dir.Path());
    EXPECT_EQ(Runs, runs) << c.params[0];
    EXPECT_EQ(LogText(), c.log) << c.params[0];
  }
}

TEST_F(CmdLine, WorkspaceRunsEveryLineAndWinsOverSession) {
  // The workspace begins with a byte order mark and holds a blank line between its two entries.
  // The blank line is tried as a session with no name and fails, which gives status 1 while both
  // real sessions still run.
  test::WriteFile(Dir.File("ws.txt"), "\xEF\xBB\xBF" + Dir.File("a.qsn") + "\r\n\r\n" + Dir.File("b.qsn") + "\n");
  EXPECT_EQ(Run({"session=$/b.qsn", "workspace=$/ws.txt", "logfile=$/run.log"}), 1);  // the empty line fails
  EXPECT_EQ(Runs, (std::vector<std::string>{Dir.File("a.qsn"), Dir.File("b.qsn")}));
  // The workspace file is logged first, and the session parameter b.qsn does not run on its own
  // beside the workspace.
  EXPECT_EQ(LogText(), "[info]\t$/ws.txt\n[info]\t$/a.qsn\n[error]\tsession file:  not exists.\n[info]\t$/b.qsn\n");
}

TEST_F(CmdLine, RelativeSessionNameRunsWithItsFullPath) {
  const std::string oldDir = std::filesystem::current_path();
  // The current folder is switched so that ./a.qsn resolves against the temp folder, and it is
  // restored right after the run.
  std::filesystem::current_path(Dir.Path());
  EXPECT_EQ(Run({"session=./a.qsn", "logfile=run.log"}), 0);
  std::filesystem::current_path(oldDir);
  EXPECT_EQ(Runs, std::vector<std::string>{Dir.File("a.qsn")});
  EXPECT_EQ(LogText(), "[info]\t./a.qsn\n");  // logged as given
}

TEST_F(CmdLine, FailedItemOrLoadFailureGivesStatusOne) {
  test::WriteFile(Dir.File("ws.txt"), Dir.File("a.qsn") + "\n" + Dir.File("b.qsn") + "\n");
  // a.qsn gives false and b.qsn gives true.
  Runner = [](const std::string& file) { return file.find("a.qsn") == std::string::npos; };
  EXPECT_EQ(Run({"workspace=$/ws.txt"}), 1);
  EXPECT_EQ(Runs.size(), 2u);  // a failed conversion does not stop the workspace

  // A session that cannot be loaded fails alone: its reason reaches the log file and stderr,
  // and the next session still runs.
  Runner = [](const std::string& file) -> bool {
    if (file.find("a.qsn") != std::string::npos) throw Exception("bad session");
    return true;
  };
  // Captures stderr, where a session's load error must appear as well as in the log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"workspace=$/ws.txt", "logfile=$/run.log"}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error]\tbad session\n");
  EXPECT_EQ(Runs.size(), 2u);
  EXPECT_EQ(LogText(), "[info]\t$/ws.txt\n[info]\t$/a.qsn\n[error]\tbad session\n[info]\t$/b.qsn\n");
}

TEST_F(CmdLine, ErrorsReachStderrWithOrWithoutLogFile) {
  for (const char* log : {"", "logfile=$/run.log"}) {
    testing::internal::CaptureStderr();
    // When log is "", no logfile parameter is given, and the error must still reach stderr.
    Run({"session=$/none.qsn", log});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error]\tsession file: " + Dir.File("none.qsn") + " not exists.\n")
        << log;
  }
}

// A log file that is a source of the session: not a line goes into it, the refusal goes to
// stderr, and the next session of the workspace still runs.
TEST_F(CmdLine, LogFileThatIsASourceStaysUntouched) {
  test::WriteFile(Dir.File("ws.txt"), Dir.File("a.qsn") + "\n" + Dir.File("b.qsn") + "\n");
  Runner = [](const std::string& file) -> bool {
    if (file.find("a.qsn") != std::string::npos) throw ELogFileIsSource();
    return true;
  };
  testing::internal::CaptureStderr();
  // The log here is other.log, so Log is switched to it before LogText reads it.
  EXPECT_EQ(Run({"workspace=$/ws.txt", "logfile=$/other.log"}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error]\tLog File can not set to Source Data File.\n");
  EXPECT_EQ(Runs.size(), 2u);
  Log = Dir.File("other.log");
  EXPECT_EQ(LogText(), "[info]\t$/ws.txt\n[info]\t$/b.qsn\n");
}

TEST_F(CmdLine, UnknownParameterNames) {
  // Names match regardless of case and of spaces around them, so " Logfile =x" is known. Only
  // "sesion" and "x" are reported, and --help, which has no '=', does not count as a name.
  RecordingProcessor processor(std::vector<std::string>{"--help", "sesion=a.qsn", " Logfile =x", "SQL=", "DBServer=h",
                                                         "target_database=d", "x=1"});
  processor.Execute();
  EXPECT_EQ(processor.ExitStatus(), 2);
  EXPECT_EQ(processor.UnknownParamNames(), (std::vector<std::string>{"sesion", "x"}));
}

TEST_F(CmdLine, NoParametersRunNothing) {
  RecordingProcessor processor(std::vector<std::string>{});
  // Execute returns false when no parameters are given.
  EXPECT_FALSE(processor.Execute());
  EXPECT_EQ(processor.ExitStatus(), 2);
}

TEST(CmdLineServices, InstallRegistersTheRunAndARaisingUrlDownloader) {
  // After installation, the command-line run is registered.
  InstallCmdLineServices();
  EXPECT_TRUE(AppServices().RunCmdLine);
  test::TempDir dir;
  // Both URLs point at the local machine. Each must raise, but not with the no-downloader message,
  // and must leave no file behind.
  for (const char* url : {"ftp://127.0.0.1/a.csv", "http://127.0.0.1:1/a.csv"}) {
    try {
      DownloadSourceFile(url, dir.File("a.csv"));
      ADD_FAILURE() << url << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).find("No URL downloader"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(test::PathExists(dir.File("a.csv"))) << url;
  }
}

// "\r\n", "\n" and a lone "\r" each end a line. A last line without an ending still counts, a
// final line ending adds no empty line, and "a\r\r\n" gives "a" and then an empty line.
TEST(WorkspaceLines, LineEndsAndByteOrderMark) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\xEF\xBB\xBF" "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\n b \n", {"a", "", " b "}},  // kept as written
      {"a\r\r\n", {"a", ""}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    test::WriteFile(dir.File("ws.txt"), c.bytes);
    EXPECT_EQ(ReadWorkspaceLines(dir.File("ws.txt")), c.lines) << c.bytes;
  }
}

}  // namespace
}  // namespace quarlen
