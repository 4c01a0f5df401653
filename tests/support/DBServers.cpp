/*
 * Runs PostgreSQL and MariaDB for tests by building shell commands for RunCommand, each server on
 * a kernel-chosen loopback port with its data under the given folder. Start locates the binary,
 * initialises the data, launches the server and registers its pid with StopAtExit. Stop shuts the
 * server down and undoes that registration. Psql and Client use the Port that Start set.
 */
#include "DBServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"

namespace quarlen::test {

namespace fs = std::filesystem;

// Binding to port 0 (sin_port is zeroed by the value-initialisation) makes the kernel pick an
// unused port, which getsockname reads back; the socket is then closed, so the port is only known
// to be free at this moment.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// Each embedded quote becomes '\'' (close the quote, add an escaped quote, reopen), so it's turns
// into 'it'\''s', which the shell reads as one word.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string FirstExisting(std::initializer_list<std::string> patterns) {
  for (const auto& p : patterns) {
    std::string out;
    // sort -V orders versions numerically, so .../16/bin follows .../9/bin and tail keeps it; a
    // pattern that matches nothing leaves empty output, so the emptiness check below moves on to
    // the next pattern.
    if (RunCommand("ls -d " + p + " 2>/dev/null | sort -V | tail -n 1", &out) == 0) {
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      if (!out.empty()) return out;
    }
  }
  return "";
}

namespace {

// initdb and the PostgreSQL server refuse to run as root, so under root they run as the postgres
// user.
std::string AsPostgres(const std::string& command) {
  return getuid() == 0 ? "runuser -u postgres -- " + command : command;
}

[[noreturn]] void Fail(const std::string& what, const std::string& output) {
  throw std::runtime_error(what + ":\n" + output);
}

}  // namespace

void TPostgresServer::Start(const std::string& folder) {
  FBin = FirstExisting({"/usr/lib/postgresql/*/bin"});
  if (FBin.empty()) Fail("PostgreSQL is not installed", "scripts/install-deps installs it");
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  FData = folder + "/data";
  fs::create_directory(FData);
  if (getuid() == 0) RunCommand("chown postgres " + FData);
  Port = FreePort();
  std::string out;
  if (RunCommand(AsPostgres(FBin + "/initdb -D " + FData + " -A trust -U postgres -E UTF8 --locale=C") + " 2>&1", &out) != 0)
    Fail("initdb failed", out);
  if (RunCommand(AsPostgres(FBin + "/pg_ctl -D " + FData + " -l " + FData + "/log -w -o \"-k " + FData + " -p " +
                            std::to_string(Port) + " -c listen_addresses=127.0.0.1\" start") +
                     " 2>&1",
                 &out) != 0)
    Fail("PostgreSQL did not start", out);
  // The postmaster's pid heads its pid file.
  FPid = std::atoi(ReadFile(FData + "/postmaster.pid").c_str());
  StopAtExit(FPid);
}

void TPostgresServer::Stop() {
  // An empty FData marks a server that was never started or is already stopped, so a second Stop,
  // such as the destructor's, does nothing.
  if (FData.empty()) return;
  RunCommand(AsPostgres(FBin + "/pg_ctl -D " + FData + " -m immediate stop") + " >/dev/null 2>&1");
  ForgetAtExit(FPid);
  FData.clear();
}

std::string TPostgresServer::Psql(const std::string& args) const {
  return "psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(Port) + " -U postgres -d postgres " + args;
}

void TMariaDBServer::Start(const std::string& folder) {
  std::string server = FirstExisting({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
  if (server.empty()) Fail("MariaDB is not installed", "scripts/install-deps installs it");
  fs::create_directories(folder);
  FFolder = folder;
  std::string data = folder + "/data";
  std::string out;
  std::string user = getuid() == 0 ? " --user=root" : "";
  if (RunCommand("mariadb-install-db --no-defaults --auth-root-authentication-method=normal --datadir=" + data + user +
                     " 2>&1",
                 &out) != 0)
    Fail("mariadb-install-db failed", out);
  Port = FreePort();
  // The & puts the server in the background, so echo $! prints its pid as the command's output;
  // --skip-grant-tables lets Client log in as root without a password.
  std::string command = server + " --no-defaults --datadir=" + data + " --socket=" + folder + "/my.sock --port=" +
                        std::to_string(Port) + " --bind-address=127.0.0.1 --skip-grant-tables --pid-file=" + folder +
                        "/my.pid" + user + " >" + folder + "/my.log 2>&1 & echo $!";
  std::string pid;
  if (RunCommand(command, &pid) != 0 || pid.empty()) Fail("MariaDB did not start", pid);
  FPid = std::stoi(pid);
  StopAtExit(FPid);
  // Polls up to 150 times at 200 ms, about 30 seconds, before giving up.
  for (int i = 0; i < 150; ++i) {
    if (RunCommand(Client("", "select 1") + " >/dev/null 2>&1") == 0) return;
    usleep(200000);
  }
  Fail("MariaDB did not answer", ReadFile(folder + "/my.log"));
}

void TMariaDBServer::Stop() {
  if (FPid <= 0) return;
  // Sends SIGTERM, then runs up to ten kill -0 checks half a second apart, and sends SIGKILL only
  // if the process outlived them.
  RunCommand("kill " + std::to_string(FPid) + "; for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 " + std::to_string(FPid) +
             " 2>/dev/null || break; sleep 0.5; done; kill -9 " + std::to_string(FPid) + " 2>/dev/null");
  ForgetAtExit(FPid);
  FPid = 0;
}

// --batch --raw --skip-column-names yields tab-separated values with no escaping and no header
// line; sql goes through ShellQuote as one argument.
std::string TMariaDBServer::Client(const std::string& database, const std::string& sql, const std::string& extra) const {
  return "mariadb --no-defaults -h 127.0.0.1 -P " + std::to_string(Port) +
         " -u root --default-character-set=utf8mb4 --batch --raw --skip-column-names " + extra + " " + database +
         (sql.empty() ? std::string() : " -e " + ShellQuote(sql));
}

}  // namespace quarlen::test
