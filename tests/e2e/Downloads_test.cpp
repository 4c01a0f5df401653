// quarlencmd with URL sources against the loopback download server: downloads that end at
// their time-outs or size bound, a log that shows the download while it runs, https that
// stays https, compressed bodies, secrets kept out of the log, a log file that is the
// download's own file, and a partial file left by a killed run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "model/UBatchOptions.h"
#include "support/DownloadServer.h"
#include "support/TestSupport.h"

extern char** environ;

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

test::TDownloadServer* Server = nullptr;

class Downloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = new test::TDownloadServer;
    ASSERT_EQ(Server->Start(), "");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }

  // A CSV-to-TSV session whose source is fetched from `url` into local.csv.
  void WriteSession(const std::string& name, const std::string& url) {
    test::WriteFile(Dir.File(name),
                    "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Tsv\r\nSourceFile=local.csv\r\n"
                    "SourceUrl=" + url + "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=1\r\n"
                    "DestFile=out.tsv\r\nEncoding=UTF-8\r\nDestDelimiter=TAB\r\nDestQuotedBy=None\r\nDestHeader=1\r\n"
                    "Fields=id;;;|name;;;\r\n");
  }
  void Settings(const std::string& lines) {
    fs::create_directories(Dir.File(".config/Quarlen"));
    test::WriteFile(Dir.File(".config/Quarlen/config.ini"), "[Download]\r\n" + lines);
  }
  std::string Command(const std::vector<std::string>& args) const {
    std::string command = test::InFolderAsHome(Dir.Path()) + "exec " + ShellQuote(test::ProgramPath("quarlencmd"));
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    return command;
  }
  int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
    return test::RunCommand(Command(args) + " 2>&1", output);
  }
  std::string Log() const { return test::ReadFile(Dir.File("run.log")); }
  std::vector<std::string> PartFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir.Path()))
      if (entry.path().extension() == ".part") names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempDir Dir;
};

const std::string Csv = [] {
  std::string csv = "id,name\n";
  for (int i = 1; i <= 2000; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + "\n";
  return csv;
}();

// Each item that gets nothing ends at its time-out with the address in the log and exit 1;
// in a workspace the next session still runs.
TEST_F(Downloads, TimeOutsEndTheItemAndTheWorkspaceGoesOn) {
  Settings("ConnectTimeout=1\r\nIdleTimeout=2\r\n");
  struct Case {
    std::string session, url, message;
  } cases[] = {
      {"dead.qsn", Server->DeadBase + "/d.csv", "Could not connect to " + Server->DeadBase + "/d.csv within 1 s."},
      {"silent.qsn", Server->Base + "/silent", "received nothing for 2 s"},
      {"stall.qsn", Server->Base + "/stall", "received nothing for 2 s"},
  };
  std::string workspace;
  for (const Case& c : cases) {
    WriteSession(c.session, c.url);
    workspace += c.session + "\n";
  }
  WriteSession("good.qsn", Server->Base + "/gzip");
  workspace += "good.qsn\n";
  test::WriteFile(Dir.File("ws.txt"), workspace);
  auto started = std::chrono::steady_clock::now();
  std::string output;
  EXPECT_EQ(Run({"workspace=ws.txt", "logfile=run.log"}, &output), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30);
  const std::string log = Log();
  for (const Case& c : cases) {
    EXPECT_NE(log.find("[error]\tDownload exception: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.session << "\n" << log;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.session << "\n" << output;
  }
  // The last session ran: a gzip body, stored decoded.
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), Csv);
  EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")).rfind("id\tname\r\n1\tname 1\r\n2\tname 2\r\n", 0), 0u);
  EXPECT_TRUE(PartFiles().empty());
}

// While a download hangs, the log already shows the session and where the download goes;
// a partial file of a killed run goes with the next download to the same name.
TEST_F(Downloads, TheLogShowsAHangingDownloadAndAKilledRunLeavesNoPartialFile) {
  WriteSession("trickle.qsn", Server->Base + "/huge-announce");
  pid_t pid = 0;
  const std::string command = Command({"session=trickle.qsn", "logfile=run.log"}) + " >/dev/null 2>&1";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  for (int i = 0; i < 300 && (PartFiles().empty() || Log().find("To local.csv") == std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string log = Log();
  const std::vector<std::string> parts = PartFiles();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_NE(log.find("[info]\ttrickle.qsn\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[info]\tStart download\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[info]\tFrom " + Server->Base + "/huge-announce\n"), std::string::npos) << log;
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_LT(fs::file_size(Dir.File(parts[0])), 1000000u) << "the announced 2,000,000,000 bytes size nothing";

  WriteSession("good.qsn", Server->Base + "/redirect-gzip");
  EXPECT_EQ(Run({"session=good.qsn", "logfile=run.log"}), 0) << Log();
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), Csv);
  // The log names where the redirect led.
  EXPECT_NE(Log().find("[info]\tRedirected to " + Server->Base + "/gzip\n"), std::string::npos) << Log();
}

TEST_F(Downloads, AnEndlessResponseStopsAtTheSizeBound) {
  Settings("MaxSize=200000\r\n");
  WriteSession("endless.qsn", Server->Base + "/endless");
  test::WriteFile(Dir.File("local.csv"), "id,name\n1,older\n");
  EXPECT_EQ(Run({"session=endless.qsn", "logfile=run.log"}), 1);
  EXPECT_NE(Log().find("The download from " + Server->Base + "/endless was stopped: it brought more than 200000 bytes"),
            std::string::npos)
      << Log();
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "id,name\n1,older\n");
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));
}

TEST_F(Downloads, HttpsIsNeverRedirectedToHttp) {
  if (Server->TlsBase.empty()) GTEST_SKIP() << "openssl made no certificate";
  Settings("CAFile=" + Server->CAFile + "\r\n");
  WriteSession("down.qsn", Server->TlsBase + "/to-http");
  std::string output;
  EXPECT_EQ(Run({"session=down.qsn", "logfile=run.log"}, &output), 1);
  const std::string message = "The https address " + Server->TlsBase + "/to-http redirects to " + Server->Base +
                              "/data.bin, which is not https; the redirect was refused.";
  EXPECT_NE(Log().find(message), std::string::npos) << Log();
  EXPECT_NE(output.find(message), std::string::npos) << output;
  EXPECT_FALSE(test::PathExists(Dir.File("local.csv")));

  // https all the way (the test CA trusted through the setting), compressed on the way.
  WriteSession("up.qsn", Server->TlsBase + "/gzip");
  EXPECT_EQ(Run({"session=up.qsn", "logfile=run.log"}), 0) << Log();
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), Csv);
}

// A password holding "/", "#", "?" and "@", and a token in the query, never reach the log
// or stderr.
TEST_F(Downloads, SecretsOfTheAddressStayOutOfTheLog) {
  const std::string host = Server->Base.substr(Server->Base.find("://") + 3);
  WriteSession("secret.qsn", "http://odd:p/w#?@x@" + host + "/auth-odd?token=t0ps3cret&day=1");
  WriteSession("refused.qsn", "http://odd:p/w#?@x@" + host + "/missing?access_token=t0ps3cret");
  test::WriteFile(Dir.File("ws.txt"), "secret.qsn\nrefused.qsn\n");
  std::string output;
  Run({"workspace=ws.txt", "logfile=run.log"}, &output);
  const std::string log = Log();
  EXPECT_NE(log.find("From http://***:***@" + host + "/auth-odd?token=***&day=1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("From http://***:***@" + host + "/missing?access_token=***\n"), std::string::npos) << log;
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "odd members only") << "the password was used";
  for (const std::string& text : {log, output}) {
    EXPECT_EQ(text.find("p/w"), std::string::npos) << text;
    EXPECT_EQ(text.find("t0ps3cret"), std::string::npos) << text;
  }
}

// The log file cannot be the file the source downloads to: refused before the download,
// and the older file is not touched.
TEST_F(Downloads, ALogFileThatIsTheDownloadedFileIsRefused) {
  WriteSession("s.qsn", Server->Base + "/gzip");
  test::WriteFile(Dir.File("local.csv"), "older log\n");
  std::string output;
  EXPECT_EQ(Run({"session=s.qsn", "logfile=local.csv"}, &output), 1);
  EXPECT_NE(output.find("Log File can not set to Source Data File."), std::string::npos) << output;
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "older log\n");
  EXPECT_EQ(Run({"session=s.qsn", "logfile=./local.csv"}, &output), 1);
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "older log\n");
  EXPECT_TRUE(PartFiles().empty());
}

}  // namespace
