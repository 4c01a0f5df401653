// URL download against a loopback HTTP server: complete, redirected and unsized bodies,
// refused statuses and schemes, a connection that breaks, and Stop; time-outs, the size
// bound, compressed bodies, https that stays https, the file mode and abandoned temporary
// files. A failed or stopped download must leave an older target untouched and no
// temporary file behind.
#include "app/UUrlDownload.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "engine/UProgressMonitor.h"
#include "support/DownloadServer.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

class RecordingMonitor : public TProgressMonitor {
 public:
  void SetTotal(int32_t n) override { Calls.push_back("total " + std::to_string(n)); }
  void Progress(int32_t n) override {
    Percents.push_back(n);
    if (OnProgress) OnProgress();
  }
  void SetPosition(int32_t n) override { Calls.push_back("position " + std::to_string(n)); }
  void Reset() override { Calls.push_back("reset"); }
  void ShowMessage(const std::string& text) override { Calls.push_back("message " + text); }
  void ShowProgressText(const std::string& text) override { Calls.push_back("text " + text); }
  std::vector<std::string> Calls;
  std::vector<int32_t> Percents;
  std::function<void()> OnProgress;
};

class UrlDownload : public test::HomeTest {
 protected:
  static void SetUpTestSuite() {
    Server = new test::TDownloadServer;
    ASSERT_EQ(Server->Start(), "");
    Base = Server->Base;
    TlsBase = Server->TlsBase;
    DeadBase = Server->DeadBase;
    CAFile = Server->CAFile;
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }

  // Files in the download folder other than the target.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
      if (entry.path().filename() != "target.bin") names.push_back(entry.path().filename().string());
    return names;
  }

  static std::string Body(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return body;
  }

  static inline test::TDownloadServer* Server = nullptr;
  static inline std::string Base, TlsBase, DeadBase, CAFile;

  // Settings of section [Download] for the next downloads.
  void Settings(const std::string& lines) {
    std::filesystem::create_directories(AppDataFolder());
    test::WriteFile(AppDataFolder() + "config.ini", "[Download]\r\n" + lines);
  }
  test::TempDir Dir;
  std::string Target = Dir.File("target.bin");
  RecordingMonitor Monitor;
  TFileDownloader Downloader;
  void SetUp() override { Downloader.SetProgressMonitor(&Monitor); }
};

TEST_F(UrlDownload, CompleteDownloadReportsRisingPercentToTheEnd) {
  test::WriteFile(Target, "older content");
  ASSERT_TRUE(Downloader.Download(Base + "/data.bin", Target));
  EXPECT_EQ(test::ReadFile(Target), Body(300000));
  EXPECT_EQ(Downloader.ContentLength, 300000);
  EXPECT_EQ(Monitor.Calls,
            (std::vector<std::string>{"reset", "total 100", "position 100", "text Download Complete."}));
  ASSERT_FALSE(Monitor.Percents.empty());
  EXPECT_TRUE(std::is_sorted(Monitor.Percents.begin(), Monitor.Percents.end()));
  EXPECT_EQ(Monitor.Percents.back(), 100);
  EXPECT_LT(Monitor.Percents.front(), 100);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UrlDownload, BodiesOfOtherShapes) {
  struct Case {
    const char* path;
    std::string body;
    bool allHundred;  // an unknown length reports 100 throughout
  } cases[] = {
      {"/redirect", Body(300000), false},
      {"/nolength", Body(5000), true},
      // HEAD announces more than GET brings: the file holds the body, no padding.
      {"/shorter", "0123456789", false},
      // A HEAD the server refuses is no reason to fail: the GET's own headers decide.
      {"/head405", "data", false},
      {"/headstatus/501", "id,name\n1,head refused\n", false},
      {"/headstatus/500", "id,name\n1,head refused\n", false},
      {"/headstatus/404", "id,name\n1,head refused\n", false},
      // An address without a path asks for "/"; lengths that agree, in two headers and a list.
      {"", "id,name\n1,head refused\n", false},
      {"/same-lengths", "id,name\n1,twenty-three\n", false},
      // Lengths that do not read in the answer to HEAD alone: the GET's own decides.
      {"/head-only/negative-length", "id,name\n1,twenty-three\n", false},
      {"/head-only/empty-length", "id,name\n1,twenty-three\n", false},
      {"/head-only/hex-length", "id,name\n1,twenty-three\n", false},
      {"/head-only/two-lengths", "id,name\n1,twenty-three\n", false},
      {"/head-only/huge-length", "id,name\n1,twenty-three\n", false},
  };
  for (const Case& c : cases) {
    Monitor.Percents.clear();
    ASSERT_TRUE(Downloader.Download(Base + c.path, Target)) << c.path;
    EXPECT_EQ(test::ReadFile(Target), c.body) << c.path;
    if (c.allHundred) {
      for (int32_t p : Monitor.Percents) EXPECT_EQ(p, 100) << c.path;
    }
    EXPECT_TRUE(Leftovers().empty()) << c.path;
  }
}

TEST_F(UrlDownload, FailuresRaiseAndKeepTheOlderFile) {
  std::string cleared;  // the first 100 bytes of a reason of 20,000 "clear the screen"
  for (int i = 0; i < 24; ++i) cleared += "\\x1b[2J";
  // An address a redirect leads to, its start followed by 60,000 "x": its first 100 bytes and
  // its length.
  auto longAddress = [](const std::string& start) {
    return (start + std::string(60000, 'x')).substr(0, 100) + "... (" + std::to_string(start.size() + 60000) +
           " characters)";
  };
  struct Case {
    std::string url;
    std::string message;  // part of the error text
  } cases[] = {
      {Base + "/missing", "The download from " + Base + "/missing failed: the server answered 404 Not Found."},
      // The error page never reaches the file.
      {Base + "/getfails", "The download from " + Base + "/getfails failed: the server answered 404 Not Found."},
      // The size check and the transfer would read different lengths.
      {Base + "/two-lengths", "The download from " + Base +
                                  "/two-lengths failed: the server announced two different lengths (Content-Length "
                                  "23 and 42)."},
      {Base + "/hex-length", "The download from " + Base +
                                 "/hex-length failed: the server announced a length that is not a decimal number "
                                 "(Content-Length: 0x17)."},
      // Lengths the HTTP client refuses by itself, and one past what int64 holds, named as sent.
      {Base + "/negative-length", "The download from " + Base +
                                      "/negative-length failed: the server announced a length that is not a decimal "
                                      "number (Content-Length: -1)."},
      {Base + "/empty-length",
       "The download from " + Base + "/empty-length failed: the server sent an empty Content-Length header."},
      {Base + "/huge-length", "The download from " + Base +
                                  "/huge-length was refused: it announces 99999999999999999999 bytes, more than "},
      {Base + "/long-length", "The download from " + Base + "/long-length was refused: it announces " +
                                  std::string(100, '9') + "... (300 characters) bytes, more than "},
      // A bad length from the address a redirect led to is that address's.
      {Base + "/redirect-to/two-lengths",
       "The download from " + Base + "/redirect-to/two-lengths failed: it was redirected to " + Base +
           "/two-lengths, and the server announced two different lengths (Content-Length 23 and 42)."},
      {Base + "/redirect-to/negative-length",
       "The download from " + Base + "/redirect-to/negative-length failed: it was redirected to " + Base +
           "/negative-length, and the server announced a length that is not a decimal number (Content-Length: -1)."},
      {Base + "/redirect-to/huge-length", "The download from " + Base + "/redirect-to/huge-length was refused: it was "
                                          "redirected to " + Base + "/huge-length, which announces "
                                          "99999999999999999999 bytes, more than "},
      {Base + "/redirect-to/broken", "The download from " + Base + "/redirect-to/broken ended early: it was "
                                     "redirected to " + Base + "/broken, and the server announced 300000 bytes and "
                                     "sent 1000 before it closed the connection."},
      // A redirect's address is text from outside: shown by its start and length.
      {Base + "/redirect-long/missing", "The download from " + Base + "/redirect-long/missing failed: it was "
                                        "redirected to " + longAddress(Base + "/missing?pad=") +
                                        ", and the server answered 404 Not Found."},
      {Base + "/redirect-file-long", "The address " + Base + "/redirect-file-long redirects to " +
                                     longAddress("file:///") + ", which is refused: only http and https addresses "
                                     "are downloaded."},
      // An answer without data, with a length of 0 or none.
      {Base + "/empty", "The download from " + Base + "/empty gave no data: the server answered 200 OK with an empty "
                        "body."},
      {Base + "/empty-close", "The download from " + Base + "/empty-close gave no data: the server answered 200 OK "
                              "with an empty body."},
      // A reason phrase of 80,000 bytes is shown by its start and length; characters that turn
      // the direction of text, or break its line, are shown as control characters are.
      {Base + "/long-reason",
       "The download from " + Base + "/long-reason failed: the server answered 404 " + cleared + "... (80004 characters)."},
      {Base + "/bidi-reason", "The download from " + Base + "/bidi-reason failed: the server answered 501 "
                              "Not\\u202eImplemented \\u2066x\\u2069 \\u2028end."},
      // The server closes mid-transfer, or resets the connection.
      {Base + "/broken", "The download from " + Base +
                             "/broken ended early: the server announced 300000 bytes and sent 1000 before it closed "
                             "the connection."},
      {Base + "/reset", "The download from " + Base + "/reset failed: the server reset the connection"},
      {Base + "/redirect-file", "The address " + Base +
                                    "/redirect-file redirects to file:///etc/hostname, which is refused: only http and "
                                    "https addresses are downloaded."},
      // Headers beyond the bound, in many lines or in one.
      {Base + "/big-headers", "The download from " + Base +
                                  "/big-headers was given up: the response headers are larger than 102400 bytes."},
      {Base + "/big-header-line", "The download from " + Base +
                                      "/big-header-line was given up: the response headers are larger than 102400 bytes."},
      // HEAD refused, and the GET announces more than may come.
      {Base + "/head405-huge", "The download from " + Base + "/head405-huge was refused: it announces 10000000000 bytes"},
      {"file:///etc/hostname", "Only http and https"},
      {"ftp://127.0.0.1/x", "Only http and https"},
      // Endings after a redirect are told as without one, and name where it led.
      {"http://127.0.0.1:1/nothing-listens", "Could not connect to http://127.0.0.1:1/nothing-listens: the connection "
                                             "was refused."},
      {Base + "/redirect-abs/http://127.0.0.1:1/x.csv", "Could not connect to http://127.0.0.1:1/x.csv: the connection "
                                                        "was refused; the download from " + Base + "/redirect-abs/"
                                                        "http://127.0.0.1:1/x.csv was redirected there."},
      {Base + "/close", "The download from " + Base + "/close failed: the server closed the connection without an "
                        "answer."},
      {Base + "/redirect-to/close", "The download from " + Base + "/redirect-to/close failed: it was redirected to " +
                                    Base + "/close, and the server closed the connection without an answer."},
      {Base + "/redirect-to/empty", "The download from " + Base + "/redirect-to/empty gave no data: it was redirected "
                                    "to " + Base + "/empty, and the server answered 200 OK with an empty body."},
      {Base + "/redirect-to/big-headers", "The download from " + Base + "/redirect-to/big-headers was given up: it was "
                                          "redirected to " + Base + "/big-headers, and the response headers are "
                                          "larger than 102400 bytes."},
      // Certificate checks stay on: a self-signed server is refused, also after a redirect,
      // where the message names the server that presented the certificate.
      {TlsBase.empty() ? "https://127.0.0.1:1/" : TlsBase + "/data.bin",
       TlsBase.empty() ? "" : "/data.bin failed: the certificate of the server could not be verified"},
      {Base + "/to-https", TlsBase.empty() ? "" : "The download from " + Base + "/to-https failed: the certificate of "
                                                  "the server of " + TlsBase + "/data.bin, to which it was "
                                                  "redirected, could not be verified ("},
  };
  for (const Case& c : cases) {
    test::WriteFile(Target, "older content");
    try {
      Downloader.Download(c.url, Target);
      ADD_FAILURE() << c.url << " did not fail";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.url << ": " << e.what();
    }
    EXPECT_EQ(test::ReadFile(Target), "older content") << c.url;
    EXPECT_TRUE(Leftovers().empty()) << c.url;
  }
  EXPECT_FALSE(test::PathExists(Dir.File("new.bin")));
  EXPECT_THROW(Downloader.Download(Base + "/missing", Dir.File("new.bin")), Exception);
  EXPECT_FALSE(test::PathExists(Dir.File("new.bin")));
}

TEST_F(UrlDownload, StopEndsWithoutErrorButReportsNoSuccess) {
  test::WriteFile(Target, "older content");
  Monitor.OnProgress = [this] { Downloader.Stop(); };
  EXPECT_FALSE(Downloader.Download(Base + "/data.bin", Target));
  EXPECT_EQ(Monitor.Calls.back(), "text Download Stopped.");
  EXPECT_EQ(test::ReadFile(Target), "older content");
  EXPECT_TRUE(Leftovers().empty());
  // The next download on the same downloader starts afresh.
  Monitor.OnProgress = nullptr;
  EXPECT_TRUE(Downloader.Download(Base + "/data.bin", Target));
}

TEST_F(UrlDownload, SendsNoUserAgentOfItsOwn) {
  ASSERT_TRUE(Downloader.Download(Base + "/agent", Target));
  EXPECT_EQ(test::ReadFile(Target), "<none>");
}

// A password in the URL is used; a URL without one, as a saved session holds it, takes it
// from ~/.netrc; with neither the server's refusal is an error.
TEST_F(UrlDownload, PasswordFromTheUrlOrFromNetrc) {
  const std::string host = Base.substr(Base.find("://") + 3);
  const std::string withPassword = "http://reader:s3cret@" + host + "/auth";
  const std::string withoutPassword = "http://reader@" + host + "/auth";
  ASSERT_TRUE(Downloader.Download(withPassword, Target));
  EXPECT_EQ(test::ReadFile(Target), "members only");

  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string netrc = std::string(home) + "/.netrc";
  EXPECT_THROW(Downloader.Download(withoutPassword, Target), Exception);
  test::WriteFile(netrc, "machine 127.0.0.1 login reader password s3cret\n");
  chmod(netrc.c_str(), 0600);
  std::remove(Target.c_str());
  bool fromNetrc = Downloader.Download(withoutPassword, Target);
  std::remove(netrc.c_str());
  ASSERT_TRUE(fromNetrc);
  EXPECT_EQ(test::ReadFile(Target), "members only");
}

// A server that never lets the connection be made, one that never answers, and one that
// stops halfway: each download ends with the address and the time-out in its message. The
// session tickets a TLS 1.3 server sends after the handshake are no part of an answer.
TEST_F(UrlDownload, DownloadsThatGetNothingEndAtTheirTimeOut) {
  Settings("ConnectTimeout=1\r\nIdleTimeout=1\r\nCAFile=" + CAFile + "\r\n");
  struct Case {
    std::string url;
    std::string message;
  };
  std::vector<Case> cases = {
      {DeadBase + "/x.csv", "Could not connect to " + DeadBase + "/x.csv within 1 s."},
      // While the connection to the address a redirect led to is made, its connect time-out
      // counts, not the silence of the answer.
      {Base + "/redirect-abs/" + DeadBase + "/x.csv", "Could not connect to " + DeadBase + "/x.csv within 1 s; the "
                                                      "download from " + Base + "/redirect-abs/" + DeadBase +
                                                      "/x.csv was redirected there."},
      {Base + "/silent", "The download from " + Base + "/silent received nothing for 1 s"},
      {Base + "/stall", "The download from " + Base + "/stall received nothing for 1 s"},
      // Half a status line, asked for or redirected to: what the redirect itself sent is no
      // part of the answer, and the message names where it led.
      {Base + "/half", "The download from " + Base + "/half received only a part of the status line in 1 s and was "
                       "given up"},
      {Base + "/redirect-to/half", "The download from " + Base + "/redirect-to/half, redirected to " + Base +
                                   "/half, received only a part of the status line in 1 s and was given up"},
      {Base + "/redirect-to/partial-headers", "The download from " + Base + "/redirect-to/partial-headers, "
                                              "redirected to " + Base + "/partial-headers, received only 25 bytes of "
                                              "headers in 1 s and was given up"},
      {Base + "/redirect-to/silent", "The download from " + Base + "/redirect-to/silent, redirected to " + Base +
                                     "/silent, received nothing for 1 s and was given up."},
  };
  if (!TlsBase.empty()) {
    cases.push_back({TlsBase + "/silent", "The download from " + TlsBase + "/silent received nothing for 1 s"});
    cases.push_back({TlsBase + "/redirect-to/half", "The download from " + TlsBase + "/redirect-to/half, redirected "
                                                    "to " + TlsBase + "/half, received only a part of the status "
                                                    "line in 1 s and was given up"});
  }
  for (const Case& c : cases) {
    test::WriteFile(Target, "older content");
    auto started = std::chrono::steady_clock::now();
    std::string error = test::ErrorOf([&] { Downloader.Download(c.url, Target); });
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.url << ": " << error;
    EXPECT_LT(seconds, 10) << c.url;
    EXPECT_EQ(test::ReadFile(Target), "older content") << c.url;
    EXPECT_TRUE(Leftovers().empty()) << c.url;
  }
}

// The bound counts what reaches the file, decoded; an announcement past it is refused
// before a file is made, and the announced length never sizes the file.
TEST_F(UrlDownload, SizeBoundEndsEndlessAndDecodedBodies) {
  Settings("MaxSize=100000\r\n");
  for (const std::string path : {"/endless", "/gzip-big", "/huge-announce", "/redirect-to/endless"}) {
    test::WriteFile(Target, "older content");
    std::string error = test::ErrorOf([&] { Downloader.Download(Base + path, Target); });
    EXPECT_NE(error.find("The download from " + Base + path), std::string::npos) << path << ": " << error;
    if (path.starts_with("/redirect-to/"))
      EXPECT_NE(error.find(" was stopped: it was redirected to " + Base + path.substr(12) +
                           ", which brought more than "),
                std::string::npos)
          << error;
    EXPECT_NE(error.find("100000 bytes, the limit of the setting MaxSize in section [Download] of config.ini"),
              std::string::npos)
        << path << ": " << error;
    EXPECT_EQ(test::ReadFile(Target), "older content") << path;
    EXPECT_TRUE(Leftovers().empty()) << path;
  }
  EXPECT_EQ(DownloadSizeLimit(int64_t(4) << 30, -1), int64_t(4) << 30);
  EXPECT_EQ(DownloadSizeLimit(int64_t(4) << 30, int64_t(1) << 30), (int64_t(1) << 30) - kDownloadDiskReserve);
  EXPECT_EQ(DownloadSizeLimit(1000, int64_t(1) << 30), 1000);
  EXPECT_EQ(DownloadSizeLimit(1000, 5), 0);
}

TEST_F(UrlDownload, TheAnnouncedLengthDoesNotSizeTheFile) {
  int64_t largest = -1;
  Monitor.OnProgress = [&] {
    for (const std::string& name : Leftovers())
      largest = std::max<int64_t>(largest, std::filesystem::file_size(Dir.File(name)));
    Downloader.Stop();
  };
  EXPECT_FALSE(Downloader.Download(Base + "/huge-announce", Target));
  EXPECT_EQ(Downloader.ContentLength, 2000000000);
  EXPECT_GE(largest, 0);
  EXPECT_LT(largest, 100000);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(UrlDownload, CompressedBodiesAreStoredDecoded) {
  std::string csv = "id,name\n";
  for (int i = 1; i <= 2000; ++i) csv += std::to_string(i) + ",name " + std::to_string(i) + "\n";
  for (const char* path : {"/gzip", "/deflate"}) {
    ASSERT_TRUE(Downloader.Download(Base + path, Target)) << path;
    EXPECT_EQ(test::ReadFile(Target), csv) << path;
  }
}

// The test CA is trusted through the CAFile setting; a redirect may go from https to https
// but not to http. The final address after redirects is known.
TEST_F(UrlDownload, HttpsStaysHttps) {
  if (TlsBase.empty()) GTEST_SKIP() << "openssl made no certificate";
  Settings("CAFile=" + CAFile + "\r\n");
  ASSERT_TRUE(Downloader.Download(TlsBase + "/to-https", Target));
  EXPECT_EQ(test::ReadFile(Target), Body(300000));
  EXPECT_EQ(Downloader.FinalUrl, TlsBase + "/data.bin");

  test::WriteFile(Target, "older content");
  std::string error = test::ErrorOf([&] { Downloader.Download(TlsBase + "/to-http", Target); });
  EXPECT_EQ(error, "The https address " + TlsBase + "/to-http redirects to " + Base +
                       "/data.bin, which is not https; the redirect was refused.");
  EXPECT_EQ(test::ReadFile(Target), "older content");
  EXPECT_TRUE(Leftovers().empty());

  // Plain http may still be redirected, and says where it ended.
  ASSERT_TRUE(Downloader.Download(Base + "/redirect", Target));
  EXPECT_EQ(Downloader.FinalUrl, Base + "/data.bin");
}

// The read, write and run bits only: downloaded content never becomes set-user-ID,
// set-group-ID or sticky.
TEST_F(UrlDownload, AReplacedFileKeepsItsMode) {
  struct Case {
    mode_t old, kept;
  } cases[] = {{0600, 0600}, {0640, 0640}, {04755, 0755}, {02750, 0750}, {01644, 0644}, {07777, 0777}};
  for (const Case& c : cases) {
    test::WriteFile(Target, "older content");
    ASSERT_EQ(chmod(Target.c_str(), c.old), 0);
    ASSERT_TRUE(Downloader.Download(Base + "/data.bin", Target));
    struct stat info {};
    ASSERT_EQ(stat(Target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.kept) << std::oct << c.old;
  }
}

// A temporary file a killed download left goes with the next download to the same name;
// one that a running download holds, and files of other names, stay. (Temporary files are
// numbered: the target's name, ".quarlen-", the number in eight hex digits, ".part".)
TEST_F(UrlDownload, AbandonedTemporaryFilesAreRemoved) {
  const std::string abandoned = Target + ".quarlen-00000001.part";
  const std::string held = Target + ".quarlen-00000000.part";
  const std::string other = Dir.File("other.bin.quarlen-00000001.part");
  for (const std::string& file : {abandoned, held, other}) test::WriteFile(file, "partial");
  int fd = open(held.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(Downloader.Download(Base + "/data.bin", Target));
  close(fd);
  EXPECT_FALSE(test::PathExists(abandoned));
  EXPECT_TRUE(test::PathExists(held));
  EXPECT_TRUE(test::PathExists(other));
}

// A password holding "/", "#", "?" and "@" is written percent-encoded. Unencoded, the
// address names a host "odd" with a port that is no number: it is refused, and no message
// shows the password.
TEST_F(UrlDownload, PasswordWithDelimitersInTheAddress) {
  const std::string host = Base.substr(Base.find("://") + 3);
  ASSERT_TRUE(Downloader.Download("http://odd:p%2Fw%23%3F%40x@" + host + "/auth-odd", Target));
  EXPECT_EQ(test::ReadFile(Target), "odd members only");
  std::string error =
      test::ErrorOf([&] { Downloader.Download("http://odd:p%2Fw%23%3F%40x@" + host + "/missing", Target); });
  EXPECT_NE(error.find("404"), std::string::npos) << error;
  EXPECT_EQ(error.find("p%2Fw"), std::string::npos) << error;

  for (const std::string& url : {"http://odd:p/w#?@x@" + host + "/auth-odd",
                                 "http://alice:s3cr/t@" + host + "/auth?email=a@b.example"}) {
    test::WriteFile(Target, "older content");
    error = test::ErrorOf([&] { Downloader.Download(url, Target); });
    EXPECT_NE(error.find(" is refused: its port (after the \":\" of the host) is not a number"), std::string::npos)
        << error;
    EXPECT_NE(error.find("must be percent-encoded"), std::string::npos) << error;
    for (const char* secret : {"p/w", "s3cr"}) EXPECT_EQ(error.find(secret), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(Target), "older content");
  }
}

// The host is the one the address names, whatever "@" its path holds, and the fragment is
// never sent: the server answers with the target it got.
TEST_F(UrlDownload, TheRequestGoesWhereTheAddressSays) {
  struct Case {
    std::string path, got;
  } cases[] = {
      {"/bob@home.csv", "/bob@home.csv"},
      {"/@scope/pkg.json", "/@scope/pkg.json"},
      {"/echo/x.csv?day=1&mail=a@b.example#access_token=FRAG", "/echo/x.csv?day=1&mail=a@b.example"},
      {"/echo/report#part", "/echo/report"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Downloader.Download(Base + c.path, Target)) << c.path;
    EXPECT_EQ(test::ReadFile(Target), c.got);
  }
}

// Only a header named Content-Length, in any letter case, gives the length.
TEST_F(UrlDownload, ContentLengthFromThatHeaderAlone) {
  Settings("MaxSize=100000\r\n");
  struct Case {
    const char* path;
    int64_t length;
  } cases[] = {{"/fake-length", 2048}, {"/lower-length", 300}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Downloader.Download(Base + c.path, Target)) << c.path;
    EXPECT_EQ(Downloader.ContentLength, c.length) << c.path;
    EXPECT_EQ(test::ReadFile(Target), Body(static_cast<size_t>(c.length))) << c.path;
  }
}

// A server that sends a little now and then, slower than MinRate over IdleTimeout, is given
// up: data, header lines and interim responses alike. The message names the address and
// what arrived.
TEST_F(UrlDownload, TransfersSlowerThanTheMinimumRateAreGivenUp) {
  Settings("IdleTimeout=1\r\nMinRate=200\r\nCAFile=" + CAFile + "\r\n");
  struct Case {
    std::string base, path, message;
  };
  std::vector<Case> cases = {
      {Base, "/trickle-body", "/trickle-body was too slow and was given up: "},
      {Base, "/trickle-headers", "/trickle-headers received only "},
      {Base, "/trickle-interim", "/trickle-interim received only "},
      {Base, "/partial-headers", "/partial-headers received only 25 bytes of headers in 1 s and was given up"},
      // The status line comes a byte at a time: never a whole line, yet not silence.
      {Base, "/trickle-status",
       "/trickle-status received only a part of the status line in 1 s and was given up (MinRate"},
  };
  // Over TLS too, where each byte comes in a record of its own.
  if (!TlsBase.empty())
    cases.push_back({TlsBase, "/trickle-status",
                     "/trickle-status received only a part of the status line in 1 s and was given up (MinRate"});
  std::string slowBody;
  for (const Case& c : cases) {
    test::WriteFile(Target, "older content");
    auto started = std::chrono::steady_clock::now();
    std::string error = test::ErrorOf([&] { Downloader.Download(c.base + c.path, Target); });
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (slowBody.empty()) slowBody = error;
    EXPECT_EQ(error.rfind("The download from " + c.base + c.path, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_LT(seconds, 10) << c.path;
    EXPECT_EQ(test::ReadFile(Target), "older content") << c.path;
    EXPECT_TRUE(Leftovers().empty()) << c.path;
  }
  EXPECT_NE(slowBody.find("(MinRate in section [Download] of config.ini asks for 200 bytes in every 1 s)"),
            std::string::npos)
      << slowBody;
  EXPECT_NE(slowBody.find(" bytes of data had arrived in all."), std::string::npos) << slowBody;
  EXPECT_EQ(TDownloadSettings().MinRate, 1024);
}

// Whatever the address, a download never replaces one of the program's own files.
TEST_F(UrlDownload, NeverOverTheProgramsOwnFiles) {
  std::filesystem::create_directories(AppDataFolder());
  const std::string config = AppDataFolder() + "config.ini";
  test::WriteFile(config, "[Download]\r\nMaxSize=100000000\r\n");
  std::filesystem::create_symlink(config, Dir.File("link.ini"));
  for (const std::string& target : {config, Dir.File("link.ini"), AppDataFolder() + "Downloads/../conf.ini"}) {
    std::string error = test::ErrorOf([&] { Downloader.Download(Base + "/data.bin", target); });
    EXPECT_NE(error.find("is one of Quarlen's own files"), std::string::npos) << target << ": " << error;
  }
  EXPECT_EQ(test::ReadFile(config), "[Download]\r\nMaxSize=100000000\r\n");
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "conf.ini"));
  std::filesystem::create_directories(GetDownloadsFolder());
  EXPECT_TRUE(Downloader.Download(Base + "/data.bin", GetDownloadsFolder() + "config.ini"));
}

// A HEAD is only asked to size the progress: closed, reset or left unanswered, the GET
// still fetches the data.
TEST_F(UrlDownload, AHeadWithoutAnswerFallsBackToTheGet) {
  Settings("IdleTimeout=1\r\n");
  for (const char* path : {"/head-close", "/head-reset", "/head-silent"}) {
    test::WriteFile(Target, "older content");
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(Downloader.Download(Base + path, Target)) << path;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10) << path;
    EXPECT_EQ(test::ReadFile(Target), "id,name\n1,head refused\n") << path;
    EXPECT_TRUE(Leftovers().empty()) << path;
  }
}

// A status line that would clear the terminal, colour it and overwrite the line reaches the
// message and the debug log with every control character shown.
TEST_F(UrlDownload, TheServersWordsHoldNoControlCharacters) {
  TDebugHelper::Clear();
  const std::string error = test::ErrorOf([&] { Downloader.Download(Base + "/evil-status", Target); });
  EXPECT_EQ(error, "The download from " + Base +
                       "/evil-status failed: the server answered 404 \\x1b[2J\\x1b[31mNot\\rFAKE\\x07 \\x9b0m Found.");
  const std::string log = TDebugHelper::GetLogText();
  EXPECT_NE(log.find("HEAD request was answered with 404 \\x1b[2J"), std::string::npos) << log;
  for (const std::string& text : {error, log})
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\rFAKE"}) EXPECT_EQ(text.find(raw), std::string::npos) << raw;
  TDebugHelper::Clear();
}

// "Redirected" only when the server sent the request elsewhere: not for an address that the
// library merely writes its own way.
TEST_F(UrlDownload, RedirectedOnlyWhenTheServerRedirected) {
  const std::string upper = "HTTP" + Base.substr(4);
  struct Case {
    std::string url;
    bool redirected;
  } cases[] = {
      {Base + "/redirect", true},      {upper + "/data.bin", false}, {Base + "/data.bin#part", false},
      {Base + "/x/../data.bin", false}, {Base, false},               {Base + "/./data.bin", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Downloader.Download(c.url, Target)) << c.url;
    EXPECT_EQ(Downloader.Redirected, c.redirected) << c.url << " went to " << Downloader.FinalUrl;
  }
}

// The address is read by the program: its own words, the place of a character it cannot
// send, a bound on the length that keeps the message short, and nothing is fetched.
TEST_F(UrlDownload, AddressesRefusedInTheProgramsOwnWords) {
  const std::string longPath(70000, 'x');
  struct Case {
    std::string url, message;
  } cases[] = {
      {"http://ex\xC3\xA4mple.org/x.csv",
       "The address http://ex\xC3\xA4mple.org/x.csv is refused: its host name holds \"\xC3\xA4\" at position 10, a "
       "character outside ASCII; write the host name in its ASCII form"},
      {Base + "/a b.csv", "The address " + Base + "/a b.csv is refused: it holds a space at position " +
                              std::to_string(Base.size() + 3) + "; an address holds none (a space is written %20)."},
      {Base + "/a\x1b[2J.csv", "The address " + Base + "/a\\x1b[2J.csv is refused: it holds the control character "
                                "\\x1b at position " + std::to_string(Base.size() + 3) + "; an address holds none."},
      {"http://a@b@127.0.0.1:1/x.csv", "The address http://***@127.0.0.1:1/x.csv is refused: its user information "
                                       "holds an \"@\" at position 9; an \"@\" in a user name or password is "
                                       "written %40."},
      // Before the scheme too, where it is not taken for another scheme.
      {"\x07" + Base + "/x.csv", "The address \\x07" + Base + "/x.csv is refused: it holds the control character "
                                 "\\x07 at position 1; an address holds none."},
      {"http://127.0.0.1:1/" + longPath, "The address http://127.0.0.1:1/" + longPath.substr(0, 81) +
                                             "... (70019 characters) is refused: it is 70019 characters long, more "
                                             "than the 65536 an address may have here."},
  };
  for (const Case& c : cases) {
    test::WriteFile(Target, "older content");
    const std::string error = test::ErrorOf([&] { Downloader.Download(c.url, Target); });
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.url.substr(0, 100);
    EXPECT_EQ(test::ReadFile(Target), "older content");
    EXPECT_TRUE(Leftovers().empty());
  }
}

// The local file is refused by what it is before anything is fetched (the address leads to a
// port that never answers, which would take the connect time-out), and stays as it was.
TEST_F(UrlDownload, OnlyARegularFileIsReplaced) {
  Settings("ConnectTimeout=5\r\n");
  ASSERT_EQ(mkfifo(Dir.File("pipe.csv").c_str(), 0644), 0);
  std::filesystem::create_directory(Dir.File("folder.csv"));
  std::filesystem::create_symlink("pipe.csv", Dir.File("to-pipe.csv"));
  const bool device = mknod(Dir.File("null.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (!device) std::cerr << "mknod refused (" << std::strerror(errno) << "): the device node is not tried\n";
  const std::string refused = "The download from " + DeadBase + "/x.csv is refused: ";
  struct Case {
    std::string file, message;
  };
  std::vector<Case> cases = {
      {Dir.File("pipe.csv"), refused + "Not a regular file: " + Dir.File("pipe.csv") + " is a named pipe (FIFO)."},
      {Dir.File("to-pipe.csv"),
       refused + "Not a regular file: " + Dir.File("to-pipe.csv") + " is a named pipe (FIFO)."},
      {Dir.File("folder.csv"), refused + "Not a regular file: " + Dir.File("folder.csv") + " is a folder."},
      {".", refused + "Not a regular file: . is a folder."},
      {"", refused + "no local file is named to save it in."},
      {Dir.File("new/"), refused + Dir.File("new/") + " names a folder, not a file."},
  };
  if (device)
    cases.push_back(
        {Dir.File("null.csv"), refused + "Not a regular file: " + Dir.File("null.csv") + " is a character device."});
  for (const Case& c : cases) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test::ErrorOf([&] { Downloader.Download(DeadBase + "/x.csv", c.file); }), c.message);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 4) << c.file;
  }
  struct stat info {};
  EXPECT_TRUE(lstat(Dir.File("pipe.csv").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(Dir.File("folder.csv")));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir.File("to-pipe.csv")));
  if (device) EXPECT_TRUE(lstat(Dir.File("null.csv").c_str(), &info) == 0 && S_ISCHR(info.st_mode));
  EXPECT_FALSE(test::PathExists(Dir.File("new")));
}

// A link stays a link: the file it leads to is replaced (made, for a dangling one), with its mode.
TEST_F(UrlDownload, ALinkKeepsLeadingToTheReplacedFile) {
  std::filesystem::create_directory(Dir.File("sub"));
  test::WriteFile(Dir.File("sub/real.csv"), "older content");
  ASSERT_EQ(chmod(Dir.File("sub/real.csv").c_str(), 0640), 0);
  struct Case {
    std::string link, leadsTo, replaced;
  } cases[] = {
      {Dir.File("link.csv"), "sub/real.csv", Dir.File("sub/real.csv")},
      {Dir.File("absolute.csv"), Dir.File("sub/real.csv"), Dir.File("sub/real.csv")},
      {Dir.File("dangling.csv"), "sub/new.csv", Dir.File("sub/new.csv")},
  };
  for (const Case& c : cases) {
    std::filesystem::create_symlink(c.leadsTo, c.link);
    ASSERT_TRUE(Downloader.Download(Base + "/data.bin", c.link)) << c.link;
    EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.link;
    EXPECT_EQ(std::filesystem::read_symlink(c.link).string(), c.leadsTo);
    EXPECT_EQ(test::ReadFile(c.replaced), Body(300000)) << c.link;
    std::filesystem::remove(c.link);
  }
  struct stat info {};
  ASSERT_EQ(stat(Dir.File("sub/real.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("sub")), {}), 2);
}

// OpenSSL's message callback goes only on a context of OpenSSL itself: the layer in use, by
// libcurl's version text (in a build with several, the one without parentheses) and by what
// curl_global_sslset answers; any other layer is watched on the connection instead.
TEST(CurlTls, OpenSslCallbackOnlyWhenOpenSslIsTheLayerInUse) {
  using A = TCurlOpenSslAnswer;
  struct Case {
    const char* version;
    A answer;
    bool openSsl;
  } cases[] = {
      {"OpenSSL/3.0.19", A::InUse, true},
      {"OpenSSL/1.1.1w", A::Unknown, true},
      {"OpenSSL/3.1.4+quic", A::InUse, true},
      // Layers whose context libcurl hands over too, and forks that share OpenSSL's names.
      {"wolfSSL/5.6.4", A::NotInUse, false},
      {"mbedTLS/3.5.1", A::NotInUse, false},
      {"BearSSL", A::NotInUse, false},
      {"GnuTLS/3.7.9", A::NotInUse, false},
      {"LibreSSL/3.8.2", A::InUse, false},
      {"BoringSSL", A::InUse, false},
      {"AWS-LC/1.19.0", A::InUse, false},
      {"", A::Unknown, false},
      // Several layers built in: the one in use counts, wherever it stands.
      {"OpenSSL/3.0.19 (GnuTLS/3.7.9)", A::InUse, true},
      {"(GnuTLS/3.7.9) OpenSSL/3.0.19", A::Unknown, true},
      {"(OpenSSL/3.0.19) wolfSSL/5.6.4", A::Unknown, false},
      {"(OpenSSL/3.0.19) (Secure Transport) mbedTLS/3.5.1", A::Unknown, false},
      {"(Secure Transport) OpenSSL/3.0.19", A::Unknown, true},
      // The text and the answer disagree: nothing is called on a context not known to be OpenSSL's.
      {"OpenSSL/3.0.19", A::NotInUse, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CurlTlsIsOpenSsl(c.version, c.answer), c.openSsl) << c.version;
}

// Sessions keep the address without its password; proposed file names come from it
// without any user information.
TEST(UrlCredentials, PasswordLeftOutOfSavedUrls) {
  struct Case {
    const char *url, *saved, *bare;
  } cases[] = {
      {"https://user:secret@host/a@b", "https://user@host/a@b", "https://host/a@b"},
      {"http://user@host:8080/x?q=a:b@c", "http://user@host:8080/x?q=a:b@c", "http://host:8080/x?q=a:b@c"},
      {"http://host:8080/x", "http://host:8080/x", "http://host:8080/x"},
      {"https://u:p:q@host", "https://u@host", "https://host"},
      {"http://user:p/w@host/a.csv", "http://user@host/a.csv", "http://host/a.csv"},
      {"http://host/a@b.csv", "http://host/a@b.csv", "http://host/a@b.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlWithoutPassword(c.url), c.saved);
    EXPECT_EQ(UrlWithoutUserInfo(c.url), c.bare);
  }
}

TEST(UrlCredentials, MaskedForLogs) {
  struct Case {
    const char *url, *masked;
  } cases[] = {
      {"https://user:secret@host/a@b", "https://***:***@host/a@b"},
      {"http://user@host:8080/x?q=a@b", "http://***@host:8080/x?q=a@b"},
      {"https://host/path@x", "https://host/path@x"},
      {"http://host", "http://host"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlCredentials(c.url), c.masked);
}


// One routine masks every text the program shows or logs.
TEST(UrlCredentials, SecretsMaskedInAnyText) {
  struct Case {
    const char *text, *masked;
  } cases[] = {
      // Passwords holding the characters that end the host part, and "@".
      {"From http://u:pa/ss@h:81/d.csv", "From http://***:***@h:81/d.csv"},
      {"From http://u:p#w@h/d.csv then", "From http://***:***@h/d.csv then"},
      {"http://u:p?w@h/d", "http://***:***@h/d"},
      {"http://u:p@w@h/d", "http://***:***@h/d"},
      // A port that is a number ends the authority: the "@" is the path's.
      {"http://u:1234/x@h/d", "http://u:1234/x@h/d"},
      // A port stays; a path "@" is no user information.
      {"http://h:8080/a/b@c", "http://h:8080/a/b@c"},
      {"http://h/a@b", "http://h/a@b"},
      // Query parameters named like secrets; others stay readable.
      {"https://h/d.csv?token=abc&day=1", "https://h/d.csv?token=***&day=1"},
      {"https://h/d?api_key=k1&access_token=t;sig=s&x=1#top", "https://h/d?api_key=***&access_token=***&x=1#top"},
      // A ";" inside a secret value is part of it, as written, in a nested address and in the
      // fragment; after a value that is no secret it starts the next pair.
      {"https://h/d?access_token=FIRST;SECOND&day=1#id_token=A;B", "https://h/d?access_token=***&day=1#id_token=***"},
      {"https://h/cb?next=http://h/x?token=FIRST;SECOND&day=1&back=http%3A%2F%2Fh%2F%3Fsig%3DA%3BB%26day%3D2",
       "https://h/cb?next=http://h/x?token=***&day=1&back=http%3A%2F%2Fh%2F%3Fsig%3D***%26day%3D2"},
      {"https://h/d?page=1;token=S1;S2&x=2", "https://h/d?page=1;token=***&x=2"},
      {"redirected to http://h/y.csv?access_token=FIRST;SECOND, and",
       "redirected to http://h/y.csv?access_token=***, and"},
      {"https://h/d?Signature=s&X-Amz-Signature=t&auth=a&password=p&secret=q&key=k",
       "https://h/d?Signature=***&X-Amz-Signature=***&auth=***&password=***&secret=***&key=***"},
      {"https://h/d?monkeys=1&keyword=2&page=3", "https://h/d?monkeys=1&keyword=2&page=3"},
      // Names that end in key, token, secret, password, passphrase or signature, in any letter
      // case and percent-decoded.
      {"https://h/d?ACCESSKEY=1&client_Passphrase=2&x%2DSecret=3&UploadSignature=4&myPassword=5&monkey=6&%6Bey=7",
       "https://h/d?ACCESSKEY=***&client_Passphrase=***&x%2DSecret=***&UploadSignature=***&myPassword=***&monkey=***"
       "&%6Bey=***"},
      {"https://h/cb?CODE=1&pass=2&JWT=3&bearer=4&session=5&SessionId=6&sid=7&otp=8&apikey=9&API_KEY=a"
       "&client_secret=b&refresh_token=c&id_token=d&state=e",
       "https://h/cb?CODE=***&pass=***&JWT=***&bearer=***&session=***&SessionId=***&sid=***&otp=***&apikey=***"
       "&API_KEY=***&client_secret=***&refresh_token=***&id_token=***&state=e"},
      {"https://h/d?zip_code=1&passage=2&side=3", "https://h/d?zip_code=1&passage=2&side=3"},
      // An address inside a query or fragment value shows its user, not its password, as
      // written or percent-encoded; one without a password, or with a port, stays.
      {"https://h/d?x=http://u:p@h/", "https://h/d?x=http://u:***@h/"},
      {"From https://h/cb?next=http%3A%2F%2Fann%3Apw%40h%2Fx&day=1#to=https://b:s@h2:8/y",
       "From https://h/cb?next=http%3A%2F%2Fann%3A***%40h%2Fx&day=1#to=https://b:***@h2:8/y"},
      {"https://h/d?x=http://h2:8080/a@b&y=http://bob@h2/&t=12:30",
       "https://h/d?x=http://h2:8080/a@b&y=http://bob@h2/&t=12:30"},
      // The parameters of an address nested in a value are masked by the same rule, as written
      // or percent-encoded at any depth; a "&" encoded deeper than the "=" is part of the value.
      {"https://h/cb?next=http://h/x?key=S1&back=http%3A%2F%2Fh%2F%3Ftoken%3DS2&accessKey=S3&token=S4&passphrase=S5",
       "https://h/cb?next=http://h/x?key=***&back=http%3A%2F%2Fh%2F%3Ftoken%3D***&accessKey=***&token=***"
       "&passphrase=***"},
      {"https://h/cb?r=https%3A%2F%2Fa%2F%3Fs%3Dhttps%253A%252F%252Fb%252F%253FapiKey%253DS6%2526x%253D1%26day%3D2",
       "https://h/cb?r=https%3A%2F%2Fa%2F%3Fs%3Dhttps%253A%252F%252Fb%252F%253FapiKey%253D***%2526x%253D1%26day%3D2"},
      {"https://h/cb?next=http%3A%2F%2Fh%2F%3Fsig%3Da%2526b%26day%3D1#to=/x?%2574oken=S7",
       "https://h/cb?next=http%3A%2F%2Fh%2F%3Fsig%3D***%26day%3D1#to=/x?%2574oken=***"},
      {"https://h/d?next=https://h2/a?page=2&lang=en&back=%2Fhome%3Fpage%3D2",
       "https://h/d?next=https://h2/a?page=2&lang=en&back=%2Fhome%3Fpage%3D2"},
      // The sentence around an address keeps its punctuation after a masked value; a name is
      // read as the server reads it, percent-decoded.
      {"it was redirected to http://h/y.csv?token=S3CRET, and the server answered 404.",
       "it was redirected to http://h/y.csv?token=***, and the server answered 404."},
      {"(see https://h/d?a=1&sig=x.) Then", "(see https://h/d?a=1&sig=***.) Then"},
      {"From http://h/d?%74oken=S3CRETPW&%53ig=2&%70age=3", "From http://h/d?%74oken=***&%53ig=***&%70age=3"},
      // A name that ends like a secret, as a list, an indexed or a nested field, as written or
      // percent-encoded (in either letter case); a name that merely holds "key" stays.
      {"https://h/d?accessKey[]=1&s3[accessKey]=2&privateKey.0=3&accessKey%5B%5D=4&a[b][accessKey]=5&accessKey[0]=6"
       "&accessKey%5b0%5d=7&apiKey_2=8&accessToken[]=9&keyboard=q&keyboard[0]=w",
       "https://h/d?accessKey[]=***&s3[accessKey]=***&privateKey.0=***&accessKey%5B%5D=***&a[b][accessKey]=***"
       "&accessKey[0]=***&accessKey%5b0%5d=***&apiKey_2=***&accessToken[]=***&keyboard=q&keyboard[0]=w"},
      {"https://h/cb?next=http%3A%2F%2Fh%2F%3Fs3%255BaccessKey%255D%3DS8%26day%3D1",
       "https://h/cb?next=http%3A%2F%2Fh%2F%3Fs3%255BaccessKey%255D%3D***%26day%3D1"},
      // The short names too are read part by part; as words of a longer name they stay.
      {"https://h/cb?code[]=1&code[0]=2&oauth[code]=3&pass[]=4&pass.0=5&s3[pass]=6&sid[]=7&sid[0]=8&x[sid]=9"
       "&CODE%5B%5D=a&connect.sid=b&zip_code=c&passage=d&side=e&codes[]=f",
       "https://h/cb?code[]=***&code[0]=***&oauth[code]=***&pass[]=***&pass.0=***&s3[pass]=***&sid[]=***&sid[0]=***"
       "&x[sid]=***&CODE%5B%5D=***&connect.sid=***&zip_code=c&passage=d&side=e&codes[]=f"},
      // Session ids by the names the frameworks give them, also as a path parameter (to the
      // end of its segment); other path parameters stay.
      {"https://h/d?PHPSESSID=1&JSESSIONID=2&ASPSESSIONIDQQGGGNCG=3&ASP.NET_SessionId=4&laravel_session=5&keyboard=6",
       "https://h/d?PHPSESSID=***&JSESSIONID=***&ASPSESSIONIDQQGGGNCG=***&ASP.NET_SessionId=***&laravel_session=***"
       "&keyboard=6"},
      {"From https://h/app/list.csv;jsessionid=S1;x=2?day=1 and http://h/a;v=2/b;JSESSIONID=S2/c.csv;%6Asessionid=S3",
       "From https://h/app/list.csv;jsessionid=***?day=1 and http://h/a;v=2/b;JSESSIONID=***/c.csv;%6Asessionid=***"},
      {"https://h/cb?next=http://h/app;jsessionid=S1&day=1", "https://h/cb?next=http://h/app;jsessionid=***&day=1"},
      // Key and value pairs outside addresses.
      {"Server=db;Pwd=topsecret;User=ann", "Server=db;Pwd=***;User=ann"},
      {"password: 'a b' token = x", "password: *** token = ***"},
      {"To /home/ann/secret_data.csv", "To /home/ann/secret_data.csv"},
      {"nothing to hide", "nothing to hide"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace quarlen
