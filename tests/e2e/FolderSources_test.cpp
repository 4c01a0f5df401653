// Folders of files through the real quarlencmd: many files with different columns into one
// target, and files whose names are no UTF-8 or hold a line break.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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
  std::string log;
};

// A folder of CSV files ("parts", "*.csv") into one target of the type; `more` adds keys.
// `sourceType` "Csv" reads the one file that `more` names (SourceFile=) instead.
Result RunFolder(const test::TempDir& dir, const std::string& destType, const std::string& target,
                 const std::string& more = "", const std::string& sourceType = "CsvSet") {
  test::WriteFile(dir.File("s.qsn"),
                  "[Convert]\r\nConvertType=FileToFile\r\nSourceType=" + sourceType + "\r\nDestType=" + destType +
                      "\r\nDataFolder=parts\r\nFilter=*.csv\r\nSourceEncodingName=UTF-8\r\n"
                      "SourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\nDestFile=" + target +
                      "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\nDestReplaceCRLF=0\r\n" +
                      more);
  std::remove(dir.File("run.log").c_str());
  Result r;
  r.status = test::RunCommand(test::InFolderAsHome(dir.Path()) + ShellQuote(test::ProgramPath("quarlencmd")) +
                              " session=s.qsn logfile=run.log >/dev/null 2>&1");
  r.log = test::ReadFile(dir.File("run.log"));
  return r;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Whether Python's own parsers take the file as JSON, as XML, or as UTF-8 text.
bool PeerParses(const test::TempDir& dir, const std::string& file, const std::string& how) {
  const std::string program = "import sys, json, xml.dom.minidom\np = sys.argv[1]\n" + how + "\n";
  test::WriteFile(dir.File("peer.py"), program);
  std::string out;
  const int status = test::RunCommand("cd " + ShellQuote(dir.Path()) + " && /usr/bin/python3 peer.py " +
                                      ShellQuote(file) + " 2>&1", &out);
  EXPECT_EQ(status, 0) << file << ": " << out;
  return status == 0;
}

class FolderSources : public ::testing::Test {
 protected:
  test::TempDir Dir;
  void SetUp() override { fs::create_directories(Dir.File("parts")); }
};

// A socket bound at `path`; the entry stays when the descriptor is closed.
void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

// Files (a, b), (b, a, c) and (a): a JSON or XML target takes each file's own columns; a
// delimited-text, SQL, HTML or Excel target has the first file's columns, places the later
// files' values by name and names once, for the second file, the column it leaves out.
TEST_F(FolderSources, ManyFilesIntoOneTargetKeepOrNameEachFilesColumns) {
  test::WriteFile(Dir.File("parts/1.csv"), "a,b\r\n1,2\r\n");
  test::WriteFile(Dir.File("parts/2.csv"), "b,a,c\r\n3,4,5\r\n");
  test::WriteFile(Dir.File("parts/3.csv"), "a\r\n6\r\n");
  const std::string warning =
      "[warn]\tparts/2.csv: the column \"c\" is not among the columns of the target, which come from the first "
      "file; its values are left out";
  struct Case {
    std::string type, target, more, content;
  } cases[] = {
      {"Json", "all.json", "",
       "{\r\n\t\"all\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"a\":1,\r\n\t\t\t\"b\":2\r\n\t\t},\r\n\t\t{\r\n\t\t\t\"b\":3,\r\n"
       "\t\t\t\"a\":4,\r\n\t\t\t\"c\":5\r\n\t\t},\r\n\t\t{\r\n\t\t\t\"a\":6\r\n\t\t}\r\n\t]\r\n}"},
      {"Xml", "all.xml", "",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n  <Record>\r\n    <a>1</a>\r\n    <b>2</b>\r\n"
       "  </Record>\r\n  <Record>\r\n    <b>3</b>\r\n    <a>4</a>\r\n    <c>5</c>\r\n  </Record>\r\n  <Record>\r\n"
       "    <a>6</a>\r\n  </Record>\r\n</DataSet>"},
      {"Csv", "all.csv", "", "\"a\",\"b\"\r\n\"1\",\"2\"\r\n\"4\",\"3\"\r\n\"6\",\"\"\r\n"},
      {"Sql", "all.sql", "DestDBType=PostgreSQL\r\nDestTable=t\r\nDestMode=Insert\r\n", ""},
      {"Html", "all.html", "", ""},
      {"Excel", "all.xlsx", "SheetName=All\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Result r = RunFolder(Dir, c.type, c.target, c.more);
    EXPECT_EQ(r.status, 0) << r.log;
    if (!c.content.empty()) EXPECT_EQ(test::ReadFile(Dir.File(c.target)), c.content);
    const bool ownColumns = c.type == "Json" || c.type == "Xml";
    EXPECT_EQ(Count(r.log, "[warn]"), ownColumns ? 0u : 1u) << r.log;
    if (!ownColumns) EXPECT_NE(r.log.find(warning), std::string::npos) << r.log;
  }
}

// The wizard saves the column count of the file it sampled, and a folder's files differ: a
// count wider than a file's header adds no column (without a name) to that file, so neither
// the target nor a warning holds one; a header ending in the delimiter keeps its unnamed last
// column. One file, a folder into one file and a folder into a folder, with multi-line off and
// on (where the header must not run on into the data).
TEST_F(FolderSources, ASessionColumnCountWiderThanAFilesHeaderAddsNoColumn) {
  const std::string narrow = "id\r\n5\r\n6\r\n";
  const std::string wide = "id,name\r\n1,a\r\n";
  const std::string unnamedLast = "a,b,\r\n1,2,3\r\n";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // in parts/
    std::string sourceType, destType, more;
    std::vector<std::pair<std::string, std::string>> targets;
    std::string warning;  // "" = none
  };
  const std::vector<Case> cases = {
      {"one file, count 2 over one column", {{"1.csv", narrow}}, "Csv", "Csv", "SourceFile=parts/1.csv\r\n",
       {{"all.csv", "\"id\"\r\n\"5\"\r\n\"6\"\r\n"}}, ""},
      {"one file, a header ending in the delimiter under count 5", {{"1.csv", unnamedLast}}, "Csv", "Csv",
       "SourceFile=parts/1.csv\r\nSourceColumnCount=5\r\n", {{"all.csv", "\"a\",\"b\",\"\"\r\n\"1\",\"2\",\"3\"\r\n"}},
       ""},
      {"folder into one file, the later file narrower", {{"1.csv", wide}, {"2.csv", narrow}}, "CsvSet", "Csv", "",
       {{"all.csv", "\"id\",\"name\"\r\n\"1\",\"a\"\r\n\"5\",\"\"\r\n\"6\",\"\"\r\n"}}, ""},
      {"folder into one file, the first file narrower", {{"1.csv", narrow}, {"2.csv", wide}}, "CsvSet", "Csv", "",
       {{"all.csv", "\"id\"\r\n\"5\"\r\n\"6\"\r\n\"1\"\r\n"}},
       "[warn]\tparts/2.csv: the column \"name\" is not among the columns of the target"},
      {"folder into one file, a header ending in the delimiter first", {{"1.csv", unnamedLast}, {"2.csv", "a,b\r\n4,5\r\n"}},
       "CsvSet", "Csv", "SourceColumnCount=5\r\n",
       {{"all.csv", "\"a\",\"b\",\"\"\r\n\"1\",\"2\",\"3\"\r\n\"4\",\"5\",\"\"\r\n"}}, ""},
      {"folder into a folder", {{"1.csv", wide}, {"2.csv", narrow}, {"3.csv", unnamedLast}}, "CsvSet", "CsvSet",
       "DestFolder=out\r\nMapColumns=0\r\n",
       {{"out/1.csv", "\"id\",\"name\"\r\n\"1\",\"a\"\r\n"},
        {"out/2.csv", "\"id\"\r\n\"5\"\r\n\"6\"\r\n"},
        {"out/3.csv", "\"a\",\"b\",\"\"\r\n\"1\",\"2\",\"3\"\r\n"}},
       ""},
  };
  for (const Case& c : cases) {
    for (const char* multiLine : {"0", "1"}) {
      SCOPED_TRACE(c.name + ", multi-line " + multiLine);
      fs::remove_all(Dir.File("parts"));
      fs::remove_all(Dir.File("out"));
      fs::create_directories(Dir.File("parts"));
      for (const auto& [name, text] : c.files) test::WriteFile(Dir.File("parts/" + name), text);
      const std::string count = c.more.find("SourceColumnCount=") == std::string::npos ? "SourceColumnCount=2\r\n" : "";
      const Result r = RunFolder(Dir, c.destType, "all.csv",
                                 c.more + count + "SourceMultiLine=" + multiLine + "\r\n", c.sourceType);
      EXPECT_EQ(r.status, 0) << r.log;
      for (const auto& [name, text] : c.targets) EXPECT_EQ(test::ReadFile(Dir.File(name)), text) << name;
      EXPECT_EQ(Count(r.log, "[warn]"), c.warning.empty() ? 0u : 1u) << r.log;
      if (!c.warning.empty()) EXPECT_NE(r.log.find(c.warning), std::string::npos) << r.log;
    }
  }
}

// A folder may hold a file whose name is not UTF-8 or holds a line break. The FileName column
// holds the name as valid UTF-8 (its bad bytes as U+FFFD, named once in the log), so JSON, XML
// and CSV targets stay valid; the log shows the line break as "\n" and keeps each of its
// entries that name such a file (a rejected-rows file and the failed files too) on one line.
TEST_F(FolderSources, OddFileNamesReachTargetsAsTextAndKeepTheLogOneEntryPerLine) {
  test::WriteFile(Dir.File("parts/bad\xFF\xFEname.csv"), "a\r\n1\r\n");
  test::WriteFile(Dir.File("parts/line\nbreak.csv"), "a\r\n2\r\n");
  test::WriteFile(Dir.File("parts/cut\r\nrow.csv"), "a\r\n3,too many\r\n");
  const std::string badShown = "parts/bad\xEF\xBF\xBD\xEF\xBF\xBDname.csv";
  struct Case {
    std::string type, target, check;
  } cases[] = {
      {"Json", "all.json", "json.load(open(p, encoding='utf-8'))"},
      {"Xml", "all.xml", "xml.dom.minidom.parse(p)"},
      {"Csv", "all.csv", "open(p, encoding='utf-8').read()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Result r = RunFolder(Dir, c.type, c.target, "FileNameAsColumn=1\r\nErrorsToAllow=5\r\n");
    EXPECT_EQ(r.status, 1) << r.log;  // the file with the bad row
    EXPECT_TRUE(PeerParses(Dir, c.target, c.check));
    const std::string target = test::ReadFile(Dir.File(c.target));
    EXPECT_NE(target.find("bad\xEF\xBF\xBD\xEF\xBF\xBDname.csv"), std::string::npos) << target;
    EXPECT_TRUE(PeerParses(Dir, "run.log", "open(p, encoding='utf-8').read()"));
    EXPECT_EQ(Count(r.log, "the file name is not valid UTF-8"), 1u) << r.log;
    EXPECT_NE(r.log.find("[warn]\t" + badShown + ": the file name is not valid UTF-8"), std::string::npos) << r.log;
    for (const std::string& entry : {"From File: " + badShown, std::string("From File: parts/line\\nbreak.csv"),
                                     std::string("From File: parts/cut\\r\\nrow.csv"),
                                     std::string("] parts/cut\\r\\nrow.csv"),  // the failed files
                                     std::string("cut\\r\\nrow_bad.txt")}) {
      EXPECT_NE(r.log.find(entry), std::string::npos) << entry << "\n" << r.log;
    }
    for (const char* split : {"\nbreak.csv", "\nrow.csv", "\nrow_bad.txt"})
      EXPECT_EQ(r.log.find(split), std::string::npos) << split << "\n" << r.log;
  }
}

// A pipe, a socket, a folder, a link to nothing and a loop of links whose names match the filter
// are no files of the run: each is named once in the log with what it is (a name with a line
// break on one line), the run reads the folder's files without waiting on the pipe, and what
// does not match is not named.
TEST_F(FolderSources, EntriesThatMatchTheFilterButAreNoFilesAreNamedAsLeftOut) {
  test::WriteFile(Dir.File("parts/a.csv"), "a\r\n1\r\n");
  test::WriteFile(Dir.File("parts/b.csv"), "a\r\n2\r\n");
  ASSERT_EQ(mkfifo(Dir.File("parts/pipe.csv").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Dir.File("parts/line\nfifo.csv").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Dir.File("parts/other.txt").c_str(), 0600), 0);
  MakeSocket(Dir.File("parts/sock.csv"));
  fs::create_directories(Dir.File("parts/sub.csv"));
  test::WriteFile(Dir.File("parts/sub.csv/c.csv"), "a\r\n3\r\n");
  fs::create_symlink("gone.csv", Dir.File("parts/dangling.csv"));
  fs::create_symlink("loop2.csv", Dir.File("parts/loop1.csv"));
  fs::create_symlink("loop1.csv", Dir.File("parts/loop2.csv"));
  fs::create_symlink("loop1.csv", Dir.File("parts/loop.txt"));
  Result r = RunFolder(Dir, "Csv", "all.csv");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("all.csv")), "\"a\"\r\n\"1\"\r\n\"2\"\r\n");
  for (const std::string line :
       {"parts/dangling.csv is a link to nothing", "parts/line\\nfifo.csv is a named pipe (FIFO)",
        "parts/loop1.csv is a loop of links", "parts/loop2.csv is a loop of links",
        "parts/pipe.csv is a named pipe (FIFO)", "parts/sock.csv is a socket", "parts/sub.csv is a folder"}) {
    const std::string entry = "[warn]\tNot a regular file: " + line + "; it is left out.\n";
    EXPECT_EQ(Count(r.log, entry), 1u) << entry << "\n" << r.log;
  }
  EXPECT_EQ(Count(r.log, "[warn]"), 7u) << r.log;
  for (const char* name : {"other.txt", "loop.txt", "Can not find file"})
    EXPECT_EQ(r.log.find(name), std::string::npos) << name << "\n" << r.log;
  // Recursive, the folder is entered and its file read; the others are still named.
  r = RunFolder(Dir, "Csv", "all.csv", "Recursive=1\r\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(test::ReadFile(Dir.File("all.csv")), "\"a\"\r\n\"1\"\r\n\"2\"\r\n\"3\"\r\n");
  EXPECT_EQ(Count(r.log, "[warn]"), 6u) << r.log;
  EXPECT_EQ(r.log.find("sub.csv is a folder"), std::string::npos) << r.log;
}

}  // namespace
