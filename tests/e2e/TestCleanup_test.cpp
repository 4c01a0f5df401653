// A test program that ends abnormally still removes its temporary folders (server keys and
// certificates among them) and stops the servers it started: the child below makes a folder
// with a key in it, starts a "server" and aborts, as a sanitizer report would.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/TestSupport.h"

extern char** environ;

namespace quarlen {
namespace {

constexpr const char* ChildReport = "QUARLEN_CLEANUP_CHILD_REPORT";

TEST(TestCleanup, AbortingChild) {
  const char* report = std::getenv(ChildReport);
  if (!report) GTEST_SKIP() << "runs as the child of AbortedProgramLeavesNothing";
  auto* folder = new test::TempDir;  // never destroyed: the abort below ends the program
  test::WriteFile(folder->File("client_key"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  pid_t server = 0;
  const char* argv[] = {"sleep", "300", nullptr};
  ASSERT_EQ(posix_spawnp(&server, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  test::StopAtExit(server);
  test::WriteFile(report, folder->Path() + "\n" + std::to_string(server) + "\n");
  std::abort();
}

TEST(TestCleanup, AbortedProgramLeavesNothing) {
  if (std::getenv(ChildReport)) GTEST_SKIP();
  test::TempDir dir;
  const std::string report = dir.File("report");
  setenv(ChildReport, report.c_str(), 1);
  const char* argv[] = {"/proc/self/exe", "--gtest_filter=TestCleanup.AbortingChild", nullptr};
  pid_t child = 0;
  // The sanitizers' own abort would print a report; a plain abort is what is tested here.
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  unsetenv(ChildReport);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

  const std::string text = test::ReadFile(report);
  const size_t line = text.find('\n');
  ASSERT_NE(line, std::string::npos) << text;
  const std::string folder = text.substr(0, line);
  const pid_t server = std::atoi(text.c_str() + line + 1);
  EXPECT_FALSE(test::PathExists(folder)) << folder << " (and the key in it) outlived the program";
  // The server was killed. It was the child's, so whoever inherited it may not have reaped it
  // yet: a zombie counts as gone.
  auto running = [server] {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(server) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
  };
  bool alive = running();
  for (int i = 0; alive && i < 50; ++i) usleep(20000), alive = running();
  EXPECT_FALSE(alive) << "the server " << server << " outlived the program";
  if (alive) kill(server, SIGKILL);
}

}  // namespace
}  // namespace quarlen
