// quarlencmd started as a scheduler would start it, in a fresh folder that is also HOME:
// exit status, run-log lines, and for whole session runs every file the run writes
// compared with the expected files of tests/data/e2e/<case>/expected (time stamps and
// elapsed times masked in the run log). QUARLEN_E2E_UPDATE=1 rewrites the expected files
// from the actual run; review the diff before committing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

extern char** environ;

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

const std::string E2EData = std::string(QUARLEN_TEST_DATA) + "/e2e";
const std::string Examples = std::string(QUARLEN_TEST_DATA) + "/../../examples";

struct Result {
  int status;
  std::string output;  // stdout and stderr
};

// Runs quarlencmd in `dir` (which is also HOME) with the arguments, each shell-quoted.
Result RunCmd(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = test::InFolderAsHome(dir.Path()) + ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  Result result;
  result.status = test::RunCommand(command + " 2>&1", &result.output);
  return result;
}

// The run log with its time stamps and elapsed times masked and the run folder as "$".
std::string MaskedLog(const std::string& text, const std::string& runDir) {
  auto digits = [](const std::string& s, size_t at, size_t n) {
    for (size_t i = at; i < at + n; ++i)
      if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
  };
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.size() > 1 && line[0] == '[' && digits(line, 1, 1) && line.find("] ") != std::string::npos)
      line = "[time]" + line.substr(line.find("] ") + 1);
    // Elapsed times: hh:mm:ss.zzz
    for (size_t at = 0; (at = line.find(':', at)) != std::string::npos; ++at) {
      if (at >= 2 && digits(line, at - 2, 2) && line.compare(at + 3, 1, ":") == 0 && digits(line, at + 1, 2) &&
          digits(line, at + 4, 2) && line.compare(at + 6, 1, ".") == 0 && digits(line, at + 7, 3))
        line.replace(at - 2, 12, "hh:mm:ss.zzz");
    }
    for (size_t at; (at = line.find(runDir)) != std::string::npos;) line.replace(at, runDir.size(), "$");
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

// Relative names of the regular files below `root`, the per-user data folder included.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

class CmdLineProgram : public ::testing::Test {
 protected:
  test::TempDir Dir;
  const std::string Usage = "usage: quarlencmd session=FILE [logfile=FILE] | workspace=FILE [logfile=FILE]\n";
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
      {{"LOGFILE=run.log", "Session=missing.qsn"}, 1, "[time] [error]\tsession file: missing.qsn not exists.\n"},
      {{"logfile=run.log", "workspace=ws.txt", "session=two.QSN"},
       1,
       "[time] [info]\tws.txt\n[time] [error]\tsession file: one.qsn not exists.\n"
       "[time] [error]\tsession file:  not exists.\n[time] [info]\ttwo.QSN\n"
       "[time] [error]\tinvalid session file: two.QSN\n"},
      {{"logfile=run.log", "source_sql=a.sql", "sql=b.sql"},
       1,
       "[time] [error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql.\n"},
  };
  for (const Case& c : cases) {
    std::remove(Dir.File("run.log").c_str());
    Result r = RunCmd(Dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1 % c.args.size()] << "\n" << r.output;
    EXPECT_EQ(MaskedLog(test::ReadFile(Dir.File("run.log")), Dir.Path()), c.log) << c.args[1 % c.args.size()];
    // Every error line of the log also reaches stderr; nothing else does.
    std::string errors;
    for (size_t at = 0; (at = c.log.find("[error]", at)) != std::string::npos; at = c.log.find('\n', at))
      errors += c.log.substr(at, c.log.find('\n', at) + 1 - at);
    if (c.status == 2) errors = Usage;
    EXPECT_EQ(r.output, errors) << c.args[0];
  }
}

TEST_F(CmdLineProgram, ErrorsGoToStderrWithoutLogFile) {
  Result r = RunCmd(Dir, {"session=missing.qsn"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "[error]\tsession file: missing.qsn not exists.\n");
}

// Nothing runnable: the usage on stderr, unknown parameter names named, exit status 2, and no
// file written anywhere.
TEST_F(CmdLineProgram, NothingRunnablePrintsTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{}, Usage},
      {{"--help"}, Usage},
      {{"logfile=run.log"}, Usage},
      {{"session=", "logfile=run.log"}, Usage},
      {{"sesion=a.qsn", "logfile=run.log", "Colour=red"},
       "quarlencmd: unknown parameter \"sesion\"\nquarlencmd: unknown parameter \"Colour\"\n" + Usage},
  };
  for (const Case& c : cases) {
    Result r = RunCmd(Dir, c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output, c.output);
    for (const std::string& name : FilesBelow(Dir.Path()))
      EXPECT_EQ(name.rfind(".config/", 0), 0u) << name << " written by " << r.output;
  }
}

// Every file below `root` with its bytes, the per-user data folder included.
std::map<std::string, std::string> FilesAndBytesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FilesBelow(root)) files[name] = test::ReadFile(root + "/" + name);
  return files;
}

// A log file that is a file the run reads or replaces, whichever session of a workspace names it
// and by whatever name: refused on stderr before anything is run or written, with status 1,
// every file as it was (the log file too, when it exists). The sessions are not loaded for it:
// one whose source is missing, has no header line or is no XML, and one that reads what an
// earlier session of the workspace makes, are refused alike; so is a link to a file the run
// would make, and a log the listing of a source folder would take.
TEST_F(CmdLineProgram, ALogFileThatIsAFileOfTheRunIsRefusedBeforeAnythingIsWritten) {
  auto session = [](const std::string& source, const std::string& target, const std::string& type = "Csv") {
    return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=" + type + "\r\nDestType=Csv\r\nSourceFile=" + source +
           "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=1\r\nDestFile=" + target +
           "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=1\r\n";
  };
  test::WriteFile(Dir.File("rows.csv"), "id,name\r\n1,Ann\r\n");
  test::WriteFile(Dir.File("b.csv"), "id,name\r\n2,Bob\r\n");
  fs::create_symlink("b.csv", Dir.File("b-link.csv"));
  fs::create_directories(Dir.File("out"));
  test::WriteFile(Dir.File("out/b.csv"), "older");
  test::WriteFile(Dir.File("a.qsn"), session("rows.csv", "out/a.csv"));
  test::WriteFile(Dir.File("b.qsn"), session("b.csv", "out/b.csv"));
  test::WriteFile(Dir.File("ws.txt"), "a.qsn\nb.qsn\n");
  // Sessions that can not be loaded, into an existing target.
  test::WriteFile(Dir.File("out/m.csv"), "id,name\r\n0,kept\r\n");
  test::WriteFile(Dir.File("blank.csv"), "\r\n1,Ann\r\n");
  test::WriteFile(Dir.File("bad.xml"), "<rows><row>");
  test::WriteFile(Dir.File("missing.qsn"), session("missing.csv", "out/m.csv"));
  test::WriteFile(Dir.File("blank.qsn"), session("blank.csv", "out/m.csv"));
  test::WriteFile(Dir.File("xml.qsn"), session("bad.xml", "out/m.csv", "Xml"));
  // A chain: the second session reads what the first makes.
  test::WriteFile(Dir.File("first.qsn"), session("rows.csv", "mid.csv"));
  test::WriteFile(Dir.File("second.qsn"), session("mid.csv", "final.csv"));
  test::WriteFile(Dir.File("final.csv"), "id,name\r\n9,earlier\r\n");
  test::WriteFile(Dir.File("chain.txt"), "first.qsn\nsecond.qsn\n");
  // Links to files the run would make.
  test::WriteFile(Dir.File("new.qsn"), session("rows.csv", "out/new.csv"));
  fs::create_symlink("out/new.csv", Dir.File("target.lnk"));
  fs::create_symlink("out/a.csv.bak", Dir.File("bak.lnk"));
  fs::create_symlink(".config/Quarlen/rows_bad.txt", Dir.File("bad-rows.lnk"));
  // A folder of sources, and a log not made yet there.
  fs::create_directories(Dir.File("in"));
  test::WriteFile(Dir.File("in/c.csv"), "id,name\r\n3,Cy\r\n");
  test::WriteFile(Dir.File("folder.qsn"), "[Convert]\r\nConvertType=FileToFile\r\nSourceType=CsvSet\r\n"
                                          "DestType=Csv\r\nDataFolder=in\r\nFilter=*.csv\r\nDestFile=all.csv\r\n");
  test::WriteFile(Dir.File("moving.qsn"), "[Convert]\r\nConvertType=FileToFile\r\nSourceType=CsvSet\r\n"
                                          "DestType=Csv\r\nDataFolder=in\r\nFilter=*.csv\r\nDestFile=all.csv\r\n"
                                          "MoveFiles=1\r\nMoveToFolder=done\r\n");
  const std::string source = "[error]\tLog File can not set to Source Data File.\n";
  const std::string dest = "[error]\tLog File can not set to Dest Data File.\n";
  const struct {
    std::string what, run, log, refusal;
  } cases[] = {
      {"the source of a later session", "workspace=ws.txt", "b.csv", source},
      {"a link to it", "workspace=ws.txt", "b-link.csv", source},
      {"the existing target of a later session", "workspace=ws.txt", "out/b.csv", dest},
      {"the .bak of a target", "workspace=ws.txt", "out/a.csv.bak", dest},
      {"the .bak of a target by another spelling", "workspace=ws.txt", "out/../out/./a.csv.bak", dest},
      {"the workspace file", "workspace=ws.txt", "./ws.txt", source},
      {"a later session file", "workspace=ws.txt", "b.qsn", source},
      {"the session file", "session=a.qsn", "out/../a.qsn", source},
      {"the bad-row file of a source", "session=a.qsn", ".config/Quarlen/rows_bad.txt", dest},
      {"the target of a session whose source is missing", "session=missing.qsn", "out/m.csv", dest},
      {"the target of a session whose source has no header line", "session=blank.qsn", "out/m.csv", dest},
      {"the target of a session whose source is no XML", "session=xml.qsn", "./out/m.csv", dest},
      {"the target of the second session of a chain", "workspace=chain.txt", "final.csv", dest},
      {"the file a chain passes on", "workspace=chain.txt", "mid.csv", dest},
      {"a link to a target not made yet", "session=new.qsn", "target.lnk", dest},
      {"a link to a .bak not made yet", "session=a.qsn", "bak.lnk", dest},
      {"a link to a bad-row file not made yet", "session=a.qsn", "bad-rows.lnk", dest},
      {"a file the source folder's listing would take", "session=folder.qsn", "in/run.csv", source},
      {"the bad-row file of a file of the source folder", "session=folder.qsn", ".config/Quarlen/c_bad.txt", dest},
      {"where a converted file is moved", "session=moving.qsn", "done/c.csv", dest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> before = FilesAndBytesBelow(Dir.Path());
    Result r = RunCmd(Dir, {c.run, "logfile=" + c.log});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, c.refusal);
    EXPECT_EQ(FilesAndBytesBelow(Dir.Path()), before);
  }
  // Files the folder's mask leaves out are not files of the run: the log may be made there.
  Result r = RunCmd(Dir, {"session=folder.qsn", "logfile=in/run.log"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(test::ReadFile(Dir.File("in/run.log")).find("End Convert"), std::string::npos);
  EXPECT_EQ(test::ReadFile(Dir.File("all.csv")), "id,name\r\n3,Cy\r\n");
}

// Python's file server on loopback, serving `folder`; stopped with the object.
class TFileServer {
 public:
  explicit TFileServer(const std::string& folder) {
    const std::string out = folder + "/../server.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                          "--directory", folder.c_str(), nullptr};
    if (posix_spawnp(&FPid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) FPid = 0;
    test::StopAtExit(FPid);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; FPid > 0 && i < 200 && Port.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string text = test::ReadFile(out);
      size_t at = text.find(" port ");
      if (at != std::string::npos) Port = text.substr(at + 6, text.find(' ', at + 6) - at - 6);
    }
  }
  ~TFileServer() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
    test::ForgetAtExit(FPid);
  }
  std::string Port;

 private:
  pid_t FPid = 0;
};

TEST_F(CmdLineProgram, UrlSourceIsFetchedWhenTheSessionLoads) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  fs::create_directories(Dir.File("web"));
  test::WriteFile(Dir.File("web/remote.csv"), "id,name\n1,Ann\n2,Bob\n");
  TFileServer server(Dir.File("web"));
  ASSERT_FALSE(server.Port.empty()) << "python3 -m http.server did not start";
  const std::string base = "http://127.0.0.1:" + server.Port + "/";
  auto session = [&](const std::string& url) {
    return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Tsv\r\nSourceFile=local.csv\r\n"
           "SourceUrl=" + url + "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=1\r\n"
           "DestFile=out.tsv\r\nEncoding=UTF-8\r\nDestDelimiter=TAB\r\nDestQuotedBy=None\r\nDestHeader=1\r\n"
           "Fields=id;;;|name;;;\r\n";
  };
  test::WriteFile(Dir.File("good.qsn"), session(base + "remote.csv"));
  test::WriteFile(Dir.File("bad.qsn"), session(base + "missing.csv"));

  Result r = RunCmd(Dir, {"session=good.qsn", "logfile=run.log"});
  EXPECT_EQ(r.status, 0) << test::ReadFile(Dir.File("run.log"));
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "id,name\n1,Ann\n2,Bob\n");
  EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")), "id\tname\r\n1\tAnn\r\n2\tBob\r\n");
  std::string log = MaskedLog(test::ReadFile(Dir.File("run.log")), Dir.Path());
  EXPECT_NE(log.find("[info]\tStart download\n[time] [info]\tFrom " + base + "remote.csv\n[time] [info]\tTo local.csv\n"
                     "[time] [info]\tEnd download\n"),
            std::string::npos)
      << log;

  // A failed download stops the session before anything is converted; the local file stays.
  std::remove(Dir.File("run.log").c_str());
  std::remove(Dir.File("out.tsv").c_str());
  r = RunCmd(Dir, {"session=bad.qsn", "logfile=run.log"});
  EXPECT_EQ(r.status, 1);
  log = MaskedLog(test::ReadFile(Dir.File("run.log")), Dir.Path());
  EXPECT_NE(log.find("[error]\tDownload exception: "), std::string::npos) << log;
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "id,name\n1,Ann\n2,Bob\n");
  EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));

  // In a workspace the failed download fails its session alone: the next one still runs.
  std::remove(Dir.File("run.log").c_str());
  test::WriteFile(Dir.File("ws.txt"), "bad.qsn\ngood.qsn\n");
  r = RunCmd(Dir, {"workspace=ws.txt", "logfile=run.log"});
  EXPECT_EQ(r.status, 1);
  log = MaskedLog(test::ReadFile(Dir.File("run.log")), Dir.Path());
  size_t failed = log.find("[error]\tDownload exception: ");
  EXPECT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("[info]\tgood.qsn\n", failed), std::string::npos) << log;
  EXPECT_NE(r.output.find("[error]\tDownload exception: "), std::string::npos) << r.output;
  EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")), "id\tname\r\n1\tAnn\r\n2\tBob\r\n");
}

// Whole runs. Each case copies tests/data/e2e/<case>/in (and, when asked, the examples
// folder) into the run folder, runs quarlencmd there, and expects exactly the files of
// tests/data/e2e/<case>/expected to be new afterwards (the per-user data folder, where the
// recent-sessions list and bad-row files go, included), byte for byte.
struct SessionCase {
  const char* name;
  bool withExamples;
  std::vector<std::string> args;
  int status;
};

class SessionRun : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionRun, WritesTheExpectedFilesAndLog) {
  const SessionCase& c = GetParam();
  test::TempDir dir;
  const std::string caseDir = E2EData + "/" + c.name;
  if (fs::exists(caseDir + "/in")) fs::copy(caseDir + "/in", dir.Path(), fs::copy_options::recursive);
  if (c.withExamples) {
    fs::create_directories(dir.File("examples"));
    for (const auto& entry : fs::directory_iterator(Examples))
      if (entry.path().filename() != "output")
        fs::copy(entry.path(), dir.File("examples/" + entry.path().filename().string()), fs::copy_options::recursive);
  }
  std::set<std::string> before = FilesBelow(dir.Path());

  Result r = RunCmd(dir, c.args);
  // Every case is delimited text, which is always built: "not supported" is a broken registration.
  ASSERT_EQ(test::ReadFile(dir.File("run.log")).find("not supported in this build"), std::string::npos)
      << test::ReadFile(dir.File("run.log"));

  std::map<std::string, std::string> actual;
  for (const std::string& name : FilesBelow(dir.Path())) {
    if (before.count(name)) continue;
    std::string bytes = test::ReadFile(dir.File(name));
    // The run log and the per-user lists hold times and the run folder's path.
    bool masked = name == "run.log" || name.rfind(".config/", 0) == 0;
    actual[name] = masked ? MaskedLog(bytes, dir.Path()) : bytes;
  }
  const std::string expectedDir = caseDir + "/expected";
  if (const char* update = std::getenv("QUARLEN_E2E_UPDATE"); update && std::string(update) == "1") {
    fs::remove_all(expectedDir);
    for (const auto& [name, bytes] : actual) {
      fs::create_directories(fs::path(expectedDir + "/" + name).parent_path());
      test::WriteFile(expectedDir + "/" + name, bytes);
    }
  }
  EXPECT_EQ(r.status, c.status) << r.output;
  std::set<std::string> expectedNames = FilesBelow(expectedDir), actualNames;
  for (const auto& entry : actual) actualNames.insert(entry.first);
  EXPECT_EQ(actualNames, expectedNames);
  for (const std::string& name : expectedNames) {
    if (actual.count(name)) {
      EXPECT_EQ(actual[name], test::ReadFile(expectedDir + "/" + name)) << c.name << ": " << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, SessionRun,
    ::testing::Values(
        // The README's example: CSV to TSV with a column selection and a row window.
        SessionCase{"one-to-one", true, {"session=examples/orders-to-tsv.qsn", "logfile=run.log"}, 0},
        SessionCase{"folder-to-one", true, {"session=examples/folder-to-one.qsn", "logfile=run.log"}, 0},
        // Sessions that fail to load, to run or to be found, and an empty line: each fails
        // alone, the good one still runs, and the exit status says that something failed.
        SessionCase{"workspace", false, {"workspace=ws.txt", "logfile=run.log"}, 1},
        // Folders where one source fails: the other items still convert.
        SessionCase{"n-to-1-one-fails", false, {"session=n-to-1.qsn", "logfile=run.log"}, 1},
        SessionCase{"n-to-n-one-fails", false, {"session=n-to-n.qsn", "logfile=run.log"}, 1},
        // Refused rows up to the limit go to the bad-row file; one more fails the item, whose
        // target is not written.
        SessionCase{"error-limit", false, {"session=errors.qsn", "logfile=run.log"}, 1},
        // Numbers unquoted: each selected column, in the selection's order, keeps the type of
        // its own source column.
        SessionCase{"quoted-numbers", false, {"session=numbers.qsn", "logfile=run.log"}, 0},
        // Characters the target encoding lacks, and values that hold the delimiter or a line
        // break in a target without quotes: written as documented, with one warning each.
        SessionCase{"loss-warnings", false, {"workspace=ws.txt", "logfile=run.log"}, 0},
        // A window running past the end of the source, and one starting beyond it.
        SessionCase{"row-window", false, {"workspace=windows.txt", "logfile=run.log"}, 1},
        // JSON sources: a document with a path and Record On rows; a folder of the three
        // layouts into one file, a bad line going to the bad-row file; a folder into a folder,
        // a file without the path read from its first member.
        SessionCase{"json-one-to-one", false, {"session=orders.qsn", "logfile=run.log"}, 0},
        SessionCase{"json-n-to-1", false, {"session=all.qsn", "logfile=run.log"}, 1},
        SessionCase{"json-n-to-n", false, {"session=shops.qsn", "logfile=run.log"}, 0},
        // Latin-1 bytes in JSON files read as UTF-8, in each layout: U+FFFD and one warning per
        // file. Empty arrays: no rows and a note. Files of white space or a byte order mark alone:
        // failed items, as empty files.
        SessionCase{"json-source-notes", false, {"workspace=ws.txt", "logfile=run.log"}, 1},
        // XML to CSV: a catalogue spread over two levels, and order lines by Record On.
        SessionCase{"xml-to-csv", false, {"workspace=ws.txt", "logfile=run.log"}, 0},
        // What XML sources hold that rows do not show: an element and an attribute first met
        // past the tenth record (named in the log), texts cut by CDATA, a comment and an
        // instruction (one value each), a second root (refused), an entity (left as written).
        SessionCase{"xml-source-notes", false, {"workspace=ws.txt", "logfile=run.log"}, 1},
        // A folder of INI files, one row per file from the chosen section, into one CSV.
        SessionCase{"ini-folder-to-csv", false, {"session=servers.qsn", "logfile=run.log"}, 0},
        // A folder whose files list the columns in other orders, one lacking a column: each
        // value lands under its own name, whatever the file before it held.
        SessionCase{"folder-column-order", false, {"session=hosts.qsn", "logfile=run.log"}, 0},
        // A date that does not exist in the second record of each kind of source: the log names
        // that record (the line where it begins, the row; an INI section is one record) and its index.
        SessionCase{"positions", false, {"workspace=ws.txt", "logfile=run.log"}, 1}),
    [](const ::testing::TestParamInfo<SessionCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
