// The batch run of one session file: loaded and run through the session object factory,
// true only when every item succeeded, with the run's lines in the log file.
#include "app/UConvertSessionCmdHandler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/UAppGlobals.h"
#include "model/SessionTestFactory.h"
#include "text/UTextFile.h"

namespace quarlen {
namespace {

// Builds the files each test uses: orders.csv with two records, and the folder "in" with one good
// CSV and one empty one, so a folder run over "in" has exactly one failing item.
class CmdHandlerTest : public test::SessionTest {
 protected:
  CmdHandlerTest() {
    Data("orders.csv", "id,name\n1,a\n2,b\n");
    std::filesystem::create_directories(File("in"));
    Data("in/a.csv", "id,name\n1,a\n");
    Data("in/b.csv", "");  // empty: the item fails
  }
  // Writes a session file in which each "$D" in the keys becomes the home folder, then runs it
  // through a new handler with run.log as the log, and returns what Execute returns.
  bool Run(const std::string& keys, const std::string& name = "run.qsn") {
    std::string file = Data(name, "[Convert]\r\nConvertType=FileToFile\r\n" + StringReplace(keys, "$D", Home()));
    TConvertSessionCmdHandler handler(Factory.get());
    return handler.Execute(file, File("run.log"));
  }
  // Reads run.log again on each call, so every check sees the log as the latest run left it.
  std::string Log() const { return test::ReadFile(File("run.log")); }
};

TEST_F(CmdHandlerTest, TrueOnlyWhenEveryItemSucceeded) {
  // orders.csv holds two data rows under its header, which gives the expected total of 2 records.
  EXPECT_TRUE(Run("SourceType=Csv\r\nDestType=Csv\r\nSourceFile=$D/orders.csv\r\nDestFile=$D/out.csv\r\n"));
  EXPECT_NE(Log().find("Converting..."), std::string::npos);
  EXPECT_NE(Log().find("Total Convert Records: 2"), std::string::npos);
  // Checked after the run: no session's convert-type options stay current once Execute has
  // returned.
  EXPECT_EQ(CurrentConvertTypeOptions, nullptr);  // the session is gone

  // in/b.csv is empty, so one of the two items fails and the whole run returns false although
  // a.csv converts.
  EXPECT_FALSE(Run("SourceType=CsvSet\r\nDestType=Csv\r\nDataFolder=$D/in\r\nFilter=*.csv\r\nDestFile=$D/all.csv\r\n"));
  EXPECT_NE(Log().find("Failed (partly) 1 files"), std::string::npos);
}

// A folder run pays per file a fixed number of openings (its line count, its sample and its
// reading), however many files the folder holds.
TEST_F(CmdHandlerTest, AFolderRunOpensEachFileAFewTimes) {
  std::filesystem::create_directories(File("many"));
  const int files = 12;
  for (int i = 0; i < files; ++i) Data("many/p" + std::to_string(100 + i) + ".csv", "id,name\n" + std::to_string(i) + ",a\n");
  // The open count is global to the process, so only its growth during this run is compared.
  const int64_t before = TInputFile::OpenCount();
  EXPECT_TRUE(Run("SourceType=CsvSet\r\nDestType=Csv\r\nDataFolder=$D/many\r\nFilter=*.csv\r\nDestFile=$D/many.csv\r\n"
                  "SourceEncodingName=UTF-8\r\nSourceHeader=1\r\nDestHeader=1\r\n"))
      << Log();
  // Three openings per file: with 12 files, at most 36 openings for the whole run.
  EXPECT_LE(TInputFile::OpenCount() - before, 3 * files);
  EXPECT_NE(Log().find("Total Convert Records: " + std::to_string(files)), std::string::npos) << Log();
}

TEST_F(CmdHandlerTest, ADelimitedSessionConvertsItsFile) {
  Data("orders.tsv", "id\tname\n1\ta\n2\tb\n");
  // Tab-separated input is written out with ';' between fields, so the rows "1 a" and "2 b" come
  // out as "1;a" and "2;b".
  EXPECT_TRUE(Run("SourceType=Tsv\r\nDestType=Txt\r\nSourceFile=$D/orders.tsv\r\nSourceEncodingName=UTF-8\r\n"
                  "SourceDelimiter=TAB\r\nSourceHeader=1\r\nDestFile=$D/out.txt\r\nEncoding=UTF-8\r\n"
                  "DestDelimiter=;\r\nDestHeader=1\r\n"))
      << Log();
  std::string out = test::ReadFile(File("out.txt"));
  EXPECT_NE(out.find("1;a"), std::string::npos) << out;
  EXPECT_NE(out.find("2;b"), std::string::npos) << out;
}

TEST_F(CmdHandlerTest, ExcelTargetsFailClearlyInThisBuild) {
  EXPECT_FALSE(Run("SourceType=Csv\r\nDestType=Excel\r\nSourceFile=$D/orders.csv\r\nDestFile=$D/out.xlsx\r\n"
                   "SheetName=Orders\r\n"));
  EXPECT_NE(Log().find("Excel files are not supported in this build."), std::string::npos) << Log();
  // The refused Excel target leaves no partial output file behind.
  EXPECT_FALSE(test::PathExists(File("out.xlsx")));
}

// Refused before anything runs: a log file that is the source (of any item of a folder), and
// a session that finds nothing to convert.
TEST_F(CmdHandlerTest, RefusesRunsThatWouldWriteIntoASourceOrConvertNothing) {
  Data("empty/readme.txt", "not a csv\n");
  // keys are the session's lines, log is the log file relative to the home folder, and error is
  // the expected message with "$D" for the home folder.
  struct Case {
    std::string keys, log, error;
  } cases[] = {
      {"SourceType=Csv\r\nDestType=Csv\r\nSourceFile=$D/orders.csv\r\nDestFile=$D/out.csv\r\n", "orders.csv",
       "Log File can not set to Source Data File."},
      {"SourceType=CsvSet\r\nDestType=Csv\r\nDataFolder=$D/in\r\nFilter=*.csv\r\nDestFile=$D/all.csv\r\n",
       "in/b.csv", "Log File can not set to Source Data File."},
      {"SourceType=CsvSet\r\nDestType=Csv\r\nDataFolder=$D/empty\r\nFilter=*.csv\r\nDestFile=$D/all.csv\r\n",
       "run.log", "Nothing to convert: no source item found in $D/empty."},
      {"SourceType=CsvSet\r\nDestType=Csv\r\nDataFolder=$D/none\r\nFilter=*.csv\r\nDestFile=$D/all.csv\r\n",
       "run.log", "Nothing to convert: no source item found in $D/none."},
  };
  for (const Case& c : cases) {
    std::string file = Data("run.qsn", "[Convert]\r\nConvertType=FileToFile\r\n" + StringReplace(c.keys, "$D", Home()));
    // The log's content before the run, kept to show that the refused run wrote nothing into it.
    std::string before = test::ReadFile(File(c.log));
    TConvertSessionCmdHandler handler(Factory.get());
    int ready = 0;
    // Counts how often the session got as far as being ready.
    handler.OnSessionReady = [&ready] { ++ready; };
    try {
      handler.Execute(file, File(c.log));
      ADD_FAILURE() << c.keys << " ran";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), StringReplace(c.error, "$D", Home()));
    }
    // A log file that is a source is refused before the session is ready. A folder with nothing to
    // convert is refused after it, so only the run.log cases see one call.
    EXPECT_EQ(ready, c.log == "run.log" ? 1 : 0) << c.keys;
    EXPECT_EQ(test::ReadFile(File(c.log)), before) << c.keys;
    // A refused run creates neither destination file.
    EXPECT_FALSE(test::PathExists(File("out.csv")) || test::PathExists(File("all.csv"))) << c.keys;
  }
}

TEST_F(CmdHandlerTest, RefusesWhatIsNoSessionFile) {
  try {
    // The extension check is case-sensitive here: a file ending in the upper-case ".QSN" is
    // refused before anything runs.
    Run("SourceType=Csv\r\nDestType=Csv\r\n", "run.QSN");
    FAIL() << "ran a .QSN file";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "invalid session file: " + File("run.QSN"));
  }
}

}  // namespace
}  // namespace quarlen
