// Database servers for tests, started on 127.0.0.1 under a temporary folder and stopped by
// their pid: PostgreSQL (run as the "postgres" user when the tests run as root) and MariaDB.
#pragma once

#include <string>

namespace quarlen::test {

// A free TCP port on 127.0.0.1.
int FreePort();
// One shell word.
std::string ShellQuote(const std::string& text);
// The newest existing path matching one of the glob patterns; "" when none exists.
std::string FirstExisting(std::initializer_list<std::string> patterns);

class TPostgresServer {
 public:
  // Initialises a cluster in `folder` (created; must be reachable by the server's user) and
  // starts it; raises std::runtime_error with the server's output when it cannot.
  void Start(const std::string& folder);
  void Stop();
  ~TPostgresServer() { Stop(); }
  int Port = 0;
  // psql with the connection options and ON_ERROR_STOP, followed by `args`.
  std::string Psql(const std::string& args) const;

 private:
  std::string FBin, FData;
  int FPid = 0;
};

class TMariaDBServer {
 public:
  void Start(const std::string& folder);
  void Stop();
  ~TMariaDBServer() { Stop(); }
  int Port = 0;
  // The mariadb client with the connection options; `sql` runs with -e when not empty.
  std::string Client(const std::string& database, const std::string& sql, const std::string& extra = "") const;

 private:
  int FPid = 0;
  std::string FFolder;
};

}  // namespace quarlen::test
