// Database type names to dialects, connections, log-ons and executors.
#include "writers/UDBObjectFactory.h"

namespace quarlen {

TDBObjectFactory::TDBObjectFactory(const std::string& dbType)
    : FDBType(dbType), FLogon(std::make_unique<TDBLogon>(dbType)), FSqlExecutor(std::make_unique<TUniSqlExecutor>()) {
  FSqlExecutor->SetConnection(&FLogon->GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  FSqlExecutor.reset();
  FLogon.reset();
}

std::unique_ptr<TDBConnection> TDBObjectFactory::CreateConnection(const std::string& dbType) {
  return NewDBConnection(dbType);
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& dbType) {
  if (dbType == "Access") return std::make_unique<TAccessDBHelper>();
  if (dbType == "DB2") return std::make_unique<TDB2DBHelper>();
  if (dbType == "DBF") return std::make_unique<TDBFDBHelper>();
  if (dbType == "SQL Server" || dbType == "Azure SQL") return std::make_unique<TMsSqlDBHelper>();
  if (dbType == "MySQL") return std::make_unique<TMysqlDBHelper>();
  if (dbType == "ODBC") return std::make_unique<TODBCDBHelper>();
  if (dbType == "Oracle") return std::make_unique<TOracleDBHelper>();
  if (dbType == "PostgreSQL") return std::make_unique<TPostgresDBHelper>();
  if (dbType == "SQLite") return std::make_unique<TSqliteDBHelper>();
  if (dbType == "Redshift") return std::make_unique<TRedshiftDBHelper>();
  return nullptr;
}

}  // namespace quarlen
