// quarlencmd converting a folder of files: file names differ by letter case, no two items of a
// run write one target file, no target replaces a source file of the run (however it is
// spelled; every failed item named by its file, and the target it was not written), a file
// that cannot be read fails alone while the others reach the target, and converted files that
// cannot be moved afterwards fail the run. Each case compares the files
// the run leaves, its exit status and its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // name below the run's folder: bytes

struct Result {
  int status;
  std::string log;
};

Result Convert(const test::TempDir& dir) {
  const std::string command = test::InFolderAsHome(dir.Path()) + ShellQuote(test::ProgramPath("quarlencmd")) +
                              " session=s.qsn logfile=run.log";
  Result r;
  std::string output;
  r.status = test::RunCommand("(" + command + ") 2>&1", &output);
  r.log = test::ReadFile(dir.File("run.log"));
  return r;
}

// The CSV files of the folder "in" that match `filter`, into `target`: "DestType=CsvSet" and
// its folder, or "DestType=Csv" and its file.
std::string FolderSession(const std::string& filter, const std::string& target, const std::string& more = "") {
  return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=CsvSet\r\nSourceStoreType=\r\nDataFolder=in\r\n"
         "Recursive=0\r\nFilter=" + filter + "\r\nFileNameAsColumn=0\r\nIncludeAllSourceItems=1\r\nColumns=\r\n"
         "SelectedColumnNames=\r\nMapColumns=0\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\n"
         "SourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\nSourceMultiLine=0\r\nSourceColumnCount=0\r\n" +
         target + "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=1\r\n"
         "DestHeader=1\r\nDestTrailing=0\r\nDestReplaceCRLF=1\r\nFields=\r\nLoadRowsType=\r\nLoadRows=0\r\n"
         "SkipRows=0\r\nErrorsToAllow=0\r\nLogFile=\r\n" + more;
}

void ExpectInLog(const Result& r, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) EXPECT_NE(r.log.find(line), std::string::npos) << line << " not in\n" << r.log;
}

std::string Source(const std::string& value) { return "id,v\r\n1," + value + "\r\n"; }
std::string Target(const std::string& value) { return "\"id\",\"v\"\r\n\"1\",\"" + value + "\"\r\n"; }

// Every regular file below the folder, the per-user folder and the run log left out.
Files Snapshot(const test::TempDir& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    const std::string name = entry.path().lexically_relative(dir.Path()).string();
    if (entry.is_regular_file() && !entry.is_symlink() && name.rfind(".config/", 0) != 0 && name != "run.log" &&
        name != "s.qsn")
      files[name] = test::ReadFile(entry.path().string());
  }
  return files;
}

struct TargetCase {
  const char* name;
  Files sources;           // below "in"
  std::string filter;
  std::string target;      // the session's target keys
  int status;
  Files written;           // the files the run adds
  std::vector<std::string> inLog;
};

TEST(FolderRuns, NoTwoItemsShareATargetAndNoTargetReplacesASource) {
  const Files twoCases = {{"a.csv", Source("lower")}, {"A.csv", Source("UPPER")}};
  const Files txtAndCsv = {{"a.csv", Source("csv")}, {"a.txt", Source("txt")}};
  const std::vector<TargetCase> cases = {
      {"a.csv and A.csv into another folder: two files, two targets", twoCases, "*.csv", "DestType=CsvSet\r\nDestFolder=out", 0,
       {{"out/a.csv", Target("lower")}, {"out/A.csv", Target("UPPER")}},
       {"From File: in/A.csv\n", "To File: out/A.csv\n", "From File: in/a.csv\n", "To File: out/a.csv\n",
        "Succeeded 2 files"}},
      {"a.csv and A.csv with targets beside them: each would be its own source", twoCases, "*.csv",
       "DestType=CsvSet\r\nDestFolder=in", 1, {},
       {"The target file \"in/A.csv\" is the source file \"in/A.csv\"",
        "The target file \"in/a.csv\" is the source file \"in/a.csv\"", "Succeeded 0 files"}},
      {"a.txt and a.csv into one folder: the second item fails, the first one's target stays", txtAndCsv, "*.*",
       "DestType=CsvSet\r\nDestFolder=out", 1, {{"out/a.csv", Target("csv")}},
       {"Convert Failed: in/a.txt: The target file \"out/a.csv\" is also the target of \"in/a.csv\", converted before "
        "in this run; each file needs a target of its own.\n",
        "Succeeded 1 files"}},
      {"a.txt beside a.csv: its target would replace another item's source", txtAndCsv, "*.*",
       "DestType=CsvSet\r\nDestFolder=in", 1, {},
       {"Convert Failed: in/a.txt: The target file \"in/a.csv\" would replace the source file \"in/a.csv\" of this "
        "run; choose another target.\n"}},
      {"the same through a link to the source folder", txtAndCsv, "*.*", "DestType=CsvSet\r\nDestFolder=link", 1, {},
       {"Convert Failed: in/a.txt: The target file \"link/a.csv\" would replace the source file \"in/a.csv\" of this "
        "run; choose another target.\n"}},
      {"the same through \"..\"", txtAndCsv, "*.*", "DestType=CsvSet\r\nDestFolder=out/../in", 1, {},
       {"The target file \"out/../in/a.csv\" would replace the source file \"in/a.csv\""}},
      {"a folder into one of its own files", twoCases, "*.csv", "DestType=Csv\r\nDestFile=in/a.csv", 1, {},
       {"Convert Failed: in/A.csv: The target file \"in/a.csv\" would replace the source file \"in/a.csv\" of this "
        "run; choose another target.\n",
        "Not written: in/a.csv is left as it was.\n", "Succeeded 0 files"}},
      {"a folder into the file its earlier run wrote there: each item named by its file, the target once",
       {{"a.csv", Source("a")}, {"all.csv", Target("a") + "\"1\",\"b\"\r\n"}, {"b.csv", Source("b")}}, "*.csv",
       "DestType=Csv\r\nDestFile=in/all.csv", 1, {},
       {"Convert Failed: in/a.csv: The target file \"in/all.csv\" would replace the source file \"in/all.csv\" of "
        "this run; choose another target.\n",
        "Convert Failed: in/all.csv: The target file \"in/all.csv\" is the source file \"in/all.csv\"; choose another "
        "target file.\n",
        "Not written: in/all.csv is left as it was.\n", "Failed (partly) files:\n", "] in/a.csv\n", "] in/all.csv\n",
        "] in/b.csv\n"}},
      {"a first file whose header line is empty fails alone; the other files' values reach the one target",
       {{"a.csv", "\r\nid,v\r\n5,6\r\n"}, {"b.csv", Source("b")}, {"c.csv", "id,v\r\n2,c\r\n"}}, "*.csv",
       "DestType=Csv\r\nDestFile=out/all.csv", 1, {{"out/all.csv", Target("b") + "\"2\",\"c\"\r\n"}},
       {"Convert Failed: in/a.csv: Header, the header line is empty: line 1 of in/a.csv gives no column name; set the "
        "start row to the line that holds the column names\n",
        "Succeeded 2 files", "Failed (partly) files:\n", "] in/a.csv\n"}},
      {"the same file in the middle", {{"a.csv", Source("a")}, {"b.csv", "\nid,v\n5,6\n"}, {"c.csv", Source("c")}},
       "*.csv", "DestType=Csv\r\nDestFile=out/all.csv", 1, {{"out/all.csv", Target("a") + "\"1\",\"c\"\r\n"}},
       {"Convert Failed: in/b.csv: Header, the header line is empty: line 1 of in/b.csv", "Succeeded 2 files"}},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("out"));
    fs::create_directory_symlink("in", dir.File("link"));
    for (const auto& [name, bytes] : c.sources) test::WriteFile(dir.File("in/" + name), bytes);
    test::WriteFile(dir.File("s.qsn"), FolderSession(c.filter, c.target));
    Files expected = Snapshot(dir);
    for (const auto& [name, bytes] : c.written) expected[name] = bytes;
    const Result r = Convert(dir);
    EXPECT_EQ(r.status, c.status) << r.log;
    // The sources byte for byte, no ".bak" of any, and only the targets the case names.
    EXPECT_EQ(Snapshot(dir), expected) << r.log;
    ExpectInLog(r, c.inLog);
    // Every item is named by its file, and the one target the items share once at most.
    EXPECT_EQ(r.log.find("Item on index"), std::string::npos) << r.log;
    const bool oneTarget = c.target.rfind("DestType=Csv\r\n", 0) == 0;
    for (size_t at = r.log.find("Not written: "); oneTarget && at != std::string::npos;
         at = r.log.find("Not written: ", at + 1)) {
      const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
      EXPECT_EQ(r.log.find(line, at + 1), std::string::npos) << line << " twice in\n" << r.log;
    }
  }
}

// Converted files are moved away after the run; one that cannot be (its name is taken in the
// destination folder, or the folder is missing) stays where it was, with the reason in the log,
// and the run fails: left in place it would be converted again by the next run.
TEST(FolderRuns, ConvertedFilesThatCannotBeMovedFailTheRun) {
  const struct {
    const char* name;
    std::string moveTo;
    Files before;   // besides the sources
    int status;
    Files after;    // the sources and the moved files
    std::vector<std::string> inLog;
  } cases[] = {
      {"names free", "done", {}, 0, {{"done/a.csv", Source("a")}, {"done/b.csv", Source("b")}}, {}},
      {"a name taken", "done", {{"done/b.csv", "keep\n"}}, 1,
       {{"done/a.csv", Source("a")}, {"done/b.csv", "keep\n"}, {"in/b.csv", Source("b")}},
       {"Move file in/b.csv to done/b.csv failed: the target file exists.\n"}},
      {"the folder missing", "gone", {}, 1, {{"in/a.csv", Source("a")}, {"in/b.csv", Source("b")}},
       {"Move file in/a.csv to gone/a.csv failed: No such file or directory.\n"
        "Move file in/b.csv to gone/b.csv failed: No such file or directory.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("done"));
    test::WriteFile(dir.File("in/a.csv"), Source("a"));
    test::WriteFile(dir.File("in/b.csv"), Source("b"));
    for (const auto& [name, bytes] : c.before) test::WriteFile(dir.File(name), bytes);
    test::WriteFile(dir.File("s.qsn"), FolderSession("*.csv", "DestType=CsvSet\r\nDestFolder=out",
                                                     "MoveFiles=1\r\nMoveToFolder=" + c.moveTo + "\r\n"));
    const Result r = Convert(dir);
    EXPECT_EQ(r.status, c.status) << r.log;
    Files expected = c.after;
    expected["out/a.csv"] = Target("a");
    expected["out/b.csv"] = Target("b");
    EXPECT_EQ(Snapshot(dir), expected) << r.log;
    EXPECT_NE(r.log.find("Succeeded 2 files"), std::string::npos) << r.log;
    ExpectInLog(r, c.inLog);
  }
}

}  // namespace
