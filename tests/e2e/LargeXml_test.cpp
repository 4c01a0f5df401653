// quarlencmd on a 100 MiB XML file, in a test program of its own so it runs beside the other
// end-to-end programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Runs quarlencmd in `dir` (which is also HOME) with the arguments; returns the exit status.
int RunCmd(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = test::InFolderAsHome(dir.Path()) + ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  return test::RunCommand(command + " >/dev/null 2>&1");
}

// A 100 MiB XML export of flat records: every record arrives, the last one included, and a
// document that breaks off names where.
TEST(LargeXml, WholeFileToCsvAndCutOffFile) {
  test::TempDir dir;
  const std::string xml = dir.File("big.xml");
  int records = 0;
  {
    std::ofstream out(xml, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<records>\n";
    // Long notes keep the record count (and the run time under the sanitizers) modest.
    const std::string note(1000, 'x');
    std::string chunk;
    for (int64_t written = 0; written < 100 * 1024 * 1024;) {
      chunk.clear();
      for (int i = 0; i < 1000; ++i) {
        ++records;
        std::string n = std::to_string(records);
        chunk += "  <record id=\"" + n + "\">\n    <name>Customer &amp; Co " + n + "</name>\n    <amount>" + n +
                 ".50</amount>\n    <city>Krak&#243;w</city>\n    <note>" + note + "</note>\n  </record>\n";
      }
      out << chunk;
      written += static_cast<int64_t>(chunk.size());
    }
    out << "</records>\n";
  }
  auto session = [](const std::string& source) {
    return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Xml\r\nDestType=Csv\r\nSourceFile=" + source +
           "\r\nDataItem=<records>|<record>\r\nSublevel=1\r\nDestFile=big.csv\r\nEncoding=UTF-8\r\n"
           "DestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\nFields=\r\nErrorsToAllow=0\r\n";
  };
  test::WriteFile(dir.File("big.qsn"), session("big.xml"));
  int status = RunCmd(dir, {"session=big.qsn", "logfile=run.log"});
  std::string log = test::ReadFile(dir.File("run.log"));
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("Total Convert Records: " + std::to_string(records) + "\n"), std::string::npos) << log;
  std::string csv = test::ReadFile(dir.File("big.csv"));
  const std::string n = std::to_string(records);
  const std::string note = std::string(1000, 'x');
  EXPECT_TRUE(csv.starts_with("\"name\",\"amount\",\"city\",\"note\",\"id\"\r\n\"Customer & Co 1\",\"1.50\",\"Krak\xC3\xB3w\",\"" +
                              note + "\",\"1\"\r\n"))
      << csv.substr(0, 200);
  EXPECT_TRUE(csv.ends_with("\"Customer & Co " + n + "\",\"" + n + ".50\",\"Krak\xC3\xB3w\",\"" + note + "\",\"" + n +
                            "\"\r\n"))
      << csv.substr(csv.size() - 200);

  // Cut off in the middle of a record: a clear error naming the line, no target written.
  std::filesystem::resize_file(xml, 50 * 1024 * 1024);
  std::remove(dir.File("big.csv").c_str());
  std::remove(dir.File("run.log").c_str());
  status = RunCmd(dir, {"session=big.qsn", "logfile=run.log"});
  log = test::ReadFile(dir.File("run.log"));
  EXPECT_NE(status, 0);
  EXPECT_NE(log.find("big.xml\" is not valid XML: "), std::string::npos) << log;
  EXPECT_NE(log.find(" at line "), std::string::npos) << log;
  EXPECT_FALSE(test::PathExists(dir.File("big.csv")));
}

}  // namespace
