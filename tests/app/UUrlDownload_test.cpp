// URL download against a loopback HTTP server: complete, redirected and unsized bodies,
// refused statuses and schemes, a connection that breaks, and Stop. A failed or stopped
// download must leave an older target untouched and no temporary file behind.
#include "app/UUrlDownload.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/UExceptions.h"
#include "engine/UProgressMonitor.h"
#include "support/TestSupport.h"

extern char** environ;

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

class UrlDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    ServerDir = new test::TempDir;
    const std::string portFile = ServerDir->File("port");
    std::string script = std::string(QUARLEN_TEST_DATA) + "/download/http_server.py";
    const char* argv[] = {"python3", script.c_str(), portFile.c_str(), nullptr};
    ASSERT_EQ(posix_spawnp(&ServerPid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    test::StopAtExit(ServerPid);
    for (int i = 0; i < 400 && !test::PathExists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(test::PathExists(portFile)) << "test server did not start";
    std::string ports = test::ReadFile(portFile);
    Base = "http://127.0.0.1:" + ports.substr(0, ports.find(' '));
    std::string tlsPort = ports.substr(ports.find(' ') + 1);
    if (tlsPort != "0") TlsBase = "https://127.0.0.1:" + tlsPort;
  }
  static void TearDownTestSuite() {
    if (ServerPid > 0) {
      kill(ServerPid, SIGTERM);
      waitpid(ServerPid, nullptr, 0);
      test::ForgetAtExit(ServerPid);
    }
    delete ServerDir;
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

  static inline pid_t ServerPid = 0;
  static inline test::TempDir* ServerDir = nullptr;
  static inline std::string Base, TlsBase;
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
  struct Case {
    std::string url;
    const char* message;  // part of the error text
  } cases[] = {
      {Base + "/missing", "404"},
      {Base + "/head405", "405"},
      {Base + "/getfails", "404"},  // the error page never reaches the file
      {Base + "/broken", "closed"},  // the server closes mid-transfer
      {Base + "/redirect-file", "not supported"},
      {"file:///etc/hostname", "Only http and https"},
      {"ftp://127.0.0.1/x", "Only http and https"},
      {"http://127.0.0.1:1/nothing-listens", "connect"},
      // Certificate checks stay on: a self-signed server is refused.
      {TlsBase.empty() ? "https://127.0.0.1:1/" : TlsBase + "/data.bin", TlsBase.empty() ? "" : "certificate"},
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

TEST(UrlCredentials, PasswordLeftOutOfSavedUrls) {
  struct Case {
    const char *url, *saved;
  } cases[] = {
      {"https://user:secret@host/a@b", "https://user@host/a@b"},
      {"http://user@host:8080/x?q=a:b@c", "http://user@host:8080/x?q=a:b@c"},
      {"http://host:8080/x", "http://host:8080/x"},
      {"https://u:p:q@host", "https://u@host"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlWithoutPassword(c.url), c.saved);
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

}  // namespace
}  // namespace quarlen
