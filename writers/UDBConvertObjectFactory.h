// What a database type name selects for conversions: the date-format parser of that database.
#pragma once

#include <memory>
#include <string>

namespace quarlen {

class TDateFormatParser;
class TDBConnection;

class TDBConvertObjectFactory {
 public:
  // The parser of the database type ("Oracle", "SQL Server", ...); the base parser for
  // "Azure SQL", "ODBC", any other name and the empty name. Set up and ready to use.
  static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& dbType);
  // A DBF connection is closed and opened again (after each script); others are left alone.
  static void ReopenDbfConnection(TDBConnection& connection);
};

}  // namespace quarlen
