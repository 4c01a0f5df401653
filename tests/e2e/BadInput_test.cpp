// quarlencmd against bad input, as users meet it: a damaged session file, a source that is a
// folder, a binary file or unreadable, a target that cannot be written or that fills the disk
// half-way. Each run must end with a clear error in the run log and exit status 1, never a
// crash or "Success", and every file that existed before is left as it was (or as its
// ".bak" copy).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/URtl.h"
#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // run.log
};

// Runs quarlencmd in the folder (also HOME) with the arguments; `prefix` goes before the
// program in the shell command (limits, traps).
std::string CmdLine(const std::vector<std::string>& args) {
  std::string command = ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  return command;
}

// Runs the shell command in the folder, which is also HOME.
Result RunShell(const test::TempDir& dir, const std::string& shellCommand) {
  std::string command = test::InFolderAsHome(dir.Path()) + shellCommand;
  Result result;
  result.status = test::RunCommand("(" + command + ") 2>&1", &result.output);
  result.log = test::ReadFile(dir.File("run.log"));
  return result;
}

Result RunCmd(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& prefix = "") {
  return RunShell(dir, prefix + "exec " + CmdLine(args));
}

// A CSV-to-CSV session; the caller replaces the source, the target and the error limit.
std::string Session(const std::string& source, const std::string& target, int errorsToAllow = 2) {
  return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Csv\r\nSourceStoreType=\r\n"
         "Columns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=" + source +
         "\r\nSourceUrl=\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\nSourceDelimiter=,\r\n"
         "SourceQuotedBy=\"\r\nSourceHeader=1\r\nSourceMultiLine=0\r\nSourceColumnCount=0\r\nDestFile=" + target +
         "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=1\r\nDestHeader=1\r\n"
         "DestTrailing=0\r\nDestReplaceCRLF=1\r\nFields=\r\nLoadRowsType=\r\nLoadRows=0\r\nSkipRows=0\r\n"
         "ErrorsToAllow=" + std::to_string(errorsToAllow) + "\r\nLogFile=\r\n";
}

// Every regular file below the folder with its bytes, the per-user folder left out.
std::map<std::string, std::string> Snapshot(const test::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    std::string name = entry.path().lexically_relative(dir.Path()).string();
    std::error_code ignored;  // a link that points at itself is no regular file
    if (entry.is_regular_file(ignored) && name.rfind(".config/", 0) != 0 && name != "run.log")
      files[name] = test::ReadFile(entry.path().string());
  }
  return files;
}

// Every file of `before` still holds its bytes, or its ".bak" copy does.
void ExpectKept(const test::TempDir& dir, const std::map<std::string, std::string>& before) {
  for (const auto& [name, bytes] : before) {
    if (test::ReadFile(dir.File(name)) == bytes && test::PathExists(dir.File(name))) continue;
    EXPECT_EQ(test::ReadFile(dir.File(name + ".bak")), bytes) << name << " lost its content";
  }
}

// A failed run: exit status 1, the run log says so (an error line, or the item "Failed")
// and names the file, and no item is reported as a success.
void ExpectClearFailure(const Result& r, const std::string& inLog) {
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_TRUE(r.log.find("[error]") != std::string::npos || r.log.find("Failed") != std::string::npos) << r.log;
  EXPECT_NE(r.log.find(inLog), std::string::npos) << "expected \"" << inLog << "\" in\n" << r.log;
  EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;  // sanitizers
}

// `Session` with another target type; an SQL script names its dialect and table.
std::string SessionOfType(const std::string& destType, const std::string& source, const std::string& target,
                          int errorsToAllow = 2) {
  std::string session = Session(source, target, errorsToAllow);
  session.replace(session.find("DestType=Csv"), 12, "DestType=" + destType);
  if (destType == "Sql") session += "DestDBType=PostgreSQL\r\nDestTable=orders\r\nDestMode=Insert\r\n";
  return session;
}

// How often `part` is in `text`.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Whether a run may have a mount namespace of its own, where file systems it mounts vanish with
// it (not without the privilege, or without unshare).
bool CanMountPrivately(const test::TempDir& dir) {
  return test::RunCommand("cd " + ShellQuote(dir.Path()) +
                          " && mkdir -p probe && unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs probe' "
                          ">/dev/null 2>&1 && rmdir probe") == 0;
}

// quarlencmd after `mounts` in a mount namespace of its own; `after` runs there once it ended
// (to copy out what a mount holds), and the result keeps quarlencmd's exit status.
Result RunCmdInOwnMounts(const test::TempDir& dir, const std::string& mounts, const std::vector<std::string>& args,
                         const std::string& after) {
  const std::string run = mounts + " && " + CmdLine(args) + "; status=$?; " + after + "; exit $status";
  return RunShell(dir, "exec unshare -m sh -c " + ShellQuote(run));
}

// Delimited text is always built: a run that says otherwise is a broken registration.
bool FormatsMissing(const Result& r) { return r.log.find("not supported in this build") != std::string::npos; }

const std::string OldTarget = "id,name\r\nold,row\r\n";

std::string Orders(int rows) {
  std::string text = "id,name,amount\r\n";
  for (int i = 1; i <= rows; ++i)
    text += std::to_string(i) + ",customer number " + std::to_string(i) + "," + std::to_string(i * 7) + ".50\r\n";
  return text;
}

class BadInput : public ::testing::Test {
 protected:
  test::TempDir Dir;
};

TEST_F(BadInput, SessionFileOfRandomBytes) {
  std::string bytes;
  uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 24);
  }
  test::WriteFile(Dir.File("damaged.qsn"), bytes);
  test::WriteFile(Dir.File("out.csv"), OldTarget);
  auto before = Snapshot(Dir);
  Result r = RunCmd(Dir, {"session=damaged.qsn", "logfile=run.log"});
  ExpectClearFailure(r, "damaged.qsn");
  EXPECT_EQ(Snapshot(Dir), before);  // nothing written, nothing changed
}

TEST_F(BadInput, NothingRunnableExitsWithTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"logfile=run.log"}, {"session=", "logfile=run.log"}, {"bogus=1"}}) {
    Result r = RunCmd(Dir, args);
    EXPECT_EQ(r.status, 2) << args[0] << "\n" << r.output;
  }
}

// The session the bad cases start from converts good input: exit 0, the old target kept as
// its ".bak" copy. So each failure below comes from the bad input alone.
TEST_F(BadInput, TheSameSessionOnGoodInputSucceeds) {
  test::WriteFile(Dir.File("orders.csv"), Orders(3));
  test::WriteFile(Dir.File("out.csv"), OldTarget);
  test::WriteFile(Dir.File("s.qsn"), Session("orders.csv", "out.csv"));
  Result r = RunCmd(Dir, {"session=s.qsn", "logfile=run.log"});
  ASSERT_FALSE(FormatsMissing(r)) << "the delimited-text path is not registered:\n" << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out.csv")),
            "\"id\",\"name\",\"amount\"\r\n\"1\",\"customer number 1\",\"7.50\"\r\n"
            "\"2\",\"customer number 2\",\"14.50\"\r\n\"3\",\"customer number 3\",\"21.50\"\r\n");
  EXPECT_EQ(test::ReadFile(Dir.File("out.csv.bak")), OldTarget);
}

// Sources the reader cannot use, and targets it cannot write: the run fails with a message
// naming the file, and the existing target (or the file in the target's way) is untouched.
struct FailCase {
  const char* name;
  std::function<void(const test::TempDir&)> setUp;
  std::string source, target;
  std::string inLog;  // text the error names
};

class BadInputRun : public ::testing::TestWithParam<FailCase> {};

TEST_P(BadInputRun, FailsClearlyAndKeepsFiles) {
  const FailCase& c = GetParam();
  test::TempDir dir;
  test::WriteFile(dir.File("orders.csv"), Orders(20));
  test::WriteFile(dir.File("out.csv"), OldTarget);
  c.setUp(dir);
  test::WriteFile(dir.File("s.qsn"), Session(c.source, c.target));
  auto before = Snapshot(dir);
  Result r = RunCmd(dir, {"session=s.qsn", "logfile=run.log"});
  ASSERT_FALSE(FormatsMissing(r)) << "the delimited-text path is not registered:\n" << r.log;
  ExpectClearFailure(r, c.inLog);
  ExpectKept(dir, before);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, BadInputRun,
    ::testing::Values(
        FailCase{"source_is_a_folder", [](const test::TempDir& d) { fs::create_directory(d.File("folder.csv")); },
                 "folder.csv", "out.csv", "folder.csv"},
        FailCase{"source_missing", [](const test::TempDir&) {}, "missing.csv", "out.csv", "missing.csv"},
        // Opening a pipe for reading waits for a writer, and a device may never end: both are
        // refused by what they are, before anything opens them.
        FailCase{"source_is_a_fifo",
                 [](const test::TempDir& d) { ASSERT_EQ(mkfifo(d.File("fifo.csv").c_str(), 0600), 0); }, "fifo.csv",
                 "out.csv", "Not a regular file: fifo.csv is a named pipe (FIFO)"},
        FailCase{"source_is_a_device", [](const test::TempDir&) {}, "/dev/zero", "out.csv",
                 "Not a regular file: /dev/zero is a character device"},
        // Root reads any file whatever its mode; a link that points at itself it cannot.
        FailCase{"source_unreadable",
                 [](const test::TempDir& d) {
                   if (geteuid() == 0) {
                     fs::create_symlink("loop.csv", d.File("loop.csv"));
                   } else {
                     test::WriteFile(d.File("loop.csv"), Orders(3));
                     fs::permissions(d.File("loop.csv"), fs::perms::none);
                   }
                 },
                 "loop.csv", "out.csv", "loop.csv"},
        // A plain file where the target's folder should be: no user, root included, can
        // create a file inside it.
        FailCase{"target_folder_not_writable",
                 [](const test::TempDir& d) { test::WriteFile(d.File("blocker"), "not a folder\n"); },
                 "orders.csv", "blocker/out.csv", "blocker"},
        FailCase{"target_is_a_folder", [](const test::TempDir& d) { fs::create_directory(d.File("outdir.csv")); },
                 "orders.csv", "outdir.csv", "outdir.csv"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// A log file that is a source: refused before a line is written into it, the refusal on
// stderr, the source byte for byte as it was, no target.
TEST_F(BadInput, LogFileThatIsASourceIsRefused) {
  test::WriteFile(Dir.File("orders.csv"), Orders(3));
  fs::create_directories(Dir.File("parts"));
  test::WriteFile(Dir.File("parts/a.csv"), Orders(2));
  test::WriteFile(Dir.File("parts/b.csv"), Orders(4));
  test::WriteFile(Dir.File("s.qsn"), Session("orders.csv", "out.csv"));
  std::string folder = Session("", "out.csv");
  folder.replace(folder.find("SourceType=Csv"), 14, "SourceType=CsvSet\r\nDataFolder=parts\r\nFilter=*.csv");
  test::WriteFile(Dir.File("folder.qsn"), folder);
  auto before = Snapshot(Dir);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"session=s.qsn", "logfile=orders.csv"},
           {"session=s.qsn", "logfile=" + Dir.File("orders.csv")},  // another spelling of the same file
           {"session=folder.qsn", "logfile=parts/b.csv"},           // the second item's source
       }) {
    Result r = RunCmd(Dir, args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.output, "[error]\tLog File can not set to Source Data File.\n") << args[1];
    EXPECT_EQ(Snapshot(Dir), before) << args[1];
  }
}

// What made a run fail reaches stderr as well as the log file, the log file named or not.
TEST_F(BadInput, FailureReasonsReachStderrAndTheLog) {
  test::WriteFile(Dir.File("orders.csv"), Orders(3));
  test::WriteFile(Dir.File("bad.csv"), "id,name\r\n1,a\r\n2,b,c\r\n3,c,d\r\n4,d,e\r\n");
  test::WriteFile(Dir.File("blocker"), "a file where the target's folder should be\n");
  test::WriteFile(Dir.File("unwritable.qsn"), Session("orders.csv", "blocker/out.csv"));
  test::WriteFile(Dir.File("errors.qsn"), Session("bad.csv", "out.csv", 1));
  std::string unknownType = Session("orders.csv", "out.csv");
  unknownType.replace(unknownType.find("DestType=Csv"), 12, "DestType=Parquet");
  test::WriteFile(Dir.File("unknown-type.qsn"), unknownType);
  test::WriteFile(Dir.File("s.QSN"), Session("orders.csv", "out.csv"));
  struct Case {
    std::string session;
    std::vector<std::string> lines;  // each in stderr and in the log
  } cases[] = {
      {"none.qsn", {"[error]\tsession file: none.qsn not exists."}},
      {"s.QSN", {"[error]\tinvalid session file: s.QSN"}},
      {"unknown-type.qsn", {"[error]\tTQuarlenSessionObjectFactory.NewDestOptions Error: Parquet"}},
      // What failed and why in one line; where in the program only in the debug log.
      {"unwritable.qsn",
       {"Convert Failed: blocker/out.csv: Can not create folder: blocker (\"blocker\" is a file, not a folder)\n"}},
      {"errors.qsn", {"Read Data Error, at: ", "Maxinum error count (1) exceeded. \n"}},
  };
  for (const Case& c : cases) {
    for (bool withLog : {true, false}) {
      std::remove(Dir.File("run.log").c_str());
      Result r = withLog ? RunCmd(Dir, {"session=" + c.session, "logfile=run.log"}) : RunCmd(Dir, {"session=" + c.session});
      EXPECT_EQ(r.status, 1) << c.session;
      for (const std::string& line : c.lines) {
        EXPECT_NE(r.output.find(line), std::string::npos) << c.session << ": " << line << " not in\n" << r.output;
        if (withLog) EXPECT_NE(r.log.find(line), std::string::npos) << c.session << ": " << line << " not in\n" << r.log;
      }
      EXPECT_EQ(r.log.find("ConvertSessionExecutor.Convert "), std::string::npos) << r.log;
    }
  }
}

// A run that finds nothing to convert has failed: the source folder is missing, or nothing in
// it matches the filter.
TEST_F(BadInput, NothingToConvertFails) {
  fs::create_directories(Dir.File("empty"));
  test::WriteFile(Dir.File("empty/notes.txt"), "no csv here\n");
  for (const char* folder : {"empty", "missing"}) {
    std::string session = Session("", "out.csv");
    session.replace(session.find("SourceType=Csv"), 14,
                    std::string("SourceType=CsvSet\r\nDataFolder=") + folder + "\r\nFilter=*.csv");
    test::WriteFile(Dir.File("s.qsn"), session);
    std::remove(Dir.File("run.log").c_str());
    Result r = RunCmd(Dir, {"session=s.qsn", "logfile=run.log"});
    const std::string error = std::string("[error]\tNothing to convert: no source item found in ") + folder + ".";
    EXPECT_EQ(r.status, 1) << folder;
    EXPECT_NE(r.log.find(error), std::string::npos) << r.log;
    EXPECT_NE(r.output.find(error), std::string::npos) << r.output;
    EXPECT_FALSE(test::PathExists(Dir.File("out.csv")));
  }
}

// A binary file renamed .csv: read as text, its "records" hold more values than the first
// one names, so they are refused into the bad-row file until the error limit stops the item.
TEST_F(BadInput, SourceThatIsABinaryFile) {
  std::string bytes;
  uint32_t state = 777;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes += static_cast<char>(state >> 24);
  }
  test::WriteFile(Dir.File("image.csv"), bytes);
  test::WriteFile(Dir.File("s.qsn"), Session("image.csv", "out.csv", 5));
  Result r = RunCmd(Dir, {"session=s.qsn", "logfile=run.log"});
  ASSERT_FALSE(FormatsMissing(r)) << "the delimited-text path is not registered:\n" << r.log;
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("Maxinum error count (5) exceeded."), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("End Convert"), std::string::npos) << r.log;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
}

// The file-size limit makes every write past 64 KiB fail with EFBIG (SIGXFSZ ignored, as a
// full disk would): the item fails whatever the error limit, never reported as a success,
// and the old target survives as itself or as its ".bak".
TEST_F(BadInput, WriteThatFailsHalfWay) {
  for (int errorsToAllow : {2, 0}) {  // 0: no limit, so the run goes on to the end
    test::TempDir dir;
    test::WriteFile(dir.File("orders.csv"), Orders(5000));  // about 200 KiB
    test::WriteFile(dir.File("out.csv"), OldTarget);
    test::WriteFile(dir.File("s.qsn"), Session("orders.csv", "out.csv", errorsToAllow));
    auto before = Snapshot(dir);
    // ulimit -f counts 512-byte blocks in sh.
    Result r = RunCmd(dir, {"session=s.qsn", "logfile=run.log"}, "trap '' XFSZ; ulimit -f 128; ");
    ASSERT_FALSE(FormatsMissing(r)) << "the delimited-text path is not registered:\n" << r.log;
    SCOPED_TRACE("ErrorsToAllow=" + std::to_string(errorsToAllow));
    ExpectClearFailure(r, "out.csv");
    ExpectKept(dir, before);
  }
}

// Every kind of text target is written beside the target and put in its place only when the
// item is complete. A write that fails half-way (the file-size limit, as in WriteThatFailsHalfWay)
// ends the item as one error naming the reason, and leaves the folder exactly as it was: the old
// target itself, no ".bak", no temporary file, and no new target where there was none. The same
// session with room to write replaces an existing target and keeps the old one as the ".bak".
TEST_F(BadInput, TextTargetsAreReplacedOnlyWhenComplete) {
  for (const char* type : {"Csv", "Json", "Xml", "Html", "Sql"}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(type) + (existing ? ", existing target" : ", new target"));
      test::TempDir dir;
      const std::string target = "out." + LowerCase(type);
      test::WriteFile(dir.File("orders.csv"), Orders(2000));  // over 80 KiB in every form
      if (existing) test::WriteFile(dir.File(target), OldTarget);
      test::WriteFile(dir.File("s.qsn"), SessionOfType(type, "orders.csv", target));
      const auto before = Snapshot(dir);
      Result r = RunCmd(dir, {"session=s.qsn", "logfile=run.log"}, "trap '' XFSZ; ulimit -f 64; ");
      ExpectClearFailure(r, "Convert Failed: " + target + ": Can not write file: " + target + " (File too large)\n");
      EXPECT_EQ(Count(r.log, "Can not write file"), 1u) << r.log;
      EXPECT_NE(r.log.find("Total Convert Records: 0\n"), std::string::npos) << r.log;
      EXPECT_EQ(Snapshot(dir), before);
      if (!existing) continue;

      r = RunCmd(dir, {"session=s.qsn", "logfile=run.log"});
      EXPECT_EQ(r.status, 0) << r.log;
      auto after = Snapshot(dir);
      EXPECT_GT(after[target].size(), 80000u);
      EXPECT_EQ(after[target + ".bak"], OldTarget);
      after.erase(target);
      after.erase(target + ".bak");
      EXPECT_EQ(after.size(), before.size() - 1) << "a temporary file is left";
    }
  }
}

// A workbook whose save fails half-way is named as not written, and the totals count none of
// its records, as for text targets; nothing is left in the folder.
TEST_F(BadInput, AWorkbookWhoseSaveFailsIsNamedAndNotCounted) {
  test::TempDir dir;
  test::WriteFile(dir.File("orders.csv"), Orders(3000));  // a workbook of over 100 KiB
  test::WriteFile(dir.File("s.qsn"), SessionOfType("Excel", "orders.csv", "out.xls") + "SheetName=S\r\n");
  const auto before = Snapshot(dir);
  Result r = RunCmd(dir, {"session=s.qsn", "logfile=run.log"}, "trap '' XFSZ; ulimit -f 32; ");
  ExpectClearFailure(r, "Convert Failed: out.xls: ");
  EXPECT_NE(r.log.find("File too large"), std::string::npos) << "the system's reason is given: " << r.log;
  EXPECT_NE(r.log.find("Not written: out.xls.\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Total Convert Records: 0\n"), std::string::npos) << r.log;
  EXPECT_EQ(Snapshot(dir), before);
}

// A folder added item after item into one existing target: a write that fails at the third
// file leaves the old target as it was, the items before it included.
TEST_F(BadInput, FolderIntoOneTargetIsReplacedOnlyWhenComplete) {
  fs::create_directories(Dir.File("parts"));
  for (const char* part : {"a", "b", "c"}) test::WriteFile(Dir.File(std::string("parts/") + part + ".csv"), Orders(1500));
  test::WriteFile(Dir.File("out.csv"), OldTarget);
  std::string folder = Session("", "out.csv");
  folder.replace(folder.find("SourceType=Csv"), 14, "SourceType=CsvSet\r\nDataFolder=parts\r\nFilter=*.csv");
  test::WriteFile(Dir.File("folder.qsn"), folder);
  const auto before = Snapshot(Dir);
  Result r = RunCmd(Dir, {"session=folder.qsn", "logfile=run.log"}, "trap '' XFSZ; ulimit -f 256; ");
  ExpectClearFailure(r, "Convert Failed: out.csv: Can not write file: out.csv (File too large)\n");
  EXPECT_NE(r.log.find("Not written: out.csv is left as it was."), std::string::npos) << r.log;
  EXPECT_EQ(Snapshot(Dir), before);
}

// A full disk (a small tmpfs of the run's own) ends the item at once as one error with the
// system's reason, the totals count no record as written, no row goes to the bad-row file, and
// the old target on that disk is whole.
TEST_F(BadInput, FullDiskEndsTheItemAsOneError) {
  if (!CanMountPrivately(Dir)) GTEST_SKIP() << "no mount namespace of our own here";
  fs::create_directories(Dir.File("disk"));
  fs::create_directories(Dir.File("after"));
  test::WriteFile(Dir.File("orders.csv"), Orders(5000));
  test::WriteFile(Dir.File("old.csv"), OldTarget);
  test::WriteFile(Dir.File("s.qsn"), Session("orders.csv", "disk/out.csv"));
  Result r = RunCmdInOwnMounts(Dir, "mount -t tmpfs -o size=64k tmpfs disk && cp old.csv disk/out.csv",
                               {"session=s.qsn", "logfile=run.log"}, "cp -a disk/. after/");
  ExpectClearFailure(r, "Convert Failed: disk/out.csv: Can not write file: disk/out.csv (No space left on device)\n");
  EXPECT_EQ(Count(r.log, "Can not write file"), 1u) << r.log;
  EXPECT_NE(r.log.find("Total Convert Records: 0\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Bad File"), std::string::npos) << r.log;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Dir.File("after"))) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"out.csv"});
  EXPECT_EQ(test::ReadFile(Dir.File("after/out.csv")), OldTarget);
}

// A target that cannot be written says why in the first line of its failure entry.
TEST_F(BadInput, UnwritableTargetNamesTheReason) {
  test::WriteFile(Dir.File("orders.csv"), Orders(3));
  fs::create_directories(Dir.File("outdir.csv"));
  test::WriteFile(Dir.File("folder.qsn"), Session("orders.csv", "outdir.csv"));
  Result r = RunCmd(Dir, {"session=folder.qsn", "logfile=run.log"});
  ExpectClearFailure(r, "Convert Failed: outdir.csv: Cannot write \"outdir.csv\": a folder of that name is in its place.\n");
  EXPECT_EQ(r.log.find("maybe opened in other programs"), std::string::npos) << r.log;

  if (!CanMountPrivately(Dir)) GTEST_SKIP() << "no mount namespace of our own here for a read-only file system";
  fs::create_directories(Dir.File("ro"));
  test::WriteFile(Dir.File("ro/out.csv"), OldTarget);
  test::WriteFile(Dir.File("ro.qsn"), Session("orders.csv", "ro/out.csv"));
  const auto before = Snapshot(Dir);
  std::remove(Dir.File("run.log").c_str());
  r = RunCmdInOwnMounts(Dir, "mount --bind ro ro && mount -o remount,bind,ro ro", {"session=ro.qsn", "logfile=run.log"},
                        "true");
  ExpectClearFailure(r, "Convert Failed: ro/out.csv: Cannot write \"ro/out.csv\": Read-only file system.\n");
  EXPECT_EQ(Snapshot(Dir), before);
}

// A log file that is the target, however it is named, is refused before a line is written:
// the target byte for byte as it was, no ".bak", nothing new.
TEST_F(BadInput, LogFileThatIsTheTargetIsRefused) {
  test::WriteFile(Dir.File("orders.csv"), Orders(3));
  test::WriteFile(Dir.File("out.csv"), OldTarget);
  fs::create_symlink("out.csv", Dir.File("link.log"));
  fs::create_hard_link(Dir.File("out.csv"), Dir.File("hard.log"));
  test::WriteFile(Dir.File("s.qsn"), Session("orders.csv", "out.csv"));
  test::WriteFile(Dir.File("new.qsn"), Session("orders.csv", "new.csv"));  // a target not made yet
  fs::create_directories(Dir.File("parts"));
  test::WriteFile(Dir.File("parts/a.csv"), Orders(2));
  std::string folder = Session("", "out.csv");
  folder.replace(folder.find("SourceType=Csv"), 14, "SourceType=CsvSet\r\nDataFolder=parts\r\nFilter=*.csv");
  test::WriteFile(Dir.File("folder.qsn"), folder);
  const auto before = Snapshot(Dir);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"session=s.qsn", "logfile=out.csv"},
           {"session=s.qsn", "logfile=./out.csv"},
           {"session=s.qsn", "logfile=" + Dir.File("out.csv")},
           {"session=s.qsn", "logfile=link.log"},
           {"session=s.qsn", "logfile=hard.log"},
           {"session=new.qsn", "logfile=new.csv"},
           {"session=folder.qsn", "logfile=out.csv"},
       }) {
    Result r = RunCmd(Dir, args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
    EXPECT_EQ(r.output, "[error]\tLog File can not set to Dest Data File.\n") << args[0] << " " << args[1];
    EXPECT_EQ(Snapshot(Dir), before) << args[0] << " " << args[1];
  }
}

// An SQL script whose session names no field (no Columns, SelectedColumnNames or Fields) has
// every column of the source, as every other target.
TEST_F(BadInput, SqlTargetWithoutFieldsWritesEveryColumn) {
  test::WriteFile(Dir.File("orders.csv"), "id,name,amount\r\n1,customer number 1,7.50\r\n2,\"O'Brien, Ann\",\r\n");
  test::WriteFile(Dir.File("s.qsn"), SessionOfType("Sql", "orders.csv", "out.sql"));
  Result r = RunCmd(Dir, {"session=s.qsn", "logfile=run.log"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out.sql")),
            "insert into \"orders\" (\"id\",\"name\",\"amount\") \r\n  values (1,'customer number 1',7.50) ;\r\n"
            "insert into \"orders\" (\"id\",\"name\",\"amount\") \r\n  values (2,'O''Brien, Ann',null) ;\r\n");
}

}  // namespace
