// The source table described to the writers: column names, a field type and a detected date
// format per column, the numeric columns and, for SQL targets, database type, schema, table,
// write mode and update key. Also the field types and the groups writers test them against.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"

namespace quarlen {

class TDateFormatParser;

// The data-access layer's field types (only those the program distinguishes).
enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftLargeint,
  ftOraBlob,
  ftOraClob,
  ftTimeStamp,
  ftFMTBcd,
  ftWideMemo,
};

// Column name -> field type; names compared exactly.
using TFieldTypeDict = std::map<std::string, TFieldType, std::less<>>;

// Sample rows: one list of values per source record, in source column order.
using TSampleRows = std::vector<TStringList>;

// Field-type groups the writers ask.
bool IsNumericFieldType(TFieldType type);   // Smallint Integer Word Float Currency BCD AutoInc Largeint
bool IsBinaryFieldType(TFieldType type);    // VarBytes Blob Graphic OraBlob
bool IsMemoFieldType(TFieldType type);      // Memo FmtMemo OraClob WideMemo
bool IsBlobFieldType(TFieldType type);      // binary or memo
bool IsDateTimeFieldType(TFieldType type);  // Date Time DateTime TimeStamp

// Database type names (exact comparison; any other text comes back unchanged).
std::string GetDBTypeDisplayName(std::string_view dbType);   // "MsSql" -> "SQL Server" ...
std::string GetDBTypeFromShortName(std::string_view shortName);  // "My" -> "Mysql" ...

class TTableStruct {
 public:
  TTableStruct();
  ~TTableStruct();
  TTableStruct(const TTableStruct&) = delete;
  TTableStruct& operator=(const TTableStruct&) = delete;

  // Schema, Table and UpdateKey empty, Mode "Replace"; every list but ColumnCollations emptied.
  void Clear();
  // A new date-format parser for the database type (the base parser for ""); same name: nothing.
  void SetDBType(const std::string& name);
  const std::string& GetDBType() const { return FDBType; }
  TDateFormatParser& GetDateFormatParser() { return *FDateFormatParser; }
  void SetColumnNames(const TStringList& list) { ColumnNames.Assign(list); }

  // Fills DateFormats and NumericColumns from the sample; no rows: nothing changes.
  void ReadSourceSampleForFormats(const TSampleRows& sampleRows);
  // Fills FieldTypes from the sample; no rows: ftString for every column. More column names
  // than values in the first row raises "Column Count should not > " ...
  void ReadSourceSampleForFieldTypes(const TSampleRows& sampleRows);

  // Makes the date-format parser of a database type. The SQL dialects install theirs; by
  // default every type gets the base parser.
  static std::function<std::unique_ptr<TDateFormatParser>(const std::string& dbType)>
      CreateDateFormatParser;

  TStringList DateFormats;       // name=format, in the notation of the database type
  TStringList NullIfTexts;       // name=text standing for null
  TStringList NumericColumns;    // names of numeric, non-date columns
  TStringList ParamTypeNames;    // name=database type of a parameter expression
  TFieldTypeDict FieldTypes;
  TStringList ColumnCollations;  // name=collation; Clear keeps it
  TStringList ColumnNames;       // in source column order
  std::string Schema, Table, Mode, UpdateKey;

 private:
  // The normalized date format of column `index`, or "" when it is no date column.
  std::string DetectDateFormat(const TSampleRows& sampleRows, int index);

  std::string FDBType;
  std::unique_ptr<TDateFormatParser> FDateFormatParser;
};

}  // namespace quarlen
