// Start and stop of the download tests' loopback server.
#include "support/DownloadServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/TestSupport.h"

// Handed to posix_spawn, so the server inherits this process's environment without the proxies
// unset in Start.
extern char** environ;

namespace quarlen::test {

std::string TDownloadServer::Start() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  // One folder per test process; leftovers of an earlier run with the same pid are removed first.
  Folder = std::filesystem::temp_directory_path() / ("quarlen-download-" + std::to_string(getpid()));
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder);
  const std::string portFile = Folder + "/port";
  const std::string script = std::string(QUARLEN_TEST_DATA) + "/download/http_server.py";
  const char* argv[] = {"/usr/bin/python3", script.c_str(), portFile.c_str(), nullptr};
  // A nonzero result means python3 itself could not be launched; a failing script shows up only as
  // a missing port file.
  if (posix_spawn(&FPid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    FPid = 0;
    return "python3 could not be started";
  }
  StopAtExit(FPid);
  // The server makes its certificates first, which takes a while on a busy machine.
  for (int i = 0; i < 600 && !PathExists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!PathExists(portFile)) return "the download test server did not start";
  std::istringstream ports(ReadFile(portFile));
  std::string port, tlsPort, deadPort;
  // The port file holds three whitespace-separated ports: plain, TLS (0 when there is none) and
  // dead.
  ports >> port >> tlsPort >> deadPort;
  Base = "http://127.0.0.1:" + port;
  if (tlsPort != "0") TlsBase = "https://127.0.0.1:" + tlsPort;
  DeadBase = "http://127.0.0.1:" + deadPort;
  CAFile = Folder + "/ca.pem";
  return "";
}

void TDownloadServer::Stop() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    // waitpid reaps the child, so no zombie remains, before its pid is forgotten.
    waitpid(FPid, nullptr, 0);
    ForgetAtExit(FPid);
    FPid = 0;
  }
  if (!Folder.empty()) {
    std::error_code ignored;
    // The error_code form does not throw, which matters because the destructor calls Stop.
    std::filesystem::remove_all(Folder, ignored);
    Folder.clear();
  }
}

}  // namespace quarlen::test
