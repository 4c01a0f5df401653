// A database connection of our own, standing where the database framework expects a
// connection of a database-access pack: settings, connect, server version, run a script,
// read one value, reconnect. SQLite (libsqlite3) and PostgreSQL (libpq) are real backends;
// every other database type fails at Connect with "not available in this build".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarlen {

class TDBConnection {
 public:
  virtual ~TDBConnection() = default;

  // "SQL Server" for "Azure SQL", the type name itself otherwise.
  std::string ProviderName;
  std::string Server;
  int Port = 0;
  std::string Database;  // SQLite: the database file
  std::string UserName;
  std::string Password;  // held in memory only; never logged, shown or written

  // Raise Exception with the backend's message when the connection cannot be made.
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  void Reconnect() {
    Disconnect();
    Connect();
  }
  virtual std::string ServerVersion() = 0;
  // Runs every statement of the script in order; the first failing one raises its message.
  virtual void ExecuteScript(std::string_view sql) = 0;
  // The first field of the first row of a query, as text; nothing when no row comes back.
  virtual std::optional<std::string> QueryFirstField(std::string_view sql) = 0;
};

std::unique_ptr<TDBConnection> NewDBConnection(const std::string& dbType);

}  // namespace quarlen
