// quarlencmd converting delimited text as exports and public CSV samples write it: CSV to CSV
// with a header, the comma, the double quote and multi-line on, line breaks kept in the
// target. Every row arrives; a record that cannot be finished fails the run and lands in the
// bad-row file; an empty file is a clear error. Each case compares the target, the bad-row
// file and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

const std::string Data = std::string(QUARLEN_TEST_DATA) + "/txt-real-world";

struct RunResult {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // run.log
};

RunResult Convert(const test::TempDir& dir) {
  const std::string command = "cd " + ShellQuote(dir.Path()) + " && HOME=" + ShellQuote(dir.Path()) +
                              " XDG_CONFIG_HOME=" + ShellQuote(dir.File(".config")) + " " +
                              ShellQuote(test::ProgramPath("quarlencmd")) + " session=s.qsn logfile=run.log";
  RunResult run;
  run.status = test::RunCommand("(" + command + ") 2>&1", &run.output);
  run.log = test::ReadFile(dir.File("run.log"));
  return run;
}

std::string Session(bool multiLine) {
  return std::string("[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Csv\r\nSourceStoreType=\r\n") +
         "Columns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\nSourceFile=data.csv\r\nSourceUrl=\r\n"
         "SourceEncodingName=UTF-8\r\nTxtStartRow=1\r\nSourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\n"
         "SourceMultiLine=" + (multiLine ? "1" : "0") +
         "\r\nSourceColumnCount=0\r\nDestFile=out.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\n"
         "DestQuotedNumber=1\r\nDestHeader=1\r\nDestTrailing=0\r\nDestReplaceCRLF=0\r\nFields=\r\nLoadRowsType=\r\n"
         "LoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=0\r\nLogFile=\r\n";
}

// Quotes each value of each row the way the target writes it: "a","b" CR LF.
std::string Csv(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      std::string value;
      for (char c : row[i]) value += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += (i ? ",\"" : "\"") + value + "\"";
    }
    text += "\r\n";
  }
  return text;
}

struct Case {
  const char* name;
  std::string source;
  bool multiLine;
  int status;
  std::string target;    // "" = no target file
  std::string inLog;     // a text the run log holds
  std::string badRows;   // the bad-row file's rows after its header, "" = none
};

TEST(TxtRealWorld, EveryRowArrivesOrTheRunFails) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"rows ending in an empty value", "id,name,note\r\n1,a,\r\n2,b,\r\n3,c,x\r\n", true, 0,
       Csv({{"id", "name", "note"}, {"1", "a", ""}, {"2", "b", ""}, {"3", "c", "x"}}), "Total Convert Records: 3", ""},
      {"header and rows ending in a delimiter", "id,name,\r\n1,a,\r\n2,b,\r\n", true, 0,
       Csv({{"id", "name"}, {"1", "a"}, {"2", "b"}}), "Total Convert Records: 2", ""},
      {"rows ending in an empty value, single-line", "id,name,note\r\n1,a,\r\n2,b,\r\n", false, 0,
       Csv({{"id", "name", "note"}, {"1", "a", ""}, {"2", "b", ""}}), "Total Convert Records: 2", ""},
      {"comma, doubled quote and line break inside quotes",
       "a,b\r\n1,\"x,y\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\r\nlines\"\r\n", true, 0,
       Csv({{"a", "b"}, {"1", "x,y"}, {"2", "say \"hi\""}, {"3", "two\r\nlines"}}), "Total Convert Records: 3", ""},
      {"quote inside an unquoted value", "item,size\r\n27\" monitor,big\r\nlamp,small\r\n", true, 0,
       Csv({{"item", "size"}, {"27\" monitor", "big"}, {"lamp", "small"}}), "Total Convert Records: 2", ""},
      {"stray opening quote", "a,b\r\n1,x\r\n2,\"open\r\n3,y\r\n", true, 1, Csv({{"a", "b"}, {"1", "x"}}),
       "Read Data, unterminated quoted value: the value that begins on line 3 has no closing quote", 
       Csv({{"2", "open\r\n3,y"}})},
      {"empty lines at the end", "a,b\r\n1,2\r\n\r\n\r\n", true, 0, Csv({{"a", "b"}, {"1", "2"}}),
       "Total Convert Records: 1", ""},
      {"empty lines at the end, single-line", "a,b\r\n1,2\r\n\r\n", false, 0, Csv({{"a", "b"}, {"1", "2"}}),
       "Total Convert Records: 1", ""},
      {"empty file", "", true, 1, "", "The file is empty: ", ""},
      {"only line ends", "\r\n\r\n", true, 1, "", "The file is empty: ", ""},
      {"code page text read as UTF-8", "id,name\r\n1,ok\r\n2,caf\xe9\r\n", true, 0,
       Csv({{"id", "name"}, {"1", "ok"}, {"2", "caf\xEF\xBF\xBD"}}),
       "[warn]\t" + std::string("data.csv: reading it as UTF-8 replaced 1 byte(s) that are not valid in that "
                                "encoding by U+FFFD, first on line 3"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir.File("data.csv"), c.source);
    test::WriteFile(dir.File("s.qsn"), Session(c.multiLine));
    const RunResult run = Convert(dir);
    EXPECT_EQ(run.status, c.status) << run.output << run.log;
    EXPECT_EQ(test::PathExists(dir.File("out.csv")), !c.target.empty());
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), c.target);
    EXPECT_NE(run.log.find(c.inLog), std::string::npos) << run.log;
    const std::string bad = dir.File(".config/Quarlen/data_bad.txt");
    EXPECT_EQ(test::ReadFile(bad), c.badRows.empty() ? "" : bom + Csv({{"a", "b"}}) + c.badRows);
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;  // sanitizers
  }
}

// A public-style export of 12 rows whose last column is empty on every row, with quoted
// commas, doubled quotes, a quoted line break and a stray quote mark inside a value.
TEST(TxtRealWorld, ExportWithEmptyLastColumnKeepsAllTwelveRows) {
  test::TempDir dir;
  test::WriteFile(dir.File("data.csv"), test::ReadFile(Data + "/empty_last_column.csv"));
  test::WriteFile(dir.File("s.qsn"), Session(true));
  const RunResult run = Convert(dir);
  EXPECT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_NE(run.log.find("Total Convert Records: 12"), std::string::npos) << run.log;
  EXPECT_EQ(test::ReadFile(dir.File("out.csv")), test::ReadFile(Data + "/empty_last_column.expected.csv"));
  EXPECT_FALSE(test::PathExists(dir.File(".config/Quarlen/data_bad.txt")));
}

}  // namespace
