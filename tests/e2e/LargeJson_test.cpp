// quarlencmd on a whole JSON document of several MiB: the rows it writes and the memory it
// takes, in a test program of its own so that nothing else runs in its process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

struct TRun {
  int Status = -1;
  long PeakKiB = 0;  // the largest resident size the process reached
};

// Runs quarlencmd in `dir` (which is also HOME) as a child of its own, so that its peak
// resident size is its alone.
TRun RunMeasured(const test::TempDir& dir, const std::vector<std::string>& args) {
  // Under the address sanitizer, freed memory is held back to catch late uses: that memory
  // is the sanitizer's, not the program's.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string command = test::InFolderAsHome(dir.Path()) + "ASAN_OPTIONS=" +
                        ShellQuote(std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0") + " exec " +
                        ShellQuote(test::ProgramPath("quarlencmd"));
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " >/dev/null 2>&1";
  TRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakKiB = usage.ru_maxrss;
  return run;
}

std::string Session(const std::string& source, const std::string& target) {
  return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Json\r\nDestType=Csv\r\nSourceFile=" + source +
         "\r\nSourceEncodingName=UTF-8\r\nSublevel=1\r\nArrayDataMode=Use First Item\r\nDestFile=" + target +
         "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\nDestHeader=1\r\nFields=\r\nErrorsToAllow=0\r\n";
}

// One record as an export tool writes it: indented, one member per line.
std::string Record(int n) {
  const std::string id = std::to_string(n);
  return "  {\n    \"id\": " + id + ",\n    \"customer\": \"Customer " + id +
         "\",\n    \"city\": \"Krak\xC3\xB3w\",\n    \"order_date\": \"2024-05-" + std::to_string(10 + n % 18) +
         "\",\n    \"amount\": " + id + ".5,\n    \"paid\": " + (n % 2 ? "true" : "false") +
         ",\n    \"note\": \"Invoice to \\\"Accounts\\\"\",\n    \"discount\": null\n  }";
}

// Converts NAME.json and a tiny document to CSV, each in a process of its own: both runs
// succeed, the large one converts every record and peaks, above the tiny run, at less than
// twice the file's size. The CSV it wrote.
std::string ConvertMeasured(const test::TempDir& dir, const std::string& name, const std::string& tiny, int records,
                            int64_t size) {
  test::WriteFile(dir.File("tiny.json"), tiny);
  test::WriteFile(dir.File(name + ".qsn"), Session(name + ".json", name + ".csv"));
  test::WriteFile(dir.File("tiny.qsn"), Session("tiny.json", "tiny.csv"));
  const TRun small = RunMeasured(dir, {"session=tiny.qsn"});
  EXPECT_EQ(small.Status, 0);
  const TRun big = RunMeasured(dir, {"session=" + name + ".qsn", "logfile=run.log"});
  const std::string log = test::ReadFile(dir.File("run.log"));
  EXPECT_EQ(big.Status, 0) << log;
  EXPECT_NE(log.find("Total Convert Records: " + std::to_string(records) + "\n"), std::string::npos) << log;

  const double ratio = static_cast<double>(big.PeakKiB - small.PeakKiB) * 1024 / static_cast<double>(size);
  ::testing::Test::RecordProperty("PeakOverSize", std::to_string(ratio));
  EXPECT_LT(ratio, 2.0) << "peak " << big.PeakKiB << " KiB, tiny document " << small.PeakKiB << " KiB, file "
                        << size / 1024 << " KiB";
  return test::ReadFile(dir.File(name + ".csv"));
}

// An indented export of records takes no more than twice the file's size above what the
// program takes for a tiny document (a tree of one heap object per value took about 6; a tree
// of three-word nodes about 1.2; streamed, the text and one record at a time).
TEST(LargeJson, WholeDocumentPeaksUnderTwiceItsSize) {
  test::TempDir dir;
  int records = 0;
  int64_t size = 0;
  {
    std::ofstream out(dir.File("big.json"), std::ios::binary);
    std::string chunk = "[\n";
    while (size < 8 * 1024 * 1024) {
      for (int i = 0; i < 1000; ++i) {
        if (records > 0) chunk += ",\n";
        chunk += Record(++records);
      }
      out << chunk;
      size += static_cast<int64_t>(chunk.size());
      chunk.clear();
    }
    out << "\n]\n";
    size += 3;
  }
  const std::string csv = ConvertMeasured(dir, "big", "[\n" + Record(1) + "\n]\n", records, size);
  const std::string header = "\"id\",\"customer\",\"city\",\"order_date\",\"amount\",\"paid\",\"note\",\"discount\"\r\n";
  EXPECT_TRUE(csv.starts_with(header + "1,\"Customer 1\",\"Krak\xC3\xB3w\",\"2024-05-11\",1.5,\"true\",\"Invoice to "
                                       "\"\"Accounts\"\"\",\"\"\r\n"))
      << csv.substr(0, 300);
  const std::string n = std::to_string(records);
  EXPECT_TRUE(csv.ends_with(n + ",\"Customer " + n + "\",\"Krak\xC3\xB3w\",\"2024-05-" +
                            std::to_string(10 + records % 18) + "\"," + n + ".5,\"" + (records % 2 ? "true" : "false") +
                            "\",\"Invoice to \"\"Accounts\"\"\",\"\"\r\n"))
      << csv.substr(csv.size() - 300);

}

// The usual document, an array of records, streams: an object at a time is parsed, so even
// records of small numbers (about 80 bytes of text to eleven values) take no more than twice
// the file's size, where a tree of the whole document took 3.4 times.
TEST(LargeJson, ArrayOfShortRecordsStreamsUnderTwiceItsSize) {
  test::TempDir dir;
  int records = 0;
  int64_t size = 0;
  {
    std::ofstream out(dir.File("short.json"), std::ios::binary);
    std::string chunk = "[";
    while (size < 4 * 1024 * 1024) {
      for (int i = 0; i < 1000; ++i, ++records) {
        chunk += records > 0 ? ",\n{" : "\n{";
        for (int f = 0; f < 10; ++f)
          chunk += (f ? ",\"f" : "\"f") + std::to_string(f) + "\":" + std::to_string((records * 7 + f * 13) % 100);
        chunk += '}';
      }
      out << chunk;
      size += static_cast<int64_t>(chunk.size());
      chunk.clear();
    }
    out << "\n]\n";
    size += 3;
  }
  const std::string csv = ConvertMeasured(dir, "short", "[\n{\"f0\":1}\n]\n", records, size);
  EXPECT_TRUE(csv.starts_with("\"f0\",\"f1\",\"f2\",\"f3\",\"f4\",\"f5\",\"f6\",\"f7\",\"f8\",\"f9\"\r\n"
                              "0,13,26,39,52,65,78,91,4,17\r\n"))
      << csv.substr(0, 200);

}

// A document that breaks after its first thousand records fails as a whole: the parser's
// message and line, exit 1, and the target written before stays as it was.
TEST(LargeJson, DocumentMalformedLateFailsAndKeepsTheTarget) {
  test::TempDir dir;
  std::string text = "[\n";
  for (int i = 1; i <= 1001; ++i) text += Record(i) + ",\n";
  text += "  {\"id\": 1002, \"customer\": }\n]\n";
  test::WriteFile(dir.File("late.json"), text);
  const int64_t line = std::count(text.begin(), text.end(), '\n') - 1;
  test::WriteFile(dir.File("late.csv"), "the old target\r\n");
  test::WriteFile(dir.File("late.qsn"), Session("late.json", "late.csv"));

  const TRun run = RunMeasured(dir, {"session=late.qsn", "logfile=run.log"});
  const std::string log = test::ReadFile(dir.File("run.log"));
  EXPECT_EQ(run.Status, 1) << log;
  EXPECT_NE(log.find("Error while parsing text"), std::string::npos) << log;
  EXPECT_NE(log.find("Can not parse JSON file: "), std::string::npos) << log;
  EXPECT_NE(log.find("late.json at line " + std::to_string(line)), std::string::npos) << log;
  EXPECT_EQ(test::ReadFile(dir.File("late.csv")), "the old target\r\n");
}

}  // namespace
