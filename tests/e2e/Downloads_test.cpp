// quarlencmd with URL sources against the loopback download server: downloads that end at
// their time-outs or size bound, a log that shows the download while it runs, https that
// stays https, compressed bodies, secrets kept out of the log, a log file that is the
// download's own file, and a partial file left by a killed run (none by one Ctrl-C stopped).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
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

  // A CSV-to-TSV session whose source is fetched from `url` into `local`.
  void WriteSession(const std::string& name, const std::string& url, const std::string& local = "local.csv") {
    test::WriteFile(Dir.File(name),
                    "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Tsv\r\nSourceFile=" + local +
                    "\r\nSourceUrl=" + url + "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=1\r\n"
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
      // Half a status line, asked for or redirected to.
      {"half.qsn", Server->Base + "/half", "The download from " + Server->Base + "/half received only a part of "
                                           "the status line in 2 s and was given up"},
      {"moved.qsn", Server->Base + "/redirect-to/half",
       "The download from " + Server->Base + "/redirect-to/half, redirected to " + Server->Base +
           "/half, received only a part of the status line in 2 s and was given up"},
      // After a redirect, told as without one and naming where it led: the connect time-out
      // (not the silence, while the connection is made) and a refused connection there, and a
      // server there that closes without an answer.
      {"deadmoved.qsn", Server->Base + "/redirect-abs/" + Server->DeadBase + "/d.csv",
       "Could not connect to " + Server->DeadBase + "/d.csv within 1 s; the download from " + Server->Base +
           "/redirect-abs/" + Server->DeadBase + "/d.csv was redirected there.\n"},
      {"refused.qsn", Server->Base + "/redirect-abs/http://127.0.0.1:1/d.csv",
       "Could not connect to http://127.0.0.1:1/d.csv: the connection was refused; the download from " + Server->Base +
           "/redirect-abs/http://127.0.0.1:1/d.csv was redirected there.\n"},
      {"closed.qsn", Server->Base + "/redirect-to/close",
       "The download from " + Server->Base + "/redirect-to/close failed: it was redirected to " + Server->Base +
           "/close, and the server closed the connection without an answer.\n"},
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

// Ctrl-C (or SIGTERM) while a download hangs stops it: no partial file is left, nothing was
// converted, and the log says what stopped the run, which exits 1.
TEST_F(Downloads, ASignalStopsAHangingDownloadAndLeavesNoPartialFile) {
  WriteSession("trickle.qsn", Server->Base + "/huge-announce");
  const std::string command = Command({"session=trickle.qsn", "logfile=run.log"}) + " >/dev/null 2>&1";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t plain;
  sigemptyset(&plain);
  sigaddset(&plain, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &plain);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
  posix_spawnattr_destroy(&attributes);
  for (int i = 0; i < 300 && (PartFiles().empty() || Log().find("To local.csv") == std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(PartFiles().size(), 1u) << Log();
  kill(pid, SIGINT);
  int status = -1;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << Log();
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_FALSE(test::PathExists(Dir.File("local.csv")));
  EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));
  const std::string log = Log();
  EXPECT_NE(log.find("[error]\tDownload exception: Download Stopped.\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("] [error]\tStopped by SIGINT.\n")) << log;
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

// An endless response stops at the size bound, and an answer without data fails: either way
// the run fails naming the address, and the older local file stays.
TEST_F(Downloads, AnEndlessOrAnEmptyResponseKeepsTheOlderFile) {
  Settings("MaxSize=200000\r\n");
  struct Case {
    std::string path, message;
  } cases[] = {
      {"/endless", "/endless was stopped: it brought more than 200000 bytes"},
      {"/empty", "/empty gave no data: the server answered 200 OK with an empty body.\n"},
      // After a redirect, the message names where it led.
      {"/redirect-to/endless", "/redirect-to/endless was stopped: it was redirected to " + Server->Base +
                               "/endless, which brought more than 200000 bytes"},
      {"/redirect-to/empty", "/redirect-to/empty gave no data: it was redirected to " + Server->Base +
                             "/empty, and the server answered 200 OK with an empty body.\n"},
  };
  for (const Case& c : cases) {
    WriteSession("s.qsn", Server->Base + c.path);
    test::WriteFile(Dir.File("local.csv"), "id,name\n1,older\n");
    std::string output;
    EXPECT_EQ(Run({"session=s.qsn", "logfile=run.log"}, &output), 1) << c.path;
    EXPECT_NE(Log().find("Download exception: The download from " + Server->Base + c.message), std::string::npos)
        << Log();
    EXPECT_NE(output.find("The download from " + Server->Base + c.message), std::string::npos) << output;
    EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "id,name\n1,older\n") << c.path;
    EXPECT_TRUE(PartFiles().empty());
    EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));
  }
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

// A password holding "/", "#", "?" and "@" (percent-encoded, as an address must hold it),
// and secrets in the query and fragment, never reach the log or stderr; written unencoded,
// the address is refused for its port, and the password is still masked.
TEST_F(Downloads, SecretsOfTheAddressStayOutOfTheLog) {
  const std::string host = Server->Base.substr(Server->Base.find("://") + 3);
  WriteSession("secret.qsn",
               "http://odd:p%2Fw%23%3F%40x@" + host + "/auth-odd?token=t0ps3cret&day=1#id_token=t0ps3cret");
  WriteSession("refused.qsn", "http://odd:p/w#?@x@" + host + "/missing?access_token=t0ps3cret&code=t0ps3cret");
  WriteSession("codes.qsn", Server->Base + "/missing?client_secret=t0ps3cret&SessionId=t0ps3cret&page=2");
  // A name written percent-encoded; a secret in the address a redirect leads to, followed by
  // the message's comma.
  WriteSession("encoded.qsn", Server->Base + "/missing?%74oken=t0ps3cret");
  WriteSession("moved.qsn", Server->Base + "/redirect-query?token=t0ps3cret");
  // Addresses nested in a value, as written and percent-encoded, and names that end like secrets.
  WriteSession("nested.qsn", Server->Base + "/missing?next=http://h/x?key=t0ps3cret&back=http%3A%2F%2Fh%2F%3Ftoken%3D"
                             "t0ps3cret&accessKey=t0ps3cret&token=t0ps3cret&passphrase=t0ps3cret");
  // Names that end like secrets as lists, indexed or nested fields; one that merely holds "key".
  WriteSession("brackets.qsn", Server->Base + "/missing?accessKey[]=t0ps3cret&s3[accessKey]=t0ps3cret&privateKey.0="
                               "t0ps3cret&accessKey%5B%5D=t0ps3cret&a[b][accessKey]=t0ps3cret&accessKey%5b0%5d="
                               "t0ps3cret&keyboard=qwerty");
  // The short names as lists and fields, and as words of longer names; session ids, also as a
  // path parameter; a ";" inside a secret value, as written, in a nested address and in the
  // address a redirect leads to.
  WriteSession("short.qsn", Server->Base + "/missing?code[]=t0ps3cret&code[0]=t0ps3cret&oauth[code]=t0ps3cret&pass[]="
                            "t0ps3cret&pass.0=t0ps3cret&s3[pass]=t0ps3cret&sid[]=t0ps3cret&sid[0]=t0ps3cret&x[sid]="
                            "t0ps3cret&zip_code=12345");
  WriteSession("sessions.qsn", Server->Base + "/missing;jsessionid=t0ps3cret?PHPSESSID=t0ps3cret&JSESSIONID=t0ps3cret"
                               "&keyboard=qwerty");
  WriteSession("semicolon.qsn", Server->Base + "/missing?access_token=t0ps3cret;t0ps3cret&next=http://h/x?token="
                                "t0ps3cret;t0ps3cret&day=1");
  WriteSession("movedsemicolon.qsn", Server->Base + "/redirect-query?access_token=t0ps3cret;t0ps3cret");
  test::WriteFile(Dir.File("ws.txt"), "secret.qsn\nrefused.qsn\ncodes.qsn\nencoded.qsn\nmoved.qsn\nnested.qsn\n"
                                      "brackets.qsn\nshort.qsn\nsessions.qsn\nsemicolon.qsn\nmovedsemicolon.qsn\n");
  std::string output;
  Run({"workspace=ws.txt", "logfile=run.log"}, &output);
  const std::string log = Log();
  EXPECT_NE(log.find("From http://***:***@" + host + "/auth-odd?token=***&day=1#id_token=***\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("From http://***:***@" + host + "/missing?access_token=***&code=***\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Download exception: The address http://***:***@" + host +
                     "/missing?access_token=***&code=*** is refused: its port"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("From " + Server->Base + "/missing?client_secret=***&SessionId=***&page=2\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("From " + Server->Base + "/missing?%74oken=***\n"), std::string::npos) << log;
  const std::string moved = "The download from " + Server->Base + "/redirect-query?token=*** failed: it was redirected "
                            "to " + Server->Base + "/y.csv?token=***, and the server answered 404 Not Found.\n";
  EXPECT_NE(log.find(moved), std::string::npos) << log;
  EXPECT_NE(output.find(moved), std::string::npos) << output;
  const std::string nested = "The download from " + Server->Base + "/missing?next=http://h/x?key=***&back=http%3A%2F"
                             "%2Fh%2F%3Ftoken%3D***&accessKey=***&token=***&passphrase=*** failed: the server "
                             "answered 404 Not Found.\n";
  EXPECT_NE(log.find("From " + Server->Base + "/missing?next=http://h/x?key=***&back="), std::string::npos) << log;
  EXPECT_NE(log.find(nested), std::string::npos) << log;
  EXPECT_NE(output.find(nested), std::string::npos) << output;
  const std::string brackets = Server->Base + "/missing?accessKey[]=***&s3[accessKey]=***&privateKey.0=***"
                               "&accessKey%5B%5D=***&a[b][accessKey]=***&accessKey%5b0%5d=***&keyboard=qwerty";
  EXPECT_NE(log.find("From " + brackets + "\n"), std::string::npos) << log;
  EXPECT_NE(output.find("The download from " + brackets + " failed: the server answered 404 Not Found.\n"),
            std::string::npos)
      << output;
  const std::string shown[] = {
      "From " + Server->Base + "/missing?code[]=***&code[0]=***&oauth[code]=***&pass[]=***&pass.0=***&s3[pass]=***"
      "&sid[]=***&sid[0]=***&x[sid]=***&zip_code=12345\n",
      "From " + Server->Base + "/missing;jsessionid=***?PHPSESSID=***&JSESSIONID=***&keyboard=qwerty\n",
      "From " + Server->Base + "/missing?access_token=***&next=http://h/x?token=***&day=1\n",
      "The download from " + Server->Base + "/missing;jsessionid=***?PHPSESSID=***&JSESSIONID=***&keyboard=qwerty "
      "failed: the server answered 404 Not Found.\n",
      "The download from " + Server->Base + "/redirect-query?access_token=*** failed: it was redirected to " +
      Server->Base + "/y.csv?access_token=***, and the server answered 404 Not Found.\n",
  };
  for (const std::string& line : shown) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  for (const std::string& line : {shown[3], shown[4]}) EXPECT_NE(output.find(line), std::string::npos) << output;
  EXPECT_EQ(test::ReadFile(Dir.File("local.csv")), "odd members only") << "the password was used";
  for (const std::string& text : {log, output}) {
    for (const char* secret : {"p/w", "p%2Fw", "t0ps3cret"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

// A session's local file is never one of the program's own files, however it is spelt: the
// run fails and the file stays as it was.
TEST_F(Downloads, ASessionNeverDownloadsOverTheProgramsOwnFiles) {
  Settings("MaxSize=100000000\r\n");
  const std::string config = test::ReadFile(Dir.File(".config/Quarlen/config.ini"));
  fs::create_symlink(Dir.File(".config/Quarlen/config.ini"), Dir.File("link.csv"));
  for (const std::string& local : {Dir.File(".config/Quarlen/config.ini"), std::string(".config/Quarlen/Downloads/../config.ini"),
                                   std::string("link.csv")}) {
    test::WriteFile(Dir.File("s.qsn"), "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Tsv\r\n"
                                       "SourceFile=" + local + "\r\nSourceUrl=" + Server->Base + "/gzip\r\n"
                                       "DestFile=out.tsv\r\n");
    std::string output;
    EXPECT_EQ(Run({"session=s.qsn", "logfile=run.log"}, &output), 1) << local;
    EXPECT_NE(output.find("Download exception: The download from " + Server->Base + "/gzip is refused: "),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("is one of Quarlen's own files"), std::string::npos) << output;
    EXPECT_EQ(test::ReadFile(Dir.File(".config/Quarlen/config.ini")), config) << local;
  }
  EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));
  EXPECT_TRUE(PartFiles().empty());
}

// A server that trickles is given up at the minimum rate (shortened here), and a server that
// refuses HEAD still serves the run.
TEST_F(Downloads, ATrickleEndsTheRunAndARefusedHeadDoesNot) {
  Settings("IdleTimeout=1\r\nMinRate=200\r\n");
  WriteSession("trickle.qsn", Server->Base + "/trickle-body?sid=t0ps3cret");
  auto started = std::chrono::steady_clock::now();
  std::string output;
  EXPECT_EQ(Run({"session=trickle.qsn", "logfile=run.log"}, &output), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 15);
  const std::string message = "Download exception: The download from " + Server->Base +
                              "/trickle-body?sid=*** was too slow and was given up: ";
  EXPECT_NE(Log().find(message), std::string::npos) << Log();
  EXPECT_NE(output.find(message), std::string::npos) << output;
  EXPECT_EQ(Log().find("t0ps3cret"), std::string::npos) << Log();
  EXPECT_TRUE(PartFiles().empty());

  WriteSession("head.qsn", Server->Base + "/headstatus/405");
  EXPECT_EQ(Run({"session=head.qsn", "logfile=run.log"}), 0) << Log();
  EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")), "id\tname\r\n1\thead refused\r\n");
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

// A URL session that its targets or its log refuse fetches nothing: no request reaches the
// server and the local file stays as it was. Its target is empty, is the local file by another
// spelling (refused as a target that is its own source is), or is another user's file in a
// folder where only a file's owner may replace it; or the log is its target while the local
// file is not made yet. A session they do not refuse fetches its source.
TEST_F(Downloads, ASessionRefusedForItsTargetsOrItsLogFetchesNothing) {
  const std::string requests = Server->Folder + "/requests.txt";
  auto session = [&](const std::string& name, const std::string& local, const std::string& target) {
    test::WriteFile(Dir.File(name), "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Tsv\r\n"
                                    "SourceFile=" + local + "\r\nSourceUrl=" + Server->Base + "/counted/" + name +
                                    "\r\nSourceEncodingName=UTF-8\r\nSourceDelimiter=,\r\nSourceHeader=1\r\n"
                                    "DestFile=" + target + "\r\nEncoding=UTF-8\r\nDestDelimiter=TAB\r\nDestHeader=1\r\n");
  };
  fs::create_directories(Dir.File("dl"));
  const std::string local = "id,name\n1,as it was\n";
  test::WriteFile(Dir.File("dl/u.csv"), local);
  test::WriteFile(Dir.File("out.tsv"), "OLD");
  session("empty.qsn", "dl/u.csv", "");
  session("spelling.qsn", "dl/u.csv", "dl/../dl/u.csv");
  session("fresh.qsn", "dl/fresh.csv", "out.tsv");
  session("good.qsn", "dl/u.csv", "out.tsv");
  const struct {
    std::string what, session, log, output;
  } cases[] = {
      {"no target", "empty.qsn", "run.log", "[error]\tNo target file is set (\"DestFile\" is empty).\n"},
      {"the local file by another spelling", "spelling.qsn", "run.log",
       "[error]\tThe target file \"dl/../dl/u.csv\" is the source file \"dl/u.csv\"; choose another target file.\n"
       "Not written: dl/../dl/u.csv is left as it was.\n"},
      {"a log that is the target, the local file not made yet", "fresh.qsn", "out.tsv",
       "[error]\tLog File can not set to Dest Data File.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Dir.File("run.log"));
    std::string output;
    EXPECT_EQ(Run({"session=" + c.session, "logfile=" + c.log}, &output), 1);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(test::ReadFile(requests).find("/counted/" + c.session), std::string::npos) << test::ReadFile(requests);
    EXPECT_EQ(test::ReadFile(Dir.File("dl/u.csv")), local);
    EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")), "OLD");
    EXPECT_FALSE(test::PathExists(Dir.File("dl/fresh.csv")));
    EXPECT_TRUE(PartFiles().empty());
  }
  EXPECT_EQ(test::ReadFile(Dir.File("run.log")).find("download"), std::string::npos) << test::ReadFile(Dir.File("run.log"));

  // Another user's target in a folder where only a file's owner may replace it: the run is a
  // second user's (root ignores the folder's rule).
  if (geteuid() == 0 && test::RunCommand("setpriv --reuid=4242 --regid=4242 --clear-groups true 2>/dev/null") == 0) {
    fs::create_directories(Dir.File("shared"));
    test::WriteFile(Dir.File("shared/t.tsv"), "theirs");
    session("shared.qsn", "dl/u.csv", "shared/t.tsv");
    ASSERT_EQ(test::RunCommand("cd " + ShellQuote(Dir.Path()) + " && chown -R 4242:4242 . && chown root:root shared && "
                               "chmod 1777 shared && chown 4343:4343 shared/t.tsv && chmod 666 shared/t.tsv"),
              0);
    std::string output;
    EXPECT_EQ(test::RunCommand("setpriv --reuid=4242 --regid=4242 --clear-groups sh -c " +
                                   ShellQuote(Command({"session=shared.qsn", "logfile=run.log"})) + " 2>&1",
                               &output),
              1);
    EXPECT_EQ(output, "[error]\tCannot write \"shared/t.tsv\": it belongs to another user, and its folder \"shared\" "
                      "lets only a file's owner replace it.\nNot written: shared/t.tsv is left as it was.\n");
    EXPECT_EQ(test::ReadFile(requests).find("/counted/shared.qsn"), std::string::npos) << test::ReadFile(requests);
    EXPECT_EQ(test::ReadFile(Dir.File("dl/u.csv")), local);
    EXPECT_EQ(test::ReadFile(Dir.File("shared/t.tsv")), "theirs");
  } else {
    std::cerr << "not root, or no setpriv: the target of another user is not tried\n";
  }

  // Nothing refuses this one: its request comes, and the local file is replaced.
  EXPECT_EQ(Run({"session=good.qsn", "logfile=run.log"}), 0) << Log();
  EXPECT_NE(test::ReadFile(requests).find("GET /counted/good.qsn\n"), std::string::npos) << test::ReadFile(requests);
  EXPECT_EQ(test::ReadFile(Dir.File("out.tsv")).rfind("id\tname\r\n1\tname 1\r\n", 0), 0u);
}

// A status line meant to clear the terminal, colour it and overwrite the error line reaches
// the run log and stderr with its control characters shown, as one entry; the failure names
// the address and what the server answered. An address of 60,000 characters that a redirect
// leads to is named by its start and length.
TEST_F(Downloads, TheServersWordsReachNeitherLogNorTerminalRaw) {
  WriteSession("evil.qsn", Server->Base + "/evil-status");
  WriteSession("missing.qsn", Server->Base + "/missing");
  WriteSession("long.qsn", Server->Base + "/long-reason");
  WriteSession("bidi.qsn", Server->Base + "/bidi-reason");
  WriteSession("far.qsn", Server->Base + "/redirect-long/missing");
  WriteSession("farok.qsn", Server->Base + "/redirect-long/gzip");
  test::WriteFile(Dir.File("ws.txt"), "evil.qsn\nmissing.qsn\nlong.qsn\nbidi.qsn\nfar.qsn\nfarok.qsn\n");
  std::string output;
  EXPECT_EQ(Run({"workspace=ws.txt", "logfile=run.log"}, &output), 1);
  const std::string log = Log();
  const std::string evil =
      "[error]\tDownload exception: The download from " + Server->Base +
      "/evil-status failed: the server answered 404 \\x1b[2J\\x1b[31mNot\\rFAKE\\x07 \\x9b0m Found.\n";
  const std::string missing = "[error]\tDownload exception: The download from " + Server->Base +
                              "/missing failed: the server answered 404 Not Found.\n";
  // A reason of 80,000 bytes by its start and length, and one that would read backwards.
  const std::string longReason = "/long-reason failed: the server answered 404 \\x1b[2J\\x1b[2J";
  const std::string bidi = "/bidi-reason failed: the server answered 501 Not\\u202eImplemented \\u2066x\\u2069 "
                           "\\u2028end.\n";
  auto farAddress = [](const std::string& start) {
    return (start + std::string(60000, 'x')).substr(0, 100) + "... (" + std::to_string(start.size() + 60000) +
           " characters)";
  };
  const std::string far = "/redirect-long/missing failed: it was redirected to " +
                          farAddress(Server->Base + "/missing?pad=") + ", and the server answered 404 Not Found.\n";
  EXPECT_NE(log.find("[info]\tRedirected to " + farAddress(Server->Base + "/gzip?pad=") + "\n"), std::string::npos)
      << log.substr(0, 5000);
  for (const std::string& text : {log, output}) {
    EXPECT_NE(text.find(evil), std::string::npos) << text;
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find(longReason), std::string::npos) << text.substr(0, 5000);
    EXPECT_NE(text.find("\\x1b[2J... (80004 characters).\n"), std::string::npos) << text.substr(0, 5000);
    EXPECT_NE(text.find(bidi), std::string::npos) << text.substr(0, 5000);
    EXPECT_NE(text.find(far), std::string::npos) << text.substr(0, 5000);
    EXPECT_LT(text.size(), 5000u);
    for (const char* raw : {"\x1b", "\x07", "\xC2\x9B", "\r", "\xE2\x80\xAE", "\xE2\x80\xA8", "\xE2\x81\xA6"})
      EXPECT_EQ(text.find(raw), std::string::npos) << text.substr(0, 5000);
  }
}

// The local file of a URL source is refused by what it is before anything is fetched, and
// stays as it was; through a link, the file the link leads to is replaced and the link stays.
TEST_F(Downloads, TheLocalFileIsAFileOrALinkToOne) {
  ASSERT_EQ(mkfifo(Dir.File("fifo.csv").c_str(), 0644), 0);
  fs::create_directory(Dir.File("folder.csv"));
  const std::string refused = "Download exception: The download from " + Server->Base + "/gzip is refused: ";
  std::vector<std::pair<std::string, std::string>> cases = {
      {"fifo.csv", refused + "Not a regular file: fifo.csv is a named pipe (FIFO)."},
      {"folder.csv", refused + "Not a regular file: folder.csv is a folder."},
      {".", refused + "Not a regular file: . is a folder."},
      {"", refused + "no local file is named to save it in."},
  };
  // A device node of our own in the scratch folder (a copy of /dev/null), never the real one.
  if (mknod(Dir.File("null.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"null.csv", refused + "Not a regular file: null.csv is a character device."});
  else
    std::cerr << "mknod refused (" << std::strerror(errno) << "): the download into a device node is not tried\n";
  for (const auto& [local, message] : cases) {
    WriteSession("s.qsn", Server->Base + "/gzip", local);
    std::string output;
    EXPECT_EQ(Run({"session=s.qsn", "logfile=run.log"}, &output), 1) << local;
    EXPECT_NE(output.find(message), std::string::npos) << local << "\n" << output;
  }
  struct stat info {};
  EXPECT_TRUE(lstat(Dir.File("fifo.csv").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  if (test::PathExists(Dir.File("null.csv")))
    EXPECT_TRUE(lstat(Dir.File("null.csv").c_str(), &info) == 0 && S_ISCHR(info.st_mode));
  EXPECT_TRUE(fs::is_directory(Dir.File("folder.csv")));
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_FALSE(test::PathExists(Dir.File("out.tsv")));

  fs::create_directory(Dir.File("data"));
  test::WriteFile(Dir.File("data/real.csv"), "id,name\n1,older\n");
  fs::create_symlink("data/real.csv", Dir.File("link.csv"));
  WriteSession("s.qsn", Server->Base + "/gzip", "link.csv");
  EXPECT_EQ(Run({"session=s.qsn", "logfile=run.log"}), 0) << Log();
  EXPECT_TRUE(fs::is_symlink(Dir.File("link.csv")));
  EXPECT_EQ(fs::read_symlink(Dir.File("link.csv")).string(), "data/real.csv");
  EXPECT_EQ(test::ReadFile(Dir.File("data/real.csv")), Csv);
}

// "Redirected to" only when the server redirected, not for an address written in capitals,
// with a fragment or with "..": and an address of 9,000,000 characters is refused in a few
// words, without filling the log.
TEST_F(Downloads, TheLogSaysWhatHappenedToTheAddress) {
  const std::string upper = "HTTP" + Server->Base.substr(4);
  WriteSession("upper.qsn", upper + "/gzip#frag");
  WriteSession("dots.qsn", Server->Base + "/x/../gzip");
  WriteSession("long.qsn", Server->Base + "/" + std::string(9000000, 'x') + ".csv");
  // Control characters at the end of the address are refused as one inside it is, not
  // trimmed away to fetch another address.
  WriteSession("bell.qsn", Server->Base + "/gzip\x07\x08");
  WriteSession("lead.qsn", "\x07" + Server->Base + "/gzip");
  WriteSession("escapes.qsn", Server->Base + "/gzip?q=" + std::string(100000, '\x1b'));
  test::WriteFile(Dir.File("ws.txt"), "upper.qsn\ndots.qsn\nlong.qsn\nbell.qsn\nlead.qsn\nescapes.qsn\n");
  std::string output;
  EXPECT_EQ(Run({"workspace=ws.txt", "logfile=run.log"}, &output), 1);
  const std::string log = Log();
  EXPECT_EQ(log.find("Redirected to"), std::string::npos) << log;
  EXPECT_NE(log.find("Total Convert Records: 2000"), std::string::npos) << log;
  const std::string length = std::to_string(Server->Base.size() + 9000005);
  EXPECT_NE(log.find("xxx... (" + length + " characters) is refused: it is " + length +
                     " characters long, more than the 65536 an address may have here."),
            std::string::npos)
      << log.substr(0, 5000);
  EXPECT_NE(log.find("Download exception: The address " + Server->Base + "/gzip\\x07\\x08 is refused: it holds the "
                     "control character \\x07 at position " + std::to_string(Server->Base.size() + 6) +
                     "; an address holds none."),
            std::string::npos)
      << log.substr(0, 5000);
  // At its start too: named, not taken for a scheme other than http.
  EXPECT_NE(log.find("Download exception: The address \\x07" + Server->Base + "/gzip is refused: it holds the "
                     "control character \\x07 at position 1; an address holds none."),
            std::string::npos)
      << log.substr(0, 5000);
  const std::string escapes = std::to_string(Server->Base.size() + 100008);
  EXPECT_NE(log.find("\\x1b... (" + escapes + " characters) is refused: it is " + escapes + " characters long"),
            std::string::npos)
      << log.substr(0, 5000);
  size_t converted = 0;
  for (size_t at = log.find("Total Convert Records: "); at != std::string::npos; at = log.find("Total Convert", at + 1))
    ++converted;
  EXPECT_EQ(converted, 2u) << "only the first two sessions convert\n" << log.substr(0, 5000);
  EXPECT_LT(log.size(), 8000u);
  EXPECT_LT(output.size(), 4000u);
}

}  // namespace
