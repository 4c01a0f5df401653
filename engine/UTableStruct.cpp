// Table structure of a source as the writers see it, and the field-type groups.
#include "engine/UTableStruct.h"

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UDateFormatParser.h"
#include "text/USampleValue.h"

namespace quarlen {

bool IsNumericFieldType(TFieldType type) {
  // ftBoolean and ftFMTBcd fall to the default and count as non-numeric here.
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat:
    case ftCurrency: case ftBCD: case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

bool IsBinaryFieldType(TFieldType type) {
  return type == ftVarBytes || type == ftBlob || type == ftGraphic || type == ftOraBlob;
}

bool IsMemoFieldType(TFieldType type) {
  return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

bool IsBlobFieldType(TFieldType type) { return IsBinaryFieldType(type) || IsMemoFieldType(type); }

bool IsDateTimeFieldType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// Exact, case-sensitive comparison: "mssql" comes back as "mssql".
std::string GetDBTypeDisplayName(std::string_view dbType) {
  if (dbType == "MsSql") return "SQL Server";
  if (dbType == "Mysql") return "MySQL";
  if (dbType == "Postgres") return "PostgreSQL";
  if (dbType == "Sqlite") return "SQLite";
  if (dbType == "Dbf") return "DBF";
  return std::string(dbType);
}

std::string GetDBTypeFromShortName(std::string_view shortName) {
  if (shortName == "My") return "Mysql";
  if (shortName == "Ora") return "Oracle";
  if (shortName == "PG") return "Postgres";
  if (shortName == "Sql") return "MsSql";
  if (shortName == "Mdb") return "Access";
  return std::string(shortName);
}

// The default factory ignores the type name and always gives the base parser; the dialects replace
// this static function.
std::function<std::unique_ptr<TDateFormatParser>(const std::string&)>
    TTableStruct::CreateDateFormatParser = [](const std::string&) {
      return TDateFormatParser::Create<TDateFormatParser>();
    };

// Mode starts empty here; only Clear sets it to "Replace". The base parser is made directly, as
// SetDBType("") would pick.
TTableStruct::TTableStruct() : Mode(), FDateFormatParser(TDateFormatParser::Create<TDateFormatParser>()) {}

TTableStruct::~TTableStruct() = default;

void TTableStruct::Clear() {
  Schema.clear();
  Table.clear();
  UpdateKey.clear();
  Mode = "Replace";
  DateFormats.Clear();
  NullIfTexts.Clear();
  NumericColumns.Clear();
  ParamTypeNames.Clear();
  FieldTypes.clear();
  ColumnNames.Clear();
}

void TTableStruct::SetDBType(const std::string& name) {
  // The early return keeps the current parser, so a factory installed after the type was set takes
  // effect only when the name changes.
  if (name == FDBType) return;
  FDBType = name;
  // An empty name gets the base parser without calling the factory.
  FDateFormatParser = name.empty() ? TDateFormatParser::Create<TDateFormatParser>() : CreateDateFormatParser(name);
}

std::string TTableStruct::DetectDateFormat(const TSampleRows& sampleRows, int index) {
  std::string format = FDateFormatParser->DetectColumnFormat(sampleRows, index);
  std::string upper = UpperCase(format);
  // An empty answer means a value failed the detector's year or month test: no date column.
  if (format.empty() || upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos ||
      format == "yyyymm" || format == "yymmdd") {
    // "CANNOT DETECT" and any answer containing "EXCEL" are matched case-insensitively, but
    // "yyyymm" and "yymmdd" only in that exact lower case.
    return std::string();
  }
  return FDateFormatParser->NormalizeFormat(format);
}

void TTableStruct::ReadSourceSampleForFormats(const TSampleRows& sampleRows) {
  // Returns before clearing, so with no rows the previous DateFormats and NumericColumns stay.
  if (sampleRows.empty()) return;
  DateFormats.Clear();
  NumericColumns.Clear();
  // Only the first row's value count bounds the columns; later rows are not measured here.
  int valueCount = sampleRows.front().Count();
  for (const std::string& name : ColumnNames) {
    // Duplicate names share the first one's column.
    int column = ColumnNames.IndexOf(name);
    // Columns past the first row's values are skipped silently here, while
    // ReadSourceSampleForFieldTypes raises for them.
    if (column > valueCount - 1) continue;
    std::string format = DetectDateFormat(sampleRows, column);
    // A column with a date format is never also listed as numeric.
    if (!format.empty()) {
      DateFormats.Add(name + "=" + format);
    } else if (IsNumericColumn(sampleRows, column)) {
      NumericColumns.Add(name);
    }
  }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& sampleRows) {
  FieldTypes.clear();
  // Every name gets ftString first, so with no rows each column still has an entry.
  for (const std::string& name : ColumnNames) FieldTypes.emplace(name, ftString);
  if (sampleRows.empty()) return;
  int valueCount = sampleRows.front().Count();
  // j is the position, not IndexOf: a duplicate name's later column overwrites the type of the
  // earlier one.
  for (int j = 0; j < ColumnNames.Count(); ++j) {
    const std::string& name = ColumnNames[j];
    // Example: 3 names and 2 values in the first row: j = 2 > 1 raises, after the types of columns
    // 0 and 1 are already set.
    if (j > valueCount - 1) {
      std::string n = IntToStr(valueCount);
      throw Exception("Column Count should not > " + n +
                      "\r\n TTableStruct.ReadSourceSampleForFieldTypes, FieldName: " + name +
                      " FieldIndex: " + IntToStr(j) + " > " + " Source Column Count: " + n + " - 1");
    }
    TFieldType type = ftString;
    // The first test that passes decides: long values before a date format, a date before integer,
    // integer before large integer before float.
    if (HasLongValue(sampleRows, j)) {
      type = ftMemo;
    } else if (std::string format = DetectDateFormat(sampleRows, j); !format.empty()) {
      // A format with fractional seconds ("ff") gives a timestamp, any other date format a
      // date-time.
      type = format.find("ff") != std::string::npos ? ftTimeStamp : ftDateTime;
    } else if (IsIntegerColumn(sampleRows, j)) {
      type = ftInteger;
    } else if (IsLargeIntColumn(sampleRows, j)) {
      type = ftLargeint;
    } else if (IsFloatColumn(sampleRows, j)) {
      type = ftFloat;
    }
    FieldTypes[name] = type;
  }
}

}  // namespace quarlen
