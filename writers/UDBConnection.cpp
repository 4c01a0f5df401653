// SQLite and PostgreSQL connections, and the stand-in for the other database types.
#include "writers/UDBConnection.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include "app/UExceptions.h"

namespace quarlen {

namespace {

// Every query method calls this first, so using a closed connection fails with the provider's name
// in the message rather than with a null handle.
void CheckConnected(const TDBConnection& connection) {
  if (!connection.Connected()) throw Exception("The " + connection.ProviderName + " connection is not open.");
}

class TSqliteConnection : public TDBConnection {
 public:
  // Closing here means a connection that goes out of scope while open releases its database
  // handle.
  ~TSqliteConnection() override { Disconnect(); }
  void Connect() override {
    // Connect returns at once when a handle is already open, so calling it twice keeps the first
    // connection.
    if (FDb) return;
    if (Database.empty()) throw Exception("No SQLite database file is set.");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(Database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // sqlite3_open_v2 can hand back a handle even when it fails, and that handle carries the
      // detailed message; without one, only the result code can be turned into text. The handle
      // must be closed either way.
      std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
      throw Exception(message);
    }
    FDb = db;
  }
  void Disconnect() override {
    if (FDb) sqlite3_close(FDb);
    FDb = nullptr;
  }
  bool Connected() const override { return FDb != nullptr; }
  // The SQLite library version is reported, so this works without an open connection.
  std::string ServerVersion() override { return sqlite3_libversion(); }
  void ExecuteScript(std::string_view sql) override {
    CheckConnected(*this);
    char* error = nullptr;
    // The view is copied into a std::string because sqlite3_exec needs a NUL-terminated text.
    // sqlite3_exec runs the statements in order and stops at the first error.
    std::string text(sql);
    if (sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(FDb);
      sqlite3_free(error);
      throw Exception(message);
    }
  }
  std::optional<std::string> QueryFirstField(std::string_view sql) override {
    CheckConnected(*this);
    sqlite3_stmt* statement = nullptr;
    // The explicit length lets the view be compiled without a copy. Only the first statement is
    // compiled, because the tail pointer is ignored.
    if (sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
      throw Exception(sqlite3_errmsg(FDb));
    std::optional<std::string> result;
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      // A NULL first field gives an empty string, not nothing; nothing comes back only when the
      // query returns no row. The byte count keeps any embedded NUL.
      result = text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, 0)))
                    : std::string();
    } else if (rc != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(FDb);
      // The statement is finalized before the throw so an error step does not leak it.
      sqlite3_finalize(statement);
      throw Exception(message);
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* FDb = nullptr;
};

class TPostgresConnection : public TDBConnection {
 public:
  ~TPostgresConnection() override { Disconnect(); }
  void Connect() override {
    if (FConn) return;
    // A port of zero or below is passed as an empty value, which libpq treats as its default port.
    std::string port = Port > 0 ? std::to_string(Port) : std::string();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char* values[] = {Server.c_str(), port.c_str(), Database.c_str(), UserName.c_str(), Password.c_str(), "15",
                            nullptr};
    // The key and value arrays are paired by position and end with nullptr. connect_timeout is 15
    // seconds. With 0 as the last argument, dbname is taken literally rather than parsed as a
    // connection string.
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
      // A null PGconn only comes from running out of memory. PQfinish is still called, so a failed
      // connection object is freed.
      std::string message = conn ? PQerrorMessage(conn) : "out of memory";
      PQfinish(conn);
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      throw Exception(message);
    }
    FConn = conn;
  }
  void Disconnect() override {
    if (FConn) PQfinish(FConn);
    FConn = nullptr;
  }
  // The live status is also checked, so a connection the server has dropped reads as not
  // connected.
  bool Connected() const override { return FConn != nullptr && PQstatus(FConn) == CONNECTION_OK; }
  std::string ServerVersion() override {
    CheckConnected(*this);
    // The server reports server_version at connect time, so no query is sent; a missing value
    // gives an empty string.
    const char* version = PQparameterStatus(FConn, "server_version");
    return version ? version : "";
  }
  void ExecuteScript(std::string_view sql) override {
    CheckConnected(*this);
    std::string text(sql);
    // PQexec runs every statement of the string and reports the last result, or the first error.
    // The message is copied before PQclear frees the result.
    PGresult* result = PQexec(FConn, text.c_str());
    ExecStatusType status = PQresultStatus(result);
    std::string message = PQresultErrorMessage(result);
    PQclear(result);
    // PGRES_EMPTY_QUERY is accepted, so an empty or comment-only script passes.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) throw Exception(Trimmed(message));
  }
  std::optional<std::string> QueryFirstField(std::string_view sql) override {
    CheckConnected(*this);
    std::string text(sql);
    PGresult* result = PQexec(FConn, text.c_str());
    // Only PGRES_TUPLES_OK is accepted, so a statement that returns no row set at all raises.
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      std::string message = PQresultErrorMessage(result);
      PQclear(result);
      throw Exception(Trimmed(message));
    }
    std::optional<std::string> value;
    // A SQL NULL gives an empty string here, and zero rows or zero columns give nothing.
    if (PQntuples(result) > 0 && PQnfields(result) > 0)
      value = std::string(PQgetvalue(result, 0, 0), static_cast<size_t>(PQgetlength(result, 0, 0)));
    PQclear(result);
    return value;
  }

 private:
  static std::string Trimmed(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
  }
  PGconn* FConn = nullptr;
};

// Oracle, SQL Server, MySQL, DB2, Access, DBF, ODBC, Redshift: no client library here.
class TUnavailableConnection : public TDBConnection {
 public:
  void Connect() override {
    // Every operation of this class goes through here, so each one raises the same message.
    throw Exception("Connections to " + ProviderName + " databases are not available in this build.");
  }
  void Disconnect() override {}
  bool Connected() const override { return false; }
  std::string ServerVersion() override { Connect(); return ""; }
  void ExecuteScript(std::string_view) override { Connect(); }
  std::optional<std::string> QueryFirstField(std::string_view) override {
    Connect();
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<TDBConnection> NewDBConnection(const std::string& dbType) {
  std::unique_ptr<TDBConnection> connection;
  // The names are matched exactly and are case-sensitive. Any other text, including the empty one,
  // gets the class that always raises.
  if (dbType == "SQLite") connection = std::make_unique<TSqliteConnection>();
  else if (dbType == "PostgreSQL") connection = std::make_unique<TPostgresConnection>();
  else connection = std::make_unique<TUnavailableConnection>();
  // Only "Azure SQL" is renamed. For example, "Azure SQL" gives the provider name "SQL Server",
  // and "Oracle" stays "Oracle".
  connection->ProviderName = dbType == "Azure SQL" ? "SQL Server" : dbType;
  return connection;
}

}  // namespace quarlen
