// Database type name -> date-format parser.
#include "writers/UDBConvertObjectFactory.h"

#include "writers/UDBConnection.h"
#include "writers/UDBDateFormatParsers.h"

namespace quarlen {

// The comparison is exact and case-sensitive. "Azure SQL", "ODBC", unknown names and the empty
// name all reach the base parser on the last line.
std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& dbType) {
  if (dbType == "Access") return TDateFormatParser::Create<TAccessDateFormatParser>();
  if (dbType == "DB2") return TDateFormatParser::Create<TDB2DateFormatParser>();
  if (dbType == "DBF") return TDateFormatParser::Create<TDBFDateFormatParser>();
  if (dbType == "SQL Server") return TDateFormatParser::Create<TMsSqlDateFormatParser>();
  if (dbType == "MySQL") return TDateFormatParser::Create<TMysqlDateFormatParser>();
  if (dbType == "Oracle") return TDateFormatParser::Create<TOracleDateFormatParser>();
  if (dbType == "PostgreSQL") return TDateFormatParser::Create<TPostgresDateFormatParser>();
  if (dbType == "SQLite") return TDateFormatParser::Create<TSqliteDateFormatParser>();
  if (dbType == "Redshift") return TDateFormatParser::Create<TRedshiftDateFormatParser>();
  return TDateFormatParser::Create<TDateFormatParser>();
}

void TDBConvertObjectFactory::ReopenDbfConnection(TDBConnection& connection) {
  // The check uses the connection's provider name, not the parser's type name. The reopen is the
  // same Disconnect and Connect pair as Reconnect, and an exception from Connect propagates to the
  // caller.
  if (connection.ProviderName != "DBF") return;
  connection.Disconnect();
  connection.Connect();
}

}  // namespace quarlen
