// quarlencmd writing targets that are no plain file or that need care to replace: pipes and
// devices get the rows straight through (a pipe nobody reads is named before the run waits), a
// link keeps leading to its file, a file mounted on its own and a folder or file that takes
// nothing, the mode of a file being replaced, the backup of a failed run and of one the error
// limit stopped (and the folders made for it), a backup's place taken by a folder, a target that
// is the source by another name, a ".bak" another user keeps in a shared folder, what a killed
// run leaves (temporary and lock files, another user's too, and a user's file named like them),
// target names as long as a folder takes or ending in "/", two runs into one target, a target on
// a full disk, runs that Ctrl-C, SIGTERM or SIGHUP stop in their records, in a wait or at each
// step of putting the target in place, and a log whose pipe's reader leaves or whose disk is
// full. Every failed item says what became of its target.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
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

// `session` with other record errors allowed, and other values of keys ("SheetName=A\r\n").
std::string Allowing(std::string session, int errors, const std::string& keys = "") {
  session.replace(session.find("ErrorsToAllow=0"), 15, "ErrorsToAllow=" + std::to_string(errors));
  for (size_t at = 0; at < keys.size();) {
    const size_t end = keys.find("\r\n", at) + 2;
    const std::string line = keys.substr(at, end - at);
    const size_t old = session.find("\r\n" + line.substr(0, line.find('=') + 1));
    if (old == std::string::npos) session += line;
    else session.replace(old + 2, session.find("\r\n", old + 2) + 2 - (old + 2), line);
    at = end;
  }
  return session;
}

// A folder of CSV files into one target instead of one file.
std::string FolderInto(const std::string& folder, const std::string& target) {
  std::string session = SessionInto("", target);
  session.replace(session.find("SourceType=Csv"), 14, "SourceType=CsvSet\r\nDataFolder=" + folder + "\r\nFilter=*.csv");
  return session;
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

std::string Quarlencmd(const std::vector<std::string>& args, const std::string& program = "quarlencmd") {
  std::string line = ShellQuote(test::ProgramPath(program));
  for (const std::string& arg : args) line += " " + ShellQuote(arg);
  return line;
}

// quarlencmd (or `program`) started in the folder (which is also HOME), its output thrown away;
// Ctrl-C, SIGTERM and SIGHUP reach it as a terminal delivers them (not ignored, as for a job
// started with "&"). The process id, or -1.
pid_t StartQuarlencmd(const test::TempDir& dir, const std::vector<std::string>& args,
                      const std::string& program = "quarlencmd") {
  const std::string line =
      test::InFolderAsHome(dir.Path()) + "exec " + Quarlencmd(args, program) + " >/dev/null 2>&1";
  const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t plain, none;
  sigemptyset(&none);
  sigemptyset(&plain);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&plain, signal);
  posix_spawnattr_setsigdefault(&attributes, &plain);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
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
    FPid = StartQuarlencmd(dir, {"session=" + session, "logfile=run.fifo"});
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
  void Signal(int signal) { ::kill(FPid, signal); }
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
  EXPECT_NE(r.log.find("Can not write file: out/pipe.csv (the program reading it closed it)"), std::string::npos)
      << r.log;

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

// A folder that takes no new file while its target can be written, and a target file that can
// not be written: the item fails before anything changes, naming the reason, and says that the
// target is left as it was.
TEST_F(TargetFiles, AFolderOrATargetThatTakesNothingFailsTheItemFirst) {
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  const std::string folder = fs::absolute(Dir.File("out")).string();
  const std::string reason = geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  const struct {
    std::string locked, refusal;
  } cases[] = {
      {"out", "No new file can be made in the folder \"" + folder + "\": " + reason + "."},
      {"out/t.csv", "Convert Failed: out/t.csv: Cannot write \"out/t.csv\": " + reason + ".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    test::WriteFile(Dir.File("out/t.csv"), "old");
    test::WriteFile(Dir.File("out/t.csv.bak"), "older");
    test::ReadOnlyFolder readOnly;
    if (!readOnly.Lock(Dir.File(c.locked))) GTEST_SKIP() << "no way to make a folder or a file read-only here";
    Outcome r = RunSession(Dir, "s.qsn");
    readOnly.Unlock();
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find(c.refusal), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Not written: out/t.csv is left as it was.\n"), std::string::npos) << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "old");
    EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "older");
    EXPECT_EQ(NamesIn(Dir.File("out")), (std::set<std::string>{"t.csv", "t.csv.bak"}));
  }
}

// The backup's place taken by a folder: the item fails, and the target and the folder stay as
// they were, for a text target and both kinds of workbook; the log says the target was not
// written.
TEST_F(TargetFiles, ABackupPlaceTakenByAFolderFailsTheItem) {
  for (const auto& [target, type] : std::vector<std::pair<std::string, std::string>>{
           {"out/t.csv", "Csv"}, {"out/t.xlsx", "Excel"}, {"out/t.xls", "Excel"}}) {
    SCOPED_TRACE(target);
    fs::remove_all(Dir.File("out"));
    test::WriteFile(Dir.File(target), "old");
    test::WriteFile(Dir.File(target + ".bak/inside"), "kept");
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", target, type));
    Outcome r = RunSession(Dir, "s.qsn");
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("Can not keep a backup of " + target + " as " + target + ".bak (a folder of that name"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Not written: " + target + " is left as it was.\n"), std::string::npos) << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File(target)), "old");
    EXPECT_EQ(test::ReadFile(Dir.File(target + ".bak/inside")), "kept");
    EXPECT_EQ(NamesIn(Dir.File("out")).size(), 2u);
  }
}

// The start of a shell line that runs quarlencmd as user 4242 with this test's HOME (only root
// can set up files of other users and drop to one here); "" when that can not be done.
std::string AsRunUser() {
  if (geteuid() != 0) return "";
  const std::string asRunUser = "setpriv --reuid=4242 --regid=4242 --clear-groups ";
  if (test::RunCommand(asRunUser + "true 2>/dev/null") != 0) return "";
  return asRunUser + "env HOME=\"$HOME\" XDG_CONFIG_HOME=\"$XDG_CONFIG_HOME\" ";
}

// A ".bak" that another user keeps in a folder anyone may write (with the sticky bit, as /tmp)
// can not be replaced by this user's run: the run finds that out before it replaces anything,
// says why, names the target as not written and fails, and the target and that ".bak" stay as
// they were: the earlier content is still the target's, run after run. For a text target and
// both kinds of workbook. Root ignores the sticky bit: the run is another user's, the ".bak" a
// third user's.
TEST_F(TargetFiles, ABackupAnotherUserKeepsInASharedFolderLeavesTheTargetAsItWas) {
  const std::string prefix = AsRunUser();
  if (prefix.empty()) GTEST_SKIP() << "only root can set up the files of two other users and run as one (setpriv)";
  for (const auto& [target, type] : std::vector<std::pair<std::string, std::string>>{
           {"shared/t.csv", "Csv"}, {"shared/t.xlsx", "Excel"}, {"shared/t.xls", "Excel"}}) {
    SCOPED_TRACE(target);
    fs::remove_all(Dir.File("shared"));
    fs::create_directories(Dir.File("shared"));
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", target, type));
    ASSERT_EQ(test::RunCommand("cd " + ShellQuote(Dir.Path()) + " && chown -R 4242:4242 . && chown root:root shared && chmod 1777 shared"), 0);
    ASSERT_EQ(RunSession(Dir, "s.qsn", prefix).status, 0);
    const std::string first = test::ReadFile(Dir.File(target));
    test::WriteFile(Dir.File(target + ".bak"), "older");
    ASSERT_EQ(test::RunCommand("chown 4343:4343 " + ShellQuote(Dir.File(target + ".bak"))), 0);
    const std::set<std::string> names = NamesIn(Dir.File("shared"));
    for (int run = 2; run <= 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      fs::remove(Dir.File("run.log"));
      Outcome r = RunSession(Dir, "s.qsn", prefix);
      EXPECT_EQ(r.status, 1) << r.output << r.log;
      for (const std::string& line :
           {"Convert Failed: " + target + ": Can not keep a backup of " + target + " as " + target +
                ".bak (Operation not permitted); the existing file is left unchanged.\n",
            "Not written: " + target + " is left as it was.\n", std::string("Total Convert Records: 0\n")})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
      EXPECT_EQ(test::ReadFile(Dir.File(target)), first);
      EXPECT_EQ(test::ReadFile(Dir.File(target + ".bak")), "older");
      EXPECT_EQ(NamesIn(Dir.File("shared")), names);
    }
  }
}

// Another user's file in a folder anyone may write (with the sticky bit, as /tmp) can not be
// replaced by this user's run: the folder lets only a file's owner rename or remove it, so no
// second name of it that the run makes could go again either. The run finds that out before it
// makes anything, says why, names the target as not written and fails, run after run, with or
// without a ".bak" of the run's user: no ".quarlen-" name stays and the file keeps its one name.
// For a text target and both kinds of workbook. A file of the run's user in such a folder of
// another user's is replaced as always.
TEST_F(TargetFiles, AnotherUsersTargetInASharedFolderIsRefusedBeforeAnythingIsMade) {
  const std::string prefix = AsRunUser();
  if (prefix.empty()) GTEST_SKIP() << "only root can set up another user's file and run as a third user (setpriv)";
  const struct {
    std::string target, type;
    int owner;
    bool backup;
  } cases[] = {
      {"shared/t.csv", "Csv", 4343, false},
      {"shared/t.csv", "Csv", 4343, true},  // a ".bak" of the run's user beside it
      {"shared/t.xlsx", "Excel", 4343, false},
      {"shared/t.xls", "Excel", 4343, false},
      {"shared/t.csv", "Csv", 4242, true},  // the run's user's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " of user " + std::to_string(c.owner) + (c.backup ? " with a .bak" : ""));
    fs::remove_all(Dir.File("shared"));
    test::WriteFile(Dir.File(c.target), "old");
    if (c.backup) test::WriteFile(Dir.File(c.target + ".bak"), "older");
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", c.target, c.type));
    ASSERT_EQ(test::RunCommand("cd " + ShellQuote(Dir.Path()) +
                               " && chown -R 4242:4242 . && chown root:root shared && chmod 1777 shared && chmod 666 " +
                               ShellQuote(c.target) + " && chown " + std::to_string(c.owner) + " " + ShellQuote(c.target)),
              0);
    const bool own = c.owner == 4242;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      fs::remove(Dir.File("run.log"));
      Outcome r = RunSession(Dir, "s.qsn", prefix);
      std::set<std::string> names = {fs::path(c.target).filename().string()};
      if (c.backup || own) names.insert(*names.begin() + ".bak");
      EXPECT_EQ(NamesIn(Dir.File("shared")), names);
      EXPECT_EQ(fs::hard_link_count(Dir.File(c.target)), 1u);
      if (own) {
        EXPECT_EQ(r.status, 0) << r.output << r.log;
        EXPECT_EQ(test::ReadFile(Dir.File(c.target)), Written(3));
        continue;
      }
      EXPECT_EQ(r.status, 1) << r.output << r.log;
      for (const std::string& line :
           {"Convert Failed: " + c.target + ": Cannot write \"" + c.target +
                "\": it belongs to another user, and its folder \"shared\" lets only a file's owner replace it.\n",
            "Not written: " + c.target + " is left as it was.\n", std::string("Total Convert Records: 0\n")})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
      EXPECT_EQ(r.log.find("left by a run that did not end"), std::string::npos) << r.log;
      EXPECT_EQ(test::ReadFile(Dir.File(c.target)), "old");
      if (c.backup) EXPECT_EQ(test::ReadFile(Dir.File(c.target + ".bak")), "older");
    }
  }
}

namespace {

// Every name below `folder`, links not followed, but the run's log and the per-user folder.
std::set<std::string> TreeOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (name != "run.log" && !name.starts_with(".config")) names.insert(name);
  }
  return names;
}

}  // namespace

// A target that is the source under another name is refused before anything is made: through
// folders that do not exist yet ("x/../rows.csv" is "rows.csv" once "x" is made), through ones
// that do, and past a link, whose ".." leads to the parent of the folder it leads to. The source
// stays byte for byte; no folder and no ".bak" is made. A name that only looks like the source
// written out is not refused.
TEST_F(TargetFiles, ATargetThatIsTheSourceIsRefusedByAnyName) {
  fs::create_directories(Dir.File("out/sub"));
  fs::create_directory_symlink("out/sub", Dir.File("deep"));
  const std::string source = test::ReadFile(Dir.File("rows.csv"));
  const struct {
    std::string target;
    bool folderX = false;
  } cases[] = {
      {"x/../rows.csv"}, {"x/../rows.csv", true}, {"a/b/../../rows.csv"}, {"./y/../rows.csv"}, {"z/./../rows.csv"},
      {"deep/q/../../../rows.csv"},  // out/sub/q/../../..: the source's folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + (c.folderX ? ", x made before" : ""));
    fs::remove_all(Dir.File("x"));
    if (c.folderX) fs::create_directories(Dir.File("x"));
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", c.target));
    fs::remove(Dir.File("run.log"));
    const std::set<std::string> before = TreeOf(Dir.Path());
    Outcome r = RunSession(Dir, "s.qsn");
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    for (const std::string& line :
         {"The target file \"" + c.target + "\" is the source file \"rows.csv\"; choose another target file.\n",
          "Not written: " + c.target + " is left as it was.\n"})
      EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("rows.csv")), source);
    EXPECT_EQ(TreeOf(Dir.Path()), before);
  }

  // Past the link, "deep/w/../../rows.csv" is out/rows.csv.
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "deep/w/../../rows.csv"));
  Outcome r = RunSession(Dir, "s.qsn");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out/rows.csv")), Written(3));
  EXPECT_EQ(test::ReadFile(Dir.File("rows.csv")), source);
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

namespace {

// Six records, the second and the fourth with a value too many.
const std::string TwoBadInSix = "id,name\r\n1,a\r\n2,b,x\r\n3,c\r\n4,d,y\r\n5,e\r\n6,f\r\n";

}  // namespace

// The error limit stops an item: it has failed, and its target and an older ".bak" stay byte
// for byte as they were, for every kind of target, a sheet added to a workbook and a folder
// run into one target; the log says the target was not written and the totals count nothing.
// Within the limit the item reads its source to the end and writes its target.
TEST_F(TargetFiles, TheErrorLimitLeavesTheTargetAsItWas) {
  test::WriteFile(Dir.File("bad.csv"), TwoBadInSix);
  const struct {
    std::string type, target, keys;
    bool folder = false;
  } cases[] = {
      {"Csv", "out/t.csv", ""},
      {"Txt", "out/t.txt", ""},
      {"Json", "out/t.json", ""},
      {"Xml", "out/t.xml", ""},
      {"Html", "out/t.html", ""},
      {"Sql", "out/t.sql", "DestDBType=PostgreSQL\r\nDestTable=orders\r\nDestMode=Insert\r\n"},
      {"Excel", "out/t.xlsx", ""},
      {"Excel", "out/t.xls", ""},
      {"Excel", "out/t.xlsx", "SheetName=Added\r\nSaveType=Append\r\n"},  // a sheet added to it
      {"Csv", "out/all.csv", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.keys);
    fs::remove_all(Dir.File("out"));
    fs::remove_all(Dir.File("parts"));
    test::WriteFile(Dir.File("parts/a.csv"), Rows(3));
    auto session = [&](const std::string& source, int errors) {
      std::string text = c.folder ? FolderInto("parts", c.target) : SessionInto(source, c.target, c.type);
      return Allowing(text, errors, c.keys);
    };
    test::WriteFile(Dir.File("first.qsn"), session("rows.csv", 1));
    ASSERT_EQ(RunSession(Dir, "first.qsn").status, 0);
    test::WriteFile(Dir.File(c.target + ".bak"), "older");
    test::WriteFile(Dir.File("parts/b.csv"), TwoBadInSix);
    const std::string before = test::ReadFile(Dir.File(c.target));
    const std::set<std::string> names = NamesIn(Dir.File("out"));
    test::WriteFile(Dir.File("bad.qsn"), session("bad.csv", 1));
    Outcome r = RunSession(Dir, "bad.qsn");
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File(c.target)), before);
    EXPECT_EQ(test::ReadFile(Dir.File(c.target + ".bak")), "older");
    EXPECT_EQ(NamesIn(Dir.File("out")), names);
    for (const std::string& line :
         {std::string("Maxinum error count (1) exceeded."), "Not written: " + c.target + " is left as it was.\n",
          std::string("Total Convert Records: 0\n")})
      EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    if (c.folder) EXPECT_NE(r.log.find("Failed (partly) files:\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
  }

  // Within the limit: the target holds the good records, the bad ones are in the bad-row file.
  test::WriteFile(Dir.File("within.qsn"), Allowing(SessionInto("bad.csv", "out/t.csv"), 2));
  Outcome r = RunSession(Dir, "within.qsn");
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")),
            "\"id\",\"name\"\r\n\"1\",\"a\"\r\n\"3\",\"c\"\r\n\"5\",\"e\"\r\n\"6\",\"f\"\r\n");
  EXPECT_EQ(test::ReadFile(Dir.File(".config/Quarlen/bad_bad.txt")),
            "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\",\"b\",\"x\"\r\n\"4\",\"d\",\"y\"\r\n");
  EXPECT_NE(r.log.find("Total Convert Records: 4\n"), std::string::npos) << r.log;

  // A target in folders the run made for it: they go again, deepest first; the one that was
  // there before stays.
  for (const auto& [target, type] : std::vector<std::pair<std::string, std::string>>{
           {"new/deep/t.csv", "Csv"}, {"out/new/deep/t.xlsx", "Excel"}}) {
    SCOPED_TRACE(target);
    test::WriteFile(Dir.File("deep.qsn"), Allowing(SessionInto("bad.csv", target, type), 1));
    r = RunSession(Dir, "deep.qsn");
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find("Not written: " + target + ".\n"), std::string::npos) << r.log;
    EXPECT_FALSE(test::PathExists(Dir.File("new")));
    EXPECT_FALSE(test::PathExists(Dir.File("out/new")));
    EXPECT_TRUE(fs::is_directory(Dir.File("out")));
  }
}

namespace {

// The sheets of a workbook (or of its ".bak") with their row counts ("A:3 B:5"), as the peers
// read them.
std::string SheetsOf(const std::string& file) {
  const std::string program =
      file.ends_with(".xls") || file.ends_with(".xls.bak")
          ? "import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\n"
            "print(' '.join('%s:%d' % (s.name, s.nrows) for s in b.sheets()))\n"
          : "import sys, openpyxl\nb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), read_only=True)\n"
            "print(' '.join('%s:%d' % (s.title, sum(1 for _ in s.iter_rows())) for s in b.worksheets))\n";
  std::string out;
  test::RunCommand("/usr/bin/python3 -c " + ShellQuote(program) + " " + ShellQuote(file) + " 2>&1", &out);
  return out;
}

// quarlencmd in the background with its own log; Wait gives its exit status.
class BackgroundRun {
 public:
  BackgroundRun(const test::TempDir& dir, const std::string& session, const std::string& log,
                const std::string& program = "quarlencmd")
      : FDir(dir), FLog(log), FPid(StartQuarlencmd(dir, {"session=" + session, "logfile=" + log}, program)) {}
  ~BackgroundRun() {
    if (Ended()) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  std::string Log() const { return test::ReadFile(FDir.File(FLog)); }
  bool Ended() const {
    int status = 0;
    if (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return FPid <= 0;
  }
  void Signal(int signal) const { ::kill(FPid, signal); }
  // Until the log holds `text` (true) or the run ended (false).
  bool LogShows(const std::string& text) const {
    for (int i = 0; i < 1200 && !Ended(); ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Log().find(text) != std::string::npos;
  }
  int Wait() const {
    for (int i = 0; i < 2400 && !Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return FStatus;
  }

 private:
  const test::TempDir& FDir;
  std::string FLog;
  mutable pid_t FPid;
  mutable int FStatus = -1;
};

}  // namespace

// A run into a file that another run is writing waits for it, says so once in its log, and
// goes on from what the other left: a second sheet in the workbook the first saved, or a text
// file that replaces the first run's, which becomes its backup.
TEST_F(TargetFiles, ASecondRunIntoATargetWaitsForTheFirst) {
  test::WriteFile(Dir.File("mixed.csv"), MixedRows(1500));
  for (const std::string target : {"out/w.xlsx", "out/t.csv"}) {
    SCOPED_TRACE(target);
    fs::remove_all(Dir.File("out"));
    const bool book = target.ends_with(".xlsx");
    const std::string type = book ? "Excel" : "Csv";
    if (book) {
      test::WriteFile(Dir.File("start.qsn"), SessionInto("rows.csv", target, type));
      ASSERT_EQ(RunSession(Dir, "start.qsn").status, 0);
    }
    const std::string append = "SaveType=Append\r\n";
    test::WriteFile(Dir.File("a.qsn"), Allowing(SessionInto("mixed.csv", target, type), 0, "SheetName=A\r\n" + append));
    test::WriteFile(Dir.File("b.qsn"), Allowing(SessionInto("rows.csv", target, type), 0, "SheetName=B\r\n" + append));
    PausedRun first(Dir, "a.qsn");
    ASSERT_TRUE(first.ReadUntil("Read Data Error")) << first.Log;
    const std::set<std::string> names = NamesIn(Dir.File("out"));
    BackgroundRun second(Dir, "b.qsn", "b.log");
    const std::string waiting = "Waiting for \"" + target + "\": another run is writing it.\n";
    ASSERT_TRUE(second.LogShows(waiting)) << second.Log();
    EXPECT_FALSE(second.Ended());
    EXPECT_EQ(NamesIn(Dir.File("out")), names) << "the waiting run made nothing yet";
    EXPECT_EQ(first.Finish(), 1) << first.Log;  // its refused records
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    const std::string log = second.Log();
    EXPECT_EQ(log.find(waiting, log.find(waiting) + 1), std::string::npos) << "said once: " << log;
    if (book) {
      EXPECT_EQ(SheetsOf(Dir.File(target)), "Orders:4 A:751 B:4\n");
    } else {
      EXPECT_EQ(test::ReadFile(Dir.File(target)), Written(3));
      std::string firstRun = "\"id\",\"name\"\r\n";
      for (int i = 2; i <= 1500; i += 2)
        firstRun += "\"" + std::to_string(i) + "\",\"name " + std::to_string(i) + "\"\r\n";
      EXPECT_EQ(test::ReadFile(Dir.File(target + ".bak")), firstRun);
    }
    EXPECT_EQ(NamesIn(Dir.File("out")).size(), 2u) << "the target and its backup";
  }
}

// Two runs started at once, each adding a sheet to one existing workbook: neither sheet is
// lost, again and again.
TEST_F(TargetFiles, TwoRunsAddingSheetsToOneWorkbookKeepBoth) {
  test::WriteFile(Dir.File("many.csv"), Rows(3000));
  for (const std::string target : {"out/w.xls", "out/w.xlsx"}) {
    SCOPED_TRACE(target);
    test::WriteFile(Dir.File("start.qsn"), SessionInto("rows.csv", target, "Excel"));
    ASSERT_EQ(RunSession(Dir, "start.qsn").status, 0);
    std::string expected = "Orders:4";
    for (int round = 1; round <= 3; ++round) {
      const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
      for (const std::string& sheet : {a, b})
        test::WriteFile(Dir.File(sheet + ".qsn"), Allowing(SessionInto("many.csv", target, "Excel"), 0,
                                                           "SheetName=" + sheet + "\r\nSaveType=Append\r\n"));
      BackgroundRun first(Dir, a + ".qsn", a + ".log"), second(Dir, b + ".qsn", b + ".log");
      EXPECT_EQ(first.Wait(), 0) << first.Log();
      EXPECT_EQ(second.Wait(), 0) << second.Log();
      const std::string sheets = SheetsOf(Dir.File(target));
      // Whichever run came first, both sheets follow the earlier ones.
      const std::string ab = expected + " " + a + ":3001 " + b + ":3001";
      const std::string ba = expected + " " + b + ":3001 " + a + ":3001";
      EXPECT_TRUE(sheets == ab + "\n" || sheets == ba + "\n") << sheets;
      expected = sheets.substr(0, sheets.size() - 1);
    }
    EXPECT_EQ(NamesIn(Dir.File("out")).count(fs::path(target).filename().string() + ".bak"), 1u);
  }
}

// A run that waited while another made the workbook decides from that workbook what to do with
// it: it replaces the workbook, adds its sheet, or appends to or replaces the other's sheet, and
// keeps the other's workbook as the ".bak", exactly as when it starts after the other ended.
TEST_F(TargetFiles, ARunThatWaitedDecidesFromTheWorkbookTheOtherRunMade) {
  test::WriteFile(Dir.File("mixed.csv"), MixedRows(1500));
  const struct {
    std::string target, keys, sheets;
  } cases[] = {
      {"out/T.xlsx", "ReplaceExistFile=-1\r\nSaveType=\r\nSheetName=small\r\n", "small:4"},
      {"out/T.xls", "ReplaceExistFile=-1\r\nSaveType=\r\nSheetName=small\r\n", "small:4"},
      {"out/T.xlsx", "ReplaceExistFile=0\r\nSaveType=Append\r\nSheetName=small\r\n", "Data:751 small:4"},
      {"out/T.xlsx", "ReplaceExistFile=0\r\nSaveType=Append\r\nSheetName=Data\r\n", "Data:754"},
      {"out/T.xlsx", "ReplaceExistFile=0\r\nSaveType=Replace\r\nSheetName=Data\r\n", "Data:4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.keys);
    test::WriteFile(Dir.File("a.qsn"),
                    Allowing(SessionInto("mixed.csv", c.target, "Excel"), 0, "SheetName=Data\r\n"));
    test::WriteFile(Dir.File("b.qsn"), Allowing(SessionInto("rows.csv", c.target, "Excel"), 0, c.keys));
    const auto outcome = [&] {
      return SheetsOf(Dir.File(c.target)) + "bak " + SheetsOf(Dir.File(c.target + ".bak")) +
             std::to_string(NamesIn(Dir.File("out")).size()) + " files";
    };
    // B after A.
    fs::remove_all(Dir.File("out"));
    EXPECT_EQ(RunSession(Dir, "a.qsn").status, 1);  // its refused records
    EXPECT_EQ(RunSession(Dir, "b.qsn").status, 0);
    const std::string after = outcome();
    EXPECT_EQ(after, c.sheets + "\nbak Data:751\n2 files");
    // B started while A makes the workbook: it waits, and then decides.
    fs::remove_all(Dir.File("out"));
    PausedRun first(Dir, "a.qsn");
    ASSERT_TRUE(first.ReadUntil("Read Data Error")) << first.Log;
    fs::remove(Dir.File("b.log"));
    BackgroundRun second(Dir, "b.qsn", "b.log");
    ASSERT_TRUE(second.LogShows("Waiting for \"" + c.target + "\": another run is writing it.\n")) << second.Log();
    EXPECT_EQ(first.Finish(), 1) << first.Log;
    EXPECT_EQ(second.Wait(), 0) << second.Log();
    EXPECT_EQ(outcome(), after);
  }
}

// A target on a full disk (a small file system of the run's own), workbook or text, fails with
// the system's reason, leaving the target there and its older backup as they were and nothing
// beside them, and says so.
TEST_F(TargetFiles, ATargetOnAFullDiskSaysWhy) {
  if (!OwnMountsAllowed(Dir)) GTEST_SKIP() << "no mount namespace of our own here for a small file system";
  test::WriteFile(Dir.File("many.csv"), Rows(30000));
  const struct {
    std::string name, type, failure;
  } cases[] = {
      {"w.xls", "Excel", "Cannot write file \"disk/w.xls\". No space left on device\n"},
      {"w.xlsx", "Excel", "Cannot write file \"disk/w.xlsx\". No space left on device\n"},
      {"t.csv", "Csv", "Can not write file: disk/t.csv (No space left on device)\n"},
      {"t.json", "Json", "Can not write file: disk/t.json (No space left on device)\n"},
  };
  for (const auto& [name, type, failure] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(Dir.File("disk"));
    fs::remove_all(Dir.File("after"));
    fs::create_directories(Dir.File("disk"));
    fs::create_directories(Dir.File("after"));
    test::WriteFile(Dir.File("small.qsn"), SessionInto("rows.csv", "out/" + name, type));
    ASSERT_EQ(RunSession(Dir, "small.qsn").status, 0);
    const std::string old = test::ReadFile(Dir.File("out/" + name));
    test::WriteFile(Dir.File("s.qsn"),
                    Allowing(SessionInto("many.csv", "disk/" + name, type), 0, "SaveType=Replace\r\n"));
    const std::string runs = "mount -t tmpfs -o size=256k tmpfs disk && cp out/" + name +
                             " disk/ && echo older > disk/" + name + ".bak && " +
                             Quarlencmd({"session=s.qsn", "logfile=run.log"}) +
                             "; echo $? > status; cp -a disk/. after/";
    fs::remove(Dir.File("run.log"));
    Outcome r = InFolder(Dir, "unshare -m sh -c " + ShellQuote(runs));
    EXPECT_EQ(test::ReadFile(Dir.File("status")), "1\n") << r.output << r.log;
    EXPECT_NE(r.log.find("Convert Failed: disk/" + name + ": " + failure), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Not written: disk/" + name + " is left as it was.\n"), std::string::npos) << r.log;
    EXPECT_EQ(NamesIn(Dir.File("after")), (std::set<std::string>{name, name + ".bak"}));
    EXPECT_EQ(test::ReadFile(Dir.File("after/" + name)), old);
    EXPECT_EQ(test::ReadFile(Dir.File("after/" + name + ".bak")), "older\n");
  }
}

// A target name ending in "/" names a folder: the run is refused before anything is made, and
// the next run into the file of that name is not hindered.
TEST_F(TargetFiles, ATargetNameEndingInASlashIsRefused) {
  test::WriteFile(Dir.File("slash.qsn"), SessionInto("rows.csv", "out.csv/"));
  test::WriteFile(Dir.File("file.qsn"), SessionInto("rows.csv", "out.csv"));
  const std::set<std::string> before = NamesIn(Dir.Path());
  Outcome r = RunSession(Dir, "slash.qsn");
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  const std::string refusal = "Cannot write \"out.csv/\": a name that ends in \"/\" names a folder, not a file.";
  EXPECT_NE(r.log.find(refusal), std::string::npos) << r.log;
  EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
  std::set<std::string> after = NamesIn(Dir.Path());
  after.erase("run.log");
  after.erase(".config");
  EXPECT_EQ(after, before);
  r = RunSession(Dir, "file.qsn");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out.csv")), Written(3));
}

// A session that names no target file (an empty "DestFile", or blanks), for one file or a folder
// into one file, is refused before anything is made: the log and the output say so, and no lock
// file or other file is left in the working folder for later runs to meet.
TEST_F(TargetFiles, ASessionWithoutATargetFileIsRefusedBeforeAnythingIsMade) {
  test::WriteFile(Dir.File("in/a.csv"), Rows(2));
  test::WriteFile(Dir.File("in/b.csv"), Rows(2));
  const struct {
    std::string what, session, source;
  } cases[] = {
      {"an empty name", SessionInto("rows.csv", ""), "rows.csv"},
      {"blanks", SessionInto("rows.csv", "   "), "rows.csv"},
      {"a folder into one file", FolderInto("in", ""), "in/a.csv"},
  };
  auto names = [&] {
    std::set<std::string> found = NamesIn(Dir.Path());
    found.erase("run.log");
    found.erase(".config");
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(Dir.File("s.qsn"), c.session);
    fs::remove(Dir.File("run.log"));
    const std::set<std::string> before = names();
    Outcome r = RunSession(Dir, "s.qsn");
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    const std::string refusal = "Convert Failed: " + c.source + ": No target file is set (\"DestFile\" is empty).";
    EXPECT_NE(r.log.find(refusal + "\n"), std::string::npos) << r.log;
    EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
    EXPECT_EQ(r.log.find("Not written"), std::string::npos) << r.log;
    EXPECT_EQ(names(), before);
  }
}

// Files a user named like the program's temporary files stay, whatever their name's number;
// those the program left in killed runs go, whatever their number, and the log names each.
TEST_F(TargetFiles, AUsersFileNamedLikeALeftoverStays) {
  test::WriteFile(Dir.File("out/t.csv"), "old");
  const std::set<std::string> users = {"t.csv.00000005.tmp", "t.csv.00000000.tmp", "t.csv.00000001.part",
                                       "t.csv.quarlen-0000008.tmp", "t.csv.quarlen-00000008.tmp.old"};
  for (const std::string& name : users) test::WriteFile(Dir.File("out/" + name), "the user's own");
  for (const char* name : {"t.csv.quarlen-00000001.tmp", "t.csv.quarlen-00000008.tmp", "t.csv.quarlen-00000ffe.tmp"})
    test::WriteFile(Dir.File(std::string("out/") + name), "left by a killed run");
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  Outcome r = RunSession(Dir, "s.qsn");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  std::set<std::string> expected = users;
  expected.insert({"t.csv", "t.csv.bak"});
  EXPECT_EQ(NamesIn(Dir.File("out")), expected);
  for (const std::string& name : users) EXPECT_EQ(test::ReadFile(Dir.File("out/" + name)), "the user's own") << name;
  for (const char* number : {"00000001", "00000008", "00000ffe"})
    EXPECT_NE(r.log.find("Removed \"out/t.csv.quarlen-" + std::string(number) + ".tmp\", left by a run that did not end.\n"),
              std::string::npos)
        << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), Written(3));
}

// The lock file of a target not made yet that a killed run left: the next run into the target
// removes it and names it in the log; one it can not remove (fixed in place, another user's) is
// named with the reason, and the run holds it as its lock and leaves it. So is a temporary file
// another user's killed run left in a folder anyone may write (with the sticky bit, as /tmp).
TEST_F(TargetFiles, ALockFileAKilledRunLeftIsNamed) {
  const std::string lock = "out/new.csv.quarlen-lock", temp = "out/new.csv.quarlen-00000002.tmp";
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/new.csv"));
  enum { mine, fixed, others, othersInShared };
  const struct {
    int kind;
    std::string left, line;
  } cases[] = {
      {mine, lock, "Removed \"" + lock + "\", left by a run that did not end.\n"},
      {fixed, lock, "Can not remove \"" + lock + "\", left by a run that did not end (Operation not permitted).\n"},
      {others, lock, "Can not remove \"" + lock + "\", left by a run that did not end (it belongs to another user).\n"},
      {othersInShared, temp,
       "Can not remove \"" + temp + "\", left by a run that did not end (it belongs to another user).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove_all(Dir.File("out"));
    test::WriteFile(Dir.File(c.left), "");
    // Root sets such a file up: one fixed in place (root ignores permission bits), and one of
    // root left for a run as another user.
    if (c.kind != mine && geteuid() != 0) GTEST_SKIP() << "only root can leave such a file here";
    test::ReadOnlyFolder fixedInPlace;
    if (c.kind == fixed && !fixedInPlace.Lock(Dir.File(c.left))) GTEST_SKIP() << "no way to fix a file in place here";
    std::string prefix;
    if (c.kind == others || c.kind == othersInShared) {
      if (test::RunCommand("runuser -u nobody -- true 2>/dev/null") != 0) GTEST_SKIP() << "no other user to run as";
      prefix = "chown -R nobody . && chown root " + c.left +
               (c.kind == othersInShared ? " && chown root out && chmod 1777 out" : "") +
               " && runuser -u nobody -- env HOME=\"$HOME\" XDG_CONFIG_HOME=\"$XDG_CONFIG_HOME\" ";
    }
    Outcome r = RunSession(Dir, "s.qsn", prefix);
    fixedInPlace.Unlock();
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << r.log;
    EXPECT_EQ(test::ReadFile(Dir.File("out/new.csv")), Written(3));
    EXPECT_EQ(test::PathExists(Dir.File(c.left)), c.kind != mine);
  }
}

// A named pipe that no program reads: before the run waits for a reader, the log names the
// pipe and says so; the rows arrive once a reader comes.
TEST_F(TargetFiles, APipeWithoutAReaderIsNamedInTheLogBeforeTheWait) {
  for (const std::string type : {"Csv", "Excel"}) {
    SCOPED_TRACE(type);
    const std::string pipe = type == "Csv" ? "out/pipe.csv" : "out/pipe.xls";
    ASSERT_EQ(::mkfifo(Dir.File(pipe).c_str(), 0644), 0);
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", pipe, type));
    fs::remove(Dir.File("run.log"));
    BackgroundRun run(Dir, "s.qsn", "run.log");
    ASSERT_TRUE(run.LogShows("Waiting for a program to read the pipe \"" + pipe + "\".\n")) << run.Log();
    EXPECT_FALSE(run.Ended());
    const std::string got = test::ReadFile(Dir.File(pipe));
    EXPECT_EQ(run.Wait(), 0) << run.Log();
    if (type == "Csv") EXPECT_EQ(got, Written(3));
    else EXPECT_EQ(got.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_TRUE(fs::is_fifo(Dir.File(pipe)));
  }
}

namespace {

// Until `done` holds, looking every 20 ms for at most a minute.
template <typename TDone>
bool Eventually(TDone done) {
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// A run holds `file` (or, for a file not made yet, its lock file) against other runs.
bool HeldByARun(const std::string& file) {
  const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return held;
}

// The last entries of a run log, without their time stamps.
std::vector<std::string> LastEntries(const std::string& log, size_t count) {
  std::vector<std::string> entries;
  for (size_t start = 0, end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    entries.push_back(line.size() > 26 && line[0] == '[' ? line.substr(26) : line);
  }
  if (entries.size() > count) entries.erase(entries.begin(), entries.end() - static_cast<long>(count));
  return entries;
}

const char* SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// What the log of a run stopped by `signal` ends with, the target named by `notWritten`, which
// holds `records` records (a pipe keeps what it got).
std::vector<std::string> StoppedEnding(const std::string& notWritten, int signal, int records = 0) {
  return {notWritten, "Total Convert Records: " + std::to_string(records), "End Convert",
          std::string("[error]\tStopped by ") + SignalName(signal) + "."};
}

}  // namespace

// Ctrl-C (SIGINT), SIGTERM and SIGHUP stop a long run in its records as Stop does, for a text
// target and a workbook, one that exists and one not made yet: the target and its older backup
// stay byte for byte as they were and nothing is left beside them (no temporary file, no lock
// file), the log says the target was not written and what stopped the run, and the run exits 1
// as a failed one.
TEST_F(TargetFiles, ASignalStopsALongRunAndLeavesTheTargetAsItWas) {
  test::WriteFile(Dir.File("long.csv"), Rows(300000));
  const struct {
    std::string type, target;
    bool exists;
    int signal;
    std::string program = "quarlencmd";
  } cases[] = {
      {"Csv", "out/t.csv", true, SIGINT},
      {"Csv", "out/new.csv", false, SIGTERM},
      {"Excel", "out/w.xlsx", true, SIGTERM},
      {"Excel", "out/new.xlsx", false, SIGINT},
      {"Csv", "out/t.csv", true, SIGHUP},
      {"Csv", "out/t.csv", true, SIGINT, "quarlen"},  // the desktop program running a session
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + SignalName(c.signal) + " " + c.program);
    if (!test::PathExists(test::ProgramPath(c.program))) continue;  // a build without the desktop program
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    if (c.exists) {
      test::WriteFile(Dir.File("first.qsn"), SessionInto("rows.csv", c.target, c.type));
      ASSERT_EQ(RunSession(Dir, "first.qsn").status, 0);
      test::WriteFile(Dir.File(c.target + ".bak"), "older");
    }
    const std::string before = test::ReadFile(Dir.File(c.target));
    const std::set<std::string> names = NamesIn(Dir.File("out"));
    test::WriteFile(Dir.File("long.qsn"), SessionInto("long.csv", c.target, c.type));
    fs::remove(Dir.File("run.log"));
    BackgroundRun run(Dir, "long.qsn", "run.log", c.program);
    // Held from before the first record until the target is written: the records are going.
    const std::string held = c.exists ? Dir.File(c.target) : Dir.File(c.target + ".quarlen-lock");
    ASSERT_TRUE(Eventually([&] { return HeldByARun(held) || run.Ended(); })) << run.Log();
    ASSERT_FALSE(run.Ended()) << run.Log();
    run.Signal(c.signal);
    EXPECT_EQ(run.Wait(), 1) << run.Log();
    EXPECT_EQ(test::ReadFile(Dir.File(c.target)), before);
    if (c.exists) EXPECT_EQ(test::ReadFile(Dir.File(c.target + ".bak")), "older");
    EXPECT_EQ(NamesIn(Dir.File("out")), names);
    const std::string log = run.Log();
    EXPECT_NE(log.find("] Stopped\n"), std::string::npos) << log;
    const std::string notWritten = "Not written: " + c.target + (c.exists ? " is left as it was." : ".");
    EXPECT_EQ(LastEntries(log, 4), StoppedEnding(notWritten, c.signal)) << log;
  }
}

// A run that waits for a pipe's reader, or for room in a pipe whose reader reads nothing, ends
// on the signal the same way: the pipe stays the pipe, and the log says what the pipe got, its
// total counting the whole records the pipe holds.
TEST_F(TargetFiles, ASignalEndsTheWaitForAPipe) {
  test::WriteFile(Dir.File("long.csv"), Rows(300000));
  ASSERT_EQ(::mkfifo(Dir.File("out/pipe.csv").c_str(), 0644), 0);
  test::WriteFile(Dir.File("s.qsn"), SessionInto("long.csv", "out/pipe.csv"));
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that reads nothing" : "no reader");
    // A reader that never reads: the run fills the pipe and waits for room.
    const int pipe = reader ? ::open(Dir.File("out/pipe.csv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    const int size = reader ? ::fcntl(pipe, F_SETPIPE_SZ, 4096) : 0;
    fs::remove(Dir.File("run.log"));
    BackgroundRun run(Dir, "s.qsn", "run.log");
    if (reader) {
      ASSERT_TRUE(Eventually([&] {
        int queued = 0;
        return (::ioctl(pipe, FIONREAD, &queued) == 0 && queued >= size) || run.Ended();
      }));
    } else {
      ASSERT_TRUE(run.LogShows("Waiting for a program to read the pipe \"out/pipe.csv\".\n")) << run.Log();
    }
    ASSERT_FALSE(run.Ended()) << run.Log();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), 1) << run.Log();
    // What the pipe holds for its reader: the header and whole records, each counted in the
    // run's total, as the run page's line counts them.
    std::string inPipe;
    char buffer[4096];
    for (ssize_t got; pipe >= 0 && (got = ::read(pipe, buffer, sizeof buffer)) > 0;) inPipe.append(buffer, got);
    if (pipe >= 0) ::close(pipe);
    int records = -1;
    for (size_t at = inPipe.find("\r\n"); at != std::string::npos; at = inPipe.find("\r\n", at + 2)) ++records;
    EXPECT_EQ(inPipe.substr(0, inPipe.rfind("\r\n") + 2), reader ? Written(records) : "");
    EXPECT_TRUE(fs::is_fifo(Dir.File("out/pipe.csv")));
    EXPECT_EQ(NamesIn(Dir.File("out")), std::set<std::string>{"pipe.csv"});
    const std::string got = reader ? "Not complete: out/pipe.csv got only a part of the output."
                                   : "Not written: out/pipe.csv is left as it was.";
    EXPECT_EQ(LastEntries(run.Log(), 4), StoppedEnding(got, SIGINT, std::max(records, 0))) << run.Log();
    if (reader) EXPECT_GT(records, 0);
  }
}

// A pipe whose reader leaves before the output is complete (a named pipe that "head -c 100000"
// reads, and the run's own output through /dev/stdout into it) does not end the run by SIGPIPE:
// the run stops at once, says why and that the pipe got a part of the output, counts the whole
// records the reader got, and fails; the pipe stays the pipe and nothing is left beside it. For
// a text target and a workbook, which reaches its pipe once it is complete.
TEST_F(TargetFiles, APipeWhoseReaderLeavesEndsTheRunWithWhatItGot) {
  // As a terminal starts the run: SIGPIPE not ignored, which the shells below would pass on.
  struct TDefaultPipeSignal {
    TDefaultPipeSignal() { ::sigaction(SIGPIPE, &Plain, &Old); }
    ~TDefaultPipeSignal() { ::sigaction(SIGPIPE, &Old, nullptr); }
    struct sigaction Plain {}, Old {};
  } plain;
  test::WriteFile(Dir.File("many.csv"), Rows(20000));
  ASSERT_EQ(::mkfifo(Dir.File("out/pipe.csv").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(Dir.File("out/pipe.xlsx").c_str(), 0644), 0);
  // /dev/stdout by that name where /dev can be a folder of our own, else a link of our own that
  // leads where it does.
  const bool ownDev = OwnMountsAllowed(Dir);
  const std::string stdoutName = ownDev ? "/dev/stdout" : "out/stdout";
  if (!ownDev) fs::create_symlink("/proc/self/fd/1", Dir.File("out/stdout"));
  const std::set<std::string> names = NamesIn(Dir.File("out"));
  const std::string run = Quarlencmd({"session=s.qsn", "logfile=run.log"});
  const struct {
    std::string type, target, line;
  } cases[] = {
      {"Csv", "out/pipe.csv", "head -c 100000 out/pipe.csv > got & " + run + "; echo $? > status; wait"},
      {"Excel", "out/pipe.xlsx", "head -c 100000 out/pipe.xlsx > got & " + run + "; echo $? > status; wait"},
      {"Csv", stdoutName,
       ownDev ? "unshare -m sh -c " + ShellQuote("mount -t tmpfs -o size=64k tmpfs /dev && mknod -m 666 /dev/null c 1 3"
                                                  " && mknod -m 666 /dev/urandom c 1 9 && ln -s /proc/self/fd/1 /dev/stdout"
                                                  " && ln -s /proc/self/fd /dev/fd && { " +
                                                  run + "; echo $? > status; } | head -c 100000 > got")
              : "{ " + run + "; echo $? > status; } | head -c 100000 > got"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    test::WriteFile(Dir.File("s.qsn"), SessionInto("many.csv", c.target, c.type));
    fs::remove(Dir.File("run.log"));
    fs::remove(Dir.File("status"));
    Outcome r = InFolder(Dir, c.line);
    EXPECT_EQ(test::ReadFile(Dir.File("status")), "1\n") << r.output << r.log;
    const std::string got = test::ReadFile(Dir.File("got"));
    ASSERT_EQ(got.size(), 100000u);
    int records = 0;
    if (c.type == "Csv") {
      EXPECT_EQ(got, Written(20000).substr(0, got.size()));
      records = static_cast<int>(std::count(got.begin(), got.end(), '\n')) - 1;  // but the header
    } else {
      EXPECT_EQ(got.substr(0, 4), "PK\x03\x04");  // a part of a workbook holds no whole record
    }
    EXPECT_EQ(LastEntries(r.log, 4),
              (std::vector<std::string>{"Convert Failed: " + c.target + ": Can not write file: " + c.target +
                                            " (the program reading it closed it)",
                                        "Not complete: " + c.target + " got only a part of the output.",
                                        "Total Convert Records: " + std::to_string(records), "End Convert"}))
        << r.log;
    EXPECT_EQ(NamesIn(Dir.File("out")), names);
  }
  EXPECT_TRUE(fs::is_fifo(Dir.File("out/pipe.csv")));
  EXPECT_TRUE(fs::is_fifo(Dir.File("out/pipe.xlsx")));
}

// A run that waits for another run's target ends on the signal the same way, for a target that
// exists and for one the other run is making (whose lock file stays the other run's); the other
// run goes on and writes the target, and nothing is left beside it.
TEST_F(TargetFiles, ASignalEndsTheWaitForAnotherRun) {
  test::WriteFile(Dir.File("mixed.csv"), MixedRows(1500));
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "an existing target" : "a new target");
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    if (exists) {
      test::WriteFile(Dir.File("out/t.csv"), "old");
      test::WriteFile(Dir.File("out/t.csv.bak"), "older");
    }
    test::WriteFile(Dir.File("a.qsn"), SessionInto("mixed.csv", "out/t.csv"));
    test::WriteFile(Dir.File("b.qsn"), SessionInto("rows.csv", "out/t.csv"));
    PausedRun first(Dir, "a.qsn");
    ASSERT_TRUE(first.ReadUntil("Read Data Error")) << first.Log;
    const std::set<std::string> names = NamesIn(Dir.File("out"));
    fs::remove(Dir.File("b.log"));
    BackgroundRun second(Dir, "b.qsn", "b.log");
    ASSERT_TRUE(second.LogShows("Waiting for \"out/t.csv\": another run is writing it.\n")) << second.Log();
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 1) << second.Log();
    EXPECT_EQ(NamesIn(Dir.File("out")), names) << "the waiting run made nothing and took nothing away";
    EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), exists ? "old" : "");
    const std::string notWritten = exists ? "Not written: out/t.csv is left as it was." : "Not written: out/t.csv.";
    EXPECT_EQ(LastEntries(second.Log(), 4), StoppedEnding(notWritten, SIGTERM)) << second.Log();
    EXPECT_EQ(first.Finish(), 1) << first.Log;  // its refused records
    EXPECT_EQ(NamesIn(Dir.File("out")), exists ? (std::set<std::string>{"t.csv", "t.csv.bak"})
                                                : std::set<std::string>{"t.csv"});
    if (exists) EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "old");
  }
}

// A second signal ends the run at once, as the signal does by default, and takes the lock file of
// the target it was making along (its temporary file is for the next run into the target to
// remove). The run is held still while both signals come, so that the first can not finish
// the stop before the second arrives.
TEST_F(TargetFiles, ASecondSignalEndsTheRunAtOnceWithoutItsLockFile) {
  test::WriteFile(Dir.File("long.csv"), Rows(300000));
  test::WriteFile(Dir.File("s.qsn"), SessionInto("long.csv", "out/new.csv"));
  BackgroundRun run(Dir, "s.qsn", "run.log");
  ASSERT_TRUE(Eventually([&] { return HeldByARun(Dir.File("out/new.csv.quarlen-lock")) || run.Ended(); }));
  ASSERT_FALSE(run.Ended()) << run.Log();
  for (int signal : {SIGSTOP, SIGINT, SIGTERM, SIGCONT}) run.Signal(signal);
  EXPECT_EQ(run.Wait(), -1) << "ended by the signal: " << run.Log();
  EXPECT_EQ(run.Log().find("] Stopped\n"), std::string::npos) << run.Log();
  const std::set<std::string> names = NamesIn(Dir.File("out"));
  EXPECT_EQ(names.count("new.csv.quarlen-lock"), 0u);
  EXPECT_EQ(names.count("new.csv"), 0u);
}

// A signal at each step of putting a target in place (strace sends it as the step's call
// begins, so that it lands there and nowhere else): up to the replacement the run stops and
// leaves the target and its older backup as they were; from the replacement on it finishes
// putting the target in place, its older backup going, and ends as the written run it is,
// saying that the signal came after the target was written. Either way nothing of the run's
// is left beside the target.
TEST_F(TargetFiles, ASignalAtEachStepOfPuttingATargetInPlace) {
  if (test::RunCommand("strace -f -qq -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "no strace here, or no tracing allowed (scripts/install-deps --tests installs strace)";
  test::WriteFile(Dir.File("two.csv"), Rows(2));
  const struct {
    std::string type, target, call;  // the step's call, and which call of its kind
    int nth;
    bool written;
  } cases[] = {
      {"Csv", "out/t.csv", "link", 1, false},    // the earlier content held under a second name
      {"Csv", "out/t.csv", "rename", 1, false},  // the older backup put aside
      {"Csv", "out/t.csv", "rename", 2, false},  // the earlier content made the backup
      {"Csv", "out/t.csv", "rename", 3, true},   // the new content in the target's place
      {"Csv", "out/t.csv", "unlink", 1, true},   // the older backup gone
      {"Excel", "out/t.xlsx", "rename", 2, false},
      {"Excel", "out/t.xlsx", "rename", 3, true},
      {"Excel", "out/t.xls", "rename", 3, true},
      {"Csv", "out/new.csv", "rename", 1, true},  // a target not made before
      {"Csv", "out/new.csv", "unlink", 1, true},  // and its lock file gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + ", a signal at " + c.call + " " + std::to_string(c.nth));
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    const std::string name = fs::path(c.target).filename().string();
    const bool existed = name.rfind("new", 0) != 0;
    std::string before;
    if (existed) {
      test::WriteFile(Dir.File("first.qsn"), SessionInto("two.csv", c.target, c.type));
      ASSERT_EQ(RunSession(Dir, "first.qsn").status, 0);
      test::WriteFile(Dir.File(c.target + ".bak"), "older");
      before = test::ReadFile(Dir.File(c.target));
    }
    test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", c.target, c.type));
    fs::remove(Dir.File("run.log"));
    // The sanitizer's leak check can not run under a tracer.
    const std::string traced = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 strace -f -qq -o /dev/null -e trace=" +
                               c.call + " -e inject=" + c.call + ":signal=SIGTERM:when=" + std::to_string(c.nth) + " ";
    Outcome r = RunSession(Dir, "s.qsn", traced);
    std::set<std::string> names = {name};
    if (existed) names.insert(name + ".bak");
    EXPECT_EQ(NamesIn(Dir.File("out")), names);
    if (!c.written) {
      EXPECT_EQ(r.status, 1) << r.output << r.log;
      EXPECT_EQ(test::ReadFile(Dir.File(c.target)), before);
      EXPECT_EQ(test::ReadFile(Dir.File(c.target + ".bak")), "older");
      EXPECT_EQ(LastEntries(r.log, 4), StoppedEnding("Not written: " + c.target + " is left as it was.", SIGTERM)) << r.log;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    const std::string after = test::ReadFile(Dir.File(c.target));
    if (c.type == "Csv") EXPECT_EQ(after, Written(3));
    EXPECT_NE(after, before);
    if (existed) EXPECT_EQ(test::ReadFile(Dir.File(c.target + ".bak")), before);
    EXPECT_EQ(LastEntries(r.log, 3),
              (std::vector<std::string>{"Total Convert Records: 3", "End Convert",
                                        "SIGTERM came after " + c.target + " was written; the run was not stopped."}))
        << r.log;
    EXPECT_EQ(r.log.find("] Stopped\n"), std::string::npos) << r.log;
  }
}

// A signal while the session is loaded, before its first item starts (strace sends it at the
// first open of the source): the run stops there, every target as it was, and the log names
// what the stop left: the target of a single item, or how many items of a folder into a folder
// were not started.
TEST_F(TargetFiles, ASignalBeforeTheFirstItemNamesWhatItLeft) {
  if (test::RunCommand("strace -f -qq -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "no strace here, or no tracing allowed (scripts/install-deps --tests installs strace)";
  fs::create_directories(Dir.File("in"));
  for (const char* name : {"a", "b", "c"}) test::WriteFile(Dir.File("in/" + std::string(name) + ".csv"), Rows(2));
  std::string folders = FolderInto("in", "");
  folders.replace(folders.find("DestType=Csv"), 12, "DestType=CsvSet\r\nDestFolder=out\r\nIncludeAllSourceItems=1");
  const struct {
    std::string what, session, opened, ending;
  } cases[] = {
      {"an existing target", SessionInto("rows.csv", "out/t.csv"), "rows.csv", "Not written: out/t.csv is left as it was."},
      {"a target not made yet", SessionInto("rows.csv", "out/new.csv"), "rows.csv", "Not written: out/new.csv."},
      {"a folder into a folder", folders, "in/a.csv", "Not started: 3 of 3 files; their targets are left as they were."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    test::WriteFile(Dir.File("out/t.csv"), "old");
    test::WriteFile(Dir.File("out/t.csv.bak"), "older");
    test::WriteFile(Dir.File("out/a.csv"), "old a");
    test::WriteFile(Dir.File("s.qsn"), c.session);
    fs::remove(Dir.File("run.log"));
    const std::string traced = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 strace -f -qq -o /dev/null -P " +
                               ShellQuote(Dir.File(c.opened)) + " -P " + ShellQuote(c.opened) +
                               " -e trace=openat -e inject=openat:signal=SIGTERM:when=1 ";
    Outcome r = RunSession(Dir, "s.qsn", traced);
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_EQ(NamesIn(Dir.File("out")), (std::set<std::string>{"t.csv", "t.csv.bak", "a.csv"}));
    EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "old");
    EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv.bak")), "older");
    EXPECT_EQ(test::ReadFile(Dir.File("out/a.csv")), "old a");
    EXPECT_NE(r.log.find("] Stopped\n"), std::string::npos) << r.log;
    const std::vector<std::string> entries = LastEntries(r.log, 8);
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.ending), entries.end()) << r.log;
    EXPECT_EQ(entries.back(), "[error]\tStopped by SIGTERM.") << r.log;
    if (c.what != "a folder into a folder") EXPECT_EQ(LastEntries(r.log, 4), StoppedEnding(c.ending, SIGTERM)) << r.log;
  }
}

// A log that is a named pipe nobody reads: the run says on stderr that it waits for a reader,
// writes nothing and makes nothing meanwhile, and a signal ends the wait as a stopped run (status
// 1); a reader that comes gets the whole log in one stream.
TEST_F(TargetFiles, ASignalEndsTheWaitForAReaderOfTheLogPipe) {
  ASSERT_EQ(::mkfifo(Dir.File("run.fifo").c_str(), 0644), 0);
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  const std::string waiting = "Waiting for a program to read the log pipe \"run.fifo\".\n";
  // Started with its stderr in a file; once it waits, `then` runs and the run's status follows.
  auto run = [&](const std::string& then) {
    return InFolder(Dir, Quarlencmd({"session=s.qsn", "logfile=run.fifo"}) + " 2>err.txt & pid=$!\n"
                         "i=0; until grep -q 'Waiting for' err.txt 2>/dev/null || [ $i -ge 1200 ]; do sleep 0.05; i=$((i+1)); done\n" +
                         then + "\nwait $pid; echo \"status $?\"");
  };
  Outcome r = run("kill -TERM $pid");
  EXPECT_EQ(r.output, "status 1\n");
  EXPECT_EQ(test::ReadFile(Dir.File("err.txt")), waiting + "[error]\tStopped by SIGTERM.\n");
  EXPECT_TRUE(fs::is_fifo(Dir.File("run.fifo")));
  EXPECT_TRUE(NamesIn(Dir.File("out")).empty());

  r = run("cat run.fifo > got.log");
  EXPECT_EQ(r.output, "status 0\n");
  EXPECT_EQ(test::ReadFile(Dir.File("err.txt")), waiting);
  EXPECT_EQ(LastEntries(test::ReadFile(Dir.File("got.log")), 2),
            (std::vector<std::string>{"Total Convert Records: 3", "End Convert"}));
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), Written(3));

  // A reader that leaves after a few bytes: the run does not wait for another one, whose
  // coming nothing could interrupt, but ends saying why its log ends there.
  r = InFolder(Dir, "timeout -s KILL 60 " + Quarlencmd({"session=s.qsn", "logfile=run.fifo"}) +
                        " 2>err.txt & pid=$!\nhead -c 10 run.fifo > got.log; wait $pid; echo \"status $?\"");
  EXPECT_EQ(r.output, "status 1\n");
  EXPECT_NE(test::ReadFile(Dir.File("err.txt")).find(" log file run.fifo (the program reading it closed it)\n"),
            std::string::npos)
      << test::ReadFile(Dir.File("err.txt"));
}

namespace {

// quarlencmd whose log goes into a named pipe that the test reads and then leaves, as
// "head -n 3" does. strace holds the run still (SIGSTOP) just after its `heldAt`-th write into
// the pipe until the reader has left, so that the run meets the pipe without a reader at its
// next line and at no earlier one, however slow the machine. Its stderr goes to err.txt.
class LogReaderThatLeaves {
 public:
  LogReaderThatLeaves(const test::TempDir& dir, const std::vector<std::string>& args, int heldAt) : FDir(dir) {
    const std::string fifo = dir.File("run.fifo");
    fs::remove(fifo);
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Open before the run starts, which then finds its reader at once.
    FLog = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The sanitizer's leak check can not run under a tracer.
    const std::string line = test::InFolderAsHome(dir.Path()) +
                             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 exec strace -f -qq -o trace.txt -s 4096 -P " +
                             ShellQuote(fifo) + " -e trace=write -e inject=write:signal=SIGSTOP:when=" +
                             std::to_string(heldAt) + " " + Quarlencmd(args) + " >/dev/null 2>err.txt";
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    // A group of its own, strace and the run, which the test lets go on as one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&FPid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) FPid = -1;
    posix_spawnattr_destroy(&attributes);
  }
  ~LogReaderThatLeaves() {
    if (FLog >= 0) ::close(FLog);
    if (FPid <= 0) return;
    ::kill(-FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  // Reads the log until its last entry holds `text`, leaves, and lets the run go on: its exit
  // status, -1 when it did not end.
  int LeaveAfter(const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buffer[4096];
    while ((Log.find(text) == std::string::npos || !Log.ends_with('\n')) && !Ended() &&
           std::chrono::steady_clock::now() < giveUp) {
      const ssize_t got = ::read(FLog, buffer, sizeof buffer);
      if (got > 0) Log.append(buffer, static_cast<size_t>(got));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(FLog);
    FLog = -1;
    // The stop came with the write the reader read last. A SIGCONT that comes while strace is
    // still passing that stop on is lost on it: a later one ends it.
    while (!Ended() && std::chrono::steady_clock::now() < giveUp) {
      ::kill(-FPid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FStatus;
  }
  // Whether the run met the pipe without a reader right after the write that holds `text`, as
  // the test meant: no later write went into the pipe (strace's trace of them).
  bool MetTheClosedPipeAfter(const std::string& text) const {
    const std::string trace = test::ReadFile(FDir.File("trace.txt"));
    bool found = false;
    for (size_t start = 0, end; start < trace.size(); start = end + 1) {
      end = trace.find('\n', start);
      if (end == std::string::npos) end = trace.size();
      const std::string line = trace.substr(start, end - start);
      if (line.find(" write(") == std::string::npos) continue;
      if (found && !line.ends_with("= -1 EPIPE (Broken pipe)")) return false;
      found = found || line.find(text) != std::string::npos;
    }
    return found;
  }

  std::string Log;  // what the reader got

 private:
  bool Ended() {
    int status = 0;
    if (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return FPid <= 0;
  }

  const test::TempDir& FDir;
  pid_t FPid = -1;
  int FLog = -1;
  int FStatus = -1;
};

// The lines of stderr, an item's elapsed time left out.
std::vector<std::string> ErrLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const size_t elapsed = line.find("    Elapsed: ");
    if (elapsed != std::string::npos) line.replace(elapsed + 13, 12, "<time>");
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// A log that can no longer be written (a pipe whose reader left, a full disk) never changes
// what an item did: an item whose target was put in place is never called failed. Stderr says
// once why the log ends, then carries what the log would have said of each item's end and the
// totals; the run stops before its next item as a stopped run, naming the targets it left (the
// next session of a workspace likewise, and none after it runs), and exits 1. Stderr is
// compared with what the files hold: the pipe closed before the item and after the item put its
// target in place, a folder into a folder, a workspace of three sessions.
TEST_F(TargetFiles, ALogThatCanNoLongerBeWrittenNeverChangesWhatAnItemDid) {
  const std::string stopped = "[error]\tStopped: the log file run.fifo can not be written.";
  const std::string readerLeft = " log file run.fifo (the program reading it closed it)";
  fs::create_directories(Dir.File("in"));
  for (const char* name : {"a", "b", "c"}) test::WriteFile(Dir.File("in/" + std::string(name) + ".csv"), Rows(2));
  std::string folders = FolderInto("in", "");
  folders.replace(folders.find("DestType=Csv"), 12, "DestType=CsvSet\r\nDestFolder=out\r\nIncludeAllSourceItems=1");
  test::WriteFile(Dir.File("f.qsn"), Allowing(folders, 0, "MapColumns=0\r\n"));
  test::WriteFile(Dir.File("s.qsn"), SessionInto("rows.csv", "out/t.csv"));
  test::WriteFile(Dir.File("u.qsn"), SessionInto("rows.csv", "out/u.csv"));
  test::WriteFile(Dir.File("v.qsn"), SessionInto("rows.csv", "out/v.csv"));
  test::WriteFile(Dir.File("ws.txt"), "s.qsn\nu.qsn\nv.qsn\n");
  const std::map<std::string, std::string> before = {
      {"t.csv", "OLD"}, {"u.csv", "old u"}, {"v.csv", "old v"}, {"c.csv", "old c"}};
  const std::string item = "3 records    Elapsed: <time>";
  const struct {
    std::string what, run;
    int heldAt;            // the write into the pipe that the reader reads last
    std::string lastRead;  // a text of that write
    std::vector<std::string> err;
    std::map<std::string, std::string> changed;  // the files of out/ the run wrote, ".bak" included
  } cases[] = {
      {"closed before the item", "session=s.qsn", 2, "Converting...",
       {"Cannot write" + readerLeft, "Not written: out/t.csv is left as it was.", "Total Convert Records: 0", "End Convert",
        stopped},
       {}},
      {"closed after the item put its target in place", "session=s.qsn", 3, "Start Convert",
       {"Cannot write" + readerLeft, "From File: rows.csv", "To File: out/t.csv", item, "Total Convert Records: 3",
        "End Convert"},
       {{"t.csv", Written(3)}, {"t.csv.bak", "OLD"}}},
      {"a folder into a folder", "session=f.qsn", 4, "To File: out/a.csv",
       {"Cannot write" + readerLeft, "From File: in/b.csv", "To File: out/b.csv", "2 records    Elapsed: <time>",
        "Not started: 1 of 3 files; its target is left as it was.", "Total Convert Records: 4", "End Convert",
        "Total 3 files", "Converted 2 files", "Succeeded 2 files", "Failed (partly) 0 files", stopped},
       {{"a.csv", Written(2)}, {"b.csv", Written(2)}}},
      // The next session is loaded, but none of its items starts; the one after it does not run.
      {"a workspace, closed after its first session", "workspace=ws.txt", 7, "End Convert",
       {"Cannot open" + readerLeft, "Not written: out/u.csv is left as it was.", "Total Convert Records: 0",
        "End Convert", stopped},
       {{"t.csv", Written(3)}, {"t.csv.bak", "OLD"}}},
      {"a workspace, closed in its first session", "workspace=ws.txt", 4, "Start Convert",
       {"Cannot write" + readerLeft, "From File: rows.csv", "To File: out/t.csv", item, "Total Convert Records: 3",
        "End Convert", stopped},
       {{"t.csv", Written(3)}, {"t.csv.bak", "OLD"}}},
  };
  // A log on a full disk takes no line at all: the run stops before its first item.
  fs::remove_all(Dir.File("out"));
  fs::create_directories(Dir.File("out"));
  test::WriteFile(Dir.File("out/t.csv"), "OLD");
  Outcome r = InFolder(Dir, Quarlencmd({"session=s.qsn", "logfile=/dev/full"}) + "; echo \"status $?\"");
  EXPECT_EQ(r.output, "Cannot write log file /dev/full (No space left on device)\n"
                      "Not written: out/t.csv is left as it was.\nTotal Convert Records: 0\nEnd Convert\n"
                      "[error]\tStopped: the log file /dev/full can not be written.\nstatus 1\n");
  EXPECT_EQ(NamesIn(Dir.File("out")), std::set<std::string>{"t.csv"});
  EXPECT_EQ(test::ReadFile(Dir.File("out/t.csv")), "OLD");

  if (test::RunCommand("strace -f -qq -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "no strace here, or no tracing allowed (scripts/install-deps --tests installs strace)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dir.File("out"));
    fs::create_directories(Dir.File("out"));
    for (const auto& [name, content] : before) test::WriteFile(Dir.File("out/" + name), content);
    LogReaderThatLeaves run(Dir, {c.run, "logfile=run.fifo"}, c.heldAt);
    EXPECT_EQ(run.LeaveAfter(c.lastRead), 1) << run.Log;
    ASSERT_TRUE(run.MetTheClosedPipeAfter(c.lastRead)) << test::ReadFile(Dir.File("trace.txt"));
    EXPECT_EQ(ErrLines(test::ReadFile(Dir.File("err.txt"))), c.err) << run.Log;
    std::map<std::string, std::string> files = before;
    for (const auto& [name, content] : c.changed) files[name] = content;
    std::set<std::string> names;
    for (const auto& [name, content] : files) {
      names.insert(name);
      EXPECT_EQ(test::ReadFile(Dir.File("out/" + name)), content) << name;
    }
    EXPECT_EQ(NamesIn(Dir.File("out")), names);
  }
}
