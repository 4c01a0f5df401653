// quarlencmd writing targets that are no plain file or that need care to replace: pipes and
// devices get the rows straight through, a link keeps leading to its file, a file mounted on
// its own and a folder that takes no new file, the mode of a file being replaced, the backup
// of a failed run, what a killed run leaves, and target names as long as a folder takes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/UBatchOptions.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

extern char** environ;

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

// A CSV source into `target` of `destType`, every record error allowed.
std::string SessionInto(const std::string& source, const std::string& target, const std::string& destType = "Csv") {
  return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=" + destType + "\r\nSourceFile=" + source +
         "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n"
         "DestFile=" + target + "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\n"
         "SheetName=Orders\r\nErrorsToAllow=0\r\n";
}

std::string Rows(int count) {
  std::string text = "id,name\r\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
  return text;
}

// What a CSV target holds for Rows(count).
std::string Written(int count) {
  std::string text = "\"id\",\"name\"\r\n";
  for (int i = 1; i <= count; ++i) text += "\"" + std::to_string(i) + "\",\"name " + std::to_string(i) + "\"\r\n";
  return text;
}

// Good rows and rows with a value too many, taking turns: each refused row is a line of the
// run log, so a run whose log nobody reads waits half-way.
std::string MixedRows(int count) {
  std::string text = "id,name\r\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + ",name " + std::to_string(i) + (i % 2 ? ",extra" : "") + "\r\n";
  return text;
}

std::string Quarlencmd(const std::vector<std::string>& args) {
  std::string line = ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) line += " " + ShellQuote(arg);
  return line;
}

struct Outcome {
  int status = -1;
  std::string output;  // what the shell line wrote to stdout and stderr
  std::string log;     // run.log
};

// A shell line in the folder, which is also HOME.
Outcome InFolder(const test::TempDir& dir, const std::string& line) {
  Outcome outcome;
  outcome.status = test::RunCommand(test::InFolderAsHome(dir.Path()) + "{ " + line + "\n} 2>&1", &outcome.output);
  outcome.log = test::ReadFile(dir.File("run.log"));
  return outcome;
}

Outcome RunSession(const test::TempDir& dir, const std::string& session, const std::string& prefix = "") {
  return InFolder(dir, prefix + Quarlencmd({"session=" + session, "logfile=run.log"}));
}

// The names in a folder (not below it).
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

int ModeOf(const std::string& file) { return static_cast<int>(fs::status(file).permissions()); }

// Whether this process may have mount points of its own (root, with unshare).
bool OwnMountsAllowed(const test::TempDir& dir) {
  return test::RunCommand("cd " + ShellQuote(dir.Path()) +
                          " && mkdir -p probe && unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs probe' "
                          ">/dev/null 2>&1 && rmdir probe") == 0;
}

// quarlencmd with its run log going into a pipe this object reads. The pipe holds a page: when
// the test stops reading, the run waits at its next log lines, its target open half-way.
class PausedRun {
 public:
  PausedRun(const test::TempDir& dir, const std::string& session) {
    const std::string fifo = dir.File("run.fifo");
    fs::remove(fifo);
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    FLog = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(FLog, F_SETPIPE_SZ, 4096);
    const std::string line = test::InFolderAsHome(dir.Path()) + "exec " +
                             Quarlencmd({"session=" + session, "logfile=run.fifo"}) + " >/dev/null 2>&1";
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    if (posix_spawn(&FPid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) FPid = -1;
  }
  ~PausedRun() {
    if (FPid > 0) Kill();
    ::close(FLog);
  }
  // Reads the log until it holds `text`; false when the run ended first.
  bool ReadUntil(const std::string& text) {
    Read([&] { return Log.find(text) != std::string::npos; });
    return Log.find(text) != std::string::npos && FPid > 0;
  }
  // Reads the rest of the log; the exit status of the run.
  int Finish() {
    Read([] { return false; });
    return FStatus;
  }
  void Kill() {
    ::kill(FPid, SIGKILL);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
  }

  std::string Log;

 private:
  template <typename TDone>
  void Read(TDone done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buffer[4096];
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      pollfd wait{FLog, POLLIN, 0};
      ::poll(&wait, 1, 50);
      const ssize_t got = ::read(FLog, buffer, sizeof buffer);
      if (got > 0) {
        Log.append(buffer, static_cast<size_t>(got));
        continue;
      }
      // Nothing to read: the log is not open yet, or no more; only an ended run ends the wait.
      int status = 0;
      if (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (FPid < 0) {
        for (ssize_t rest; (rest = ::read(FLog, buffer, sizeof buffer)) > 0;)
          Log.append(buffer, static_cast<size_t>(rest));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  pid_t FPid = -1;
  int FLog = -1;
  int FStatus = -1;
};

class TargetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(Dir.File("rows.csv"), Rows(3));
    fs::create_directories(Dir.File("out"));
  }
  test::TempDir Dir;
};

// A pipe read by another program, the run's own output through a link to its descriptor (the
// way /dev/stdout leads there) into gzip, and a device: each gets the rows in order and stays
// what it was; no temporary file, rename or ".bak" is made. A workbook, whose writer seeks in
// its file, reaches a pipe whole once it is complete.
TEST_F(TargetFiles, PipesAndDevicesGetTheRowsStraightThrough) {
  ASSERT_EQ(::mkfifo(Dir.File("out/pipe.csv").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(Dir.File("out/pipe.xls").c_str(), 0644), 0);
  fs::create_symlink("/proc/self/fd/1", Dir.File("out/stdout"));
  test::WriteFile(Dir.File("pipe.qsn"), SessionInto("rows.csv", "out/pipe.csv"));
  test::WriteFile(Dir.File("book.qsn"), SessionInto("rows.csv", "out/pipe.xls", "Excel"));
  test::WriteFile(Dir.File("stdout.qsn"), SessionInto("rows.csv", "out/stdout"));
  const std::set<std::string> before = NamesIn(Dir.File("out"));

  Outcome r = InFolder(Dir, "cat out/pipe.csv > got.csv & " + Quarlencmd({"session=pipe.qsn", "logfile=run.log"}) +
                                "; status=$?; wait; exit $status");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("got.csv")), Written(3));

  r = InFolder(Dir, "{ " + Quarlencmd({"session=stdout.qsn", "logfile=run.log"}) +
                        "; echo $? > status; } | gzip -c > got.gz && gzip -dc got.gz > unzipped.csv");
  EXPECT_EQ(test::ReadFile(Dir.File("status")), "0\n") << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("unzipped.csv")), Written(3));

  r = InFolder(Dir, "cat out/pipe.xls > got.xls & " + Quarlencmd({"session=book.qsn", "logfile=run.log"}) +
                        "; status=$?; wait; exit $status");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("got.xls")).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));

  // A reader that stops early: with the signal ignored the write fails, and the run says so.
  test::WriteFile(Dir.File("many.csv"), Rows(20000));
  test::WriteFile(Dir.File("many.qsn"), SessionInto("many.csv", "out/pipe.csv"));
  r = InFolder(Dir, "trap '' PIPE; head -c 10 out/pipe.csv > /dev/null & " +
                        Quarlencmd({"session=many.qsn", "logfile=run.log"}) + "; status=$?; wait; exit $status");
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("Can not write file: out/pipe.csv (Broken pipe)"), std::string::npos) << r.log;

  EXPECT_TRUE(fs::is_fifo(Dir.File("out/pipe.csv")));
  EXPECT_TRUE(fs::is_fifo(Dir.File("out/pipe.xls")));
  EXPECT_EQ(fs::read_symlink(Dir.File("out/stdout")), "/proc/self/fd/1");
  EXPECT_EQ(NamesIn(Dir.File("out")), before);

  // A device node of our own making, the same device as /dev/null.
  if (::mknod(Dir.File("out/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here (not root)";
  test::WriteFile(Dir.File("null.qsn"), SessionInto("rows.csv", "out/null"));
  r = RunSession(Dir, "null.qsn");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_TRUE(fs::is_character_file(Dir.File("out/null")));
  EXPECT_EQ(NamesIn(Dir.File("out")).count("null.bak"), 0u);
  EXPECT_EQ(NamesIn(Dir.File("out")).size(), before.size() + 1);
}

// DestFile=/dev/stdout and DestFile=/dev/null by those names, in a mount namespace whose /dev is
// a folder of its own (so the real nodes are never at stake): the rows reach the pipe, and both
// stay what they are.
TEST_F(TargetFiles, DevStdoutIntoAPipeAndDevNullByTheirNames) {
  ASSERT_TRUE(fs::is_character_file("/dev/null"));
  if (!OwnMountsAllowed(Dir)) GTEST_SKIP() << "no mount namespace of our own here";
  test::WriteFile(Dir.File("stdout.qsn"), SessionInto("rows.csv", "/dev/stdout"));
  test::WriteFile(Dir.File("null.qsn"), SessionInto("rows.csv", "/dev/null"));
  const std::string privateDev =
      "mount -t tmpfs -o size=64k tmpfs /dev && mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/urandom c 1 9"
      " && ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd /dev/fd";
  const std::string runs = "{ " + Quarlencmd({"session=stdout.qsn", "logfile=run.log"}) +
                           "; echo $? > stdout.status; } | gzip -c > got.gz; " +
                           Quarlencmd({"session=null.qsn", "logfile=run.log"}) +
                           "; echo $? > null.status; stat -c %F /dev/null /dev/stdout > kinds; ls -A /dev > listing";
  Outcome r = InFolder(Dir, "unshare -m sh -c " + ShellQuote(privateDev + " && " + runs));
  EXPECT_EQ(test::ReadFile(Dir.File("stdout.status")), "0\n") << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("null.status")), "0\n") << r.output << r.log;
  test::RunCommand("gzip -dc " + ShellQuote(Dir.File("got.gz")) + " > " + ShellQuote(Dir.File("got.csv")));
  EXPECT_EQ(test::ReadFile(Dir.File("got.csv")), Written(3));
  EXPECT_EQ(test::ReadFile(Dir.File("kinds")), "character special file\nsymbolic link\n");
  EXPECT_EQ(test::ReadFile(Dir.File("listing")), "fd\nnull\nstdout\nurandom\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A target that is a link stays that link: the file it leads to is replaced, and that file's
// backup and temporary file are beside it.
TEST_F(TargetFiles, ALinkedTargetIsReplacedBehindItsLink) {
  test::WriteFile(Dir.File("data/real.csv"), "old");
  test::WriteFile(Dir.File("data/real.csv.bak"), "older");
  fs::create_symlink("../data/real.csv", Dir.File("out/t.csv"));
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  Outcome r = RunSession(Dir, "s.qsn");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(fs::read_symlink(Dir.File("out/t.csv")), "../data/real.csv");
  EXPECT_EQ(test::ReadFile(Dir.File("data/real.csv")), Written(3));
  EXPECT_EQ(test::ReadFile(Dir.File("data/real.csv.bak")), "old");
  EXPECT_EQ(NamesIn(Dir.File("out")), std::set<std::string>{"t.csv"});
  EXPECT_EQ(NamesIn(Dir.File("data")), (std::set<std::string>{"real.csv", "real.csv.bak"}));
}

// A file mounted on its own can not be renamed over: a failed run leaves it and its older
// backup alone; a good one writes it in place once the new content is complete, its earlier
// content kept as the backup.
TEST_F(TargetFiles, AFileMountedOnItsOwnIsWrittenInPlace) {
  if (!OwnMountsAllowed(Dir)) GTEST_SKIP() << "no mount namespace of our own here";
  test::WriteFile(Dir.File("out/t.csv"), "under the mount");
  test::WriteFile(Dir.File("out/t.csv.bak"), "older");
  test::WriteFile(Dir.File("mounted.csv"), "old");
  fs::create_directories(Dir.File("folder.csv"));
  test::WriteFile(Dir.File("bad.qsn"), SessionInto("folder.csv", "out/t.csv"));
  test::WriteFile(Dir.File("good.qsn"), SessionInto("rows.csv", "out/t.csv"));
  const std::string runs = "mount --bind mounted.csv out/t.csv && " + Quarlencmd({"session=bad.qsn", "logfile=run.log"}) +
                           "; echo $? > bad.status; cp out/t.csv.bak bak-after-failure; " +
                           Quarlencmd({"session=good.qsn", "logfile=run.log"}) + "; echo $? > good.status";
  Outcome r = InFolder(Dir, "unshare -m sh -c " + ShellQuote(runs));
  EXPECT_EQ(test::ReadFile(Dir.File("bad.status")), "1\n") << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("bak-after-failure")), "older");
  EXPECT_EQ(test::ReadFile(Dir.File("good.status")), "0\n") << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("mounted.csv")), Written(3));
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "old");
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "under the mount");
  EXPECT_EQ(NamesIn(Dir.File("out")), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// A folder that takes no new file while its target can be written: the item fails before
// anything changes, naming the folder and the reason.
TEST_F(TargetFiles, AFolderThatTakesNoNewFileFailsTheItemFirst) {
  test::WriteFile(Dir.File("out/t.csv"), "old");
  test::WriteFile(Dir.File("out/t.csv.bak"), "older");
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  test::ReadOnlyFolder readOnly;
  if (!readOnly.Lock(Dir.File("out"))) GTEST_SKIP() << "no way to make a folder read-only here";
  Outcome r = RunSession(Dir, "s.qsn");
  readOnly.Unlock();
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  const std::string folder = fs::absolute(Dir.File("out")).string();
  const std::string reason = geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  EXPECT_NE(r.log.find("No new file can be made in the folder \"" + folder + "\": " + reason + "."), std::string::npos)
      << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "old");
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "older");
  EXPECT_EQ(NamesIn(Dir.File("out")), (std::set<std::string>{"t.csv", "t.csv.bak"}));
}

// Watched half-way: the temporary file of a 0600 target is 0600 and its own. Killed there, the
// run leaves the target and its older backup as they were; the next run into the target
// removes what the killed one left, for a long target name too.
TEST_F(TargetFiles, AKilledRunLeavesNothingForTheNextAndNothingReadable) {
  test::WriteFile(Dir.File("mixed.csv"), MixedRows(1500));
  for (const std::string& name : {std::string("t.csv"), std::string(246, 'n') + ".csv"}) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes");
    const std::string target = Dir.File("out/" + name);
    test::WriteFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    test::WriteFile(target + ".bak", "older");
    test::WriteFile(Dir.File("mixed.qsn"), SessionInto("mixed.csv", "out/" + name));
    test::WriteFile(Dir.File("rows.qsn"), SessionInto("rows.csv", "out/" + name));
    std::set<std::string> left;
    {
      PausedRun run(Dir, "mixed.qsn");
      ASSERT_TRUE(run.ReadUntil("Read Data Error")) << run.Log;
      for (const std::string& file : NamesIn(Dir.File("out")))
        if (file != name && file != name + ".bak") left.insert(file);
      ASSERT_EQ(left.size(), 1u);
      const std::string temp = Dir.File("out/" + *left.begin());
      EXPECT_LE(left.begin()->size(), 255u);
      EXPECT_EQ(ModeOf(temp), 0600);
      run.Kill();
    }
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(test::ReadFile(target + ".bak"), "older");
    EXPECT_EQ(NamesIn(Dir.File("out")).count(*left.begin()), 1u) << "the killed run left its file";

    Outcome r = RunSession(Dir, "rows.qsn");
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_EQ(NamesIn(Dir.File("out")), (std::set<std::string>{name, name + ".bak"}));
    EXPECT_EQ(test::ReadFile(target), Written(3));
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_EQ(test::ReadFile(target + ".bak"), "old");
    fs::remove(target);
    fs::remove(target + ".bak");
  }
}

// The folder of the target turns read-only during the run: the item fails, the target and its
// older backup stay, and the temporary file that can no longer be removed is emptied and named
// in the log.
TEST_F(TargetFiles, AFolderMadeReadOnlyDuringTheRun) {
  test::WriteFile(Dir.File("mixed.csv"), MixedRows(1500));
  test::WriteFile(Dir.File("out/t.csv"), "old");
  test::WriteFile(Dir.File("out/t.csv.bak"), "older");
  test::WriteFile(Dir.File("mixed.qsn"), SessionInto("mixed.csv", "out/t.csv"));
  test::ReadOnlyFolder readOnly;
  PausedRun run(Dir, "mixed.qsn");
  ASSERT_TRUE(run.ReadUntil("Read Data Error")) << run.Log;
  if (!readOnly.Lock(Dir.File("out"))) GTEST_SKIP() << "no way to make a folder read-only here";
  EXPECT_EQ(run.Finish(), 1) << run.Log;
  readOnly.Unlock();
  std::set<std::string> names = NamesIn(Dir.File("out"));
  names.erase("t.csv");
  names.erase("t.csv.bak");
  ASSERT_EQ(names.size(), 1u);
  const std::string temp = "out/" + *names.begin();
  EXPECT_EQ(fs::file_size(Dir.File(temp)), 0u);
  EXPECT_NE(run.Log.find("Can not remove the temporary file \"" + temp + "\""), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("it was emptied."), std::string::npos) << run.Log;
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "old");
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "older");
}

// A run that fails, before its output is complete or at its end, never replaces or removes
// an older backup: text and workbook targets alike.
TEST_F(TargetFiles, AFailedRunKeepsTheOlderBackup) {
  test::WriteFile(Dir.File("many.csv"), Rows(20000));
  fs::create_directories(Dir.File("folder.csv"));
  for (const std::string& type : {"Csv", "Excel"}) {
    SCOPED_TRACE(type);
    const std::string target = type == "Csv" ? "out/t.csv" : "out/t.xlsx";
    test::WriteFile(Dir.File("first.qsn"), SessionInto("rows.csv", target, type));
    test::WriteFile(Dir.File("folder.qsn"), SessionInto("folder.csv", target, type));
    test::WriteFile(Dir.File("many.qsn"), SessionInto("many.csv", target, type));
    ASSERT_EQ(RunSession(Dir, "first.qsn").status, 0);
    test::WriteFile(Dir.File(target + ".bak"), "older");
    const std::string current = test::ReadFile(Dir.File(target));
    const std::set<std::string> names = NamesIn(Dir.File("out"));
    for (const auto& [session, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"folder.qsn", ""}, {"many.qsn", "trap '' XFSZ; ulimit -f 100; "}}) {
      SCOPED_TRACE(session);
      Outcome r = RunSession(Dir, session, prefix);
      EXPECT_EQ(r.status, 1) << r.output << r.log;
      EXPECT_EQ(test::ReadFile(Dir.File(target)), current);
      EXPECT_EQ(test::ReadFile(Dir.File(target + ".bak")), "older");
      EXPECT_EQ(NamesIn(Dir.File("out")), names);
    }
  }
}

// Target names of 240 to 255 bytes convert, and the second run keeps the first one's output
// as the backup: under the name with ".bak" where that fits, else under a shortened one that
// the log names.
TEST_F(TargetFiles, LongTargetNamesConvertAndKeepTheirBackup) {
  for (size_t length : {240u, 250u, 255u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    const std::string name = std::string(length - 4, 'x') + ".csv";
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/" + name));
    Outcome r = RunSession(Dir, "s.qsn");
    ASSERT_EQ(r.status, 0) << r.output << r.log;
    test::WriteFile(Dir.File("rows.csv"), Rows(2));
    r = RunSession(Dir, "s.qsn");
    test::WriteFile(Dir.File("rows.csv"), Rows(3));
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("out/" + name)), Written(2));
    std::set<std::string> names = NamesIn(Dir.File("out"));
    ASSERT_EQ(names.size(), 2u);
    names.erase(name);
    const std::string backup = *names.begin();
    EXPECT_EQ(test::ReadFile(Dir.File("out/" + backup)), Written(3));
    if (length + 4 <= 255) {
      EXPECT_EQ(backup, name + ".bak");
    } else {
      EXPECT_NE(r.log.find("The backup of out/" + name + " is out/" + backup), std::string::npos) << r.log;
    }
  }
}

}  // namespace
