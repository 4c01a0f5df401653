// Runs SQL scripts on a database connection for the database framework. The log names the
// script by its size (and file, when it came from one), never by its text, which may hold
// data or secrets.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

class TDBConnection;

class TSqlExecutor {
 public:
  virtual ~TSqlExecutor() = default;
  virtual bool Execute(std::string_view sql) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
 public:
  void SetConnection(TDBConnection* connection) { Connection = connection; }
  // Where the script came from, for the log ("" for a script built in memory).
  void SetScriptFileName(const std::string& fileName) { ScriptFileName = fileName; }
  // Raises the first failing statement's message; a DBF connection is opened again after.
  bool Execute(std::string_view sql) override;
  bool Succeeded = false;

 private:
  TDBConnection* Connection = nullptr;  // not owned
  std::string ScriptFileName;
};

// The DB2 server's version, for the dialect's question whether queries can be wrapped.
class TDB2RecordCounter {
 public:
  void SetConnection(TDBConnection* connection) { Connection = connection; }
  void ReadVersion();
  bool IsVersion6();
  std::string VersionNumber;

 private:
  TDBConnection* Connection = nullptr;  // not owned
};

// [DBRead] "ReadBuffer" of config.ini (else [Unload] "ReadBuffer"), 50 by default.
class TDBReadSettings {
 public:
  static int ReadBuffer;
  static void Load();
};

}  // namespace quarlen
