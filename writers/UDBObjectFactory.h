// What a database type name gives the database framework: the dialect, a connection, and
// for one side of a conversion the log-on and the script executor.
#pragma once

#include <memory>
#include <string>

#include "writers/UDBConnection.h"
#include "writers/UDBHelper.h"
#include "writers/UDBLogon.h"
#include "writers/UUniSqlExecutor.h"

namespace quarlen {

class TDBObjectFactory {
 public:
  // The log-on of the type and an executor bound to its connection.
  explicit TDBObjectFactory(const std::string& dbType);
  virtual ~TDBObjectFactory();

  virtual std::string GetDBType() const { return FDBType; }
  // No metadata object exists in this program.
  virtual void* GetMetadataObject() const { return nullptr; }
  virtual TDBLogon* GetLogon() { return FLogon.get(); }
  virtual TUniSqlExecutor* GetSqlExecutor() { return FSqlExecutor.get(); }
  TDBConnection& GetConnection() { return FLogon->GetConnection(); }

  // The dialect of a database type name; none for an empty or unknown name.
  static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& dbType);
  // A connection whose provider is "SQL Server" for "Azure SQL" and the type name otherwise.
  static std::unique_ptr<TDBConnection> CreateConnection(const std::string& dbType);

 private:
  std::string FDBType;
  std::unique_ptr<TDBLogon> FLogon;
  std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};

}  // namespace quarlen
