// Date handling for SQL targets: one date-format parser per target database. Each names the
// formats in its database's notation, gives the string-to-date text for a column, cleans every
// value before it is written and rewrites by hand the values of formats its database cannot
// read. Made by TDBConvertObjectFactory::CreateDateFormatParser from the database type name.
#pragma once

#include <string>
#include <string_view>

#include "app/URtl.h"
#include "text/UDateFormatParser.h"

namespace quarlen {

// Access; also the base of DBF, which has three own formats less.
class TAccessDateFormatParser : public TDateFormatParser {
 public:
  void InitOwnFormats() override;
  void ConvertOwnFormat() override;
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
};

class TDBFDateFormatParser : public TAccessDateFormatParser {
 public:
  void InitOwnFormats() override;
};

class TMsSqlDateFormatParser : public TDateFormatParser {
 public:
  void InitOwnFormats() override;
  void ConvertOwnFormat() override;
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
};

class TMysqlDateFormatParser : public TDateFormatParser {
 public:
  void InitOwnFormats() override;
  void ConvertOwnFormat() override;
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
  std::string TranslateFormat(std::string_view format, TFieldType fieldType) override;
};

class TOracleDateFormatParser : public TDateFormatParser {
 public:
  void InitOwnFormats() override;
  void ConvertOwnFormat() override;
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
  std::string TranslateFormat(std::string_view format, TFieldType fieldType) override;
};

// PostgreSQL; Redshift speaks the same notation.
class TPostgresDateFormatParser : public TDateFormatParser {
 public:
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
  std::string TranslateFormat(std::string_view format, TFieldType fieldType) override;
};

class TRedshiftDateFormatParser : public TPostgresDateFormatParser {};

class TDB2DateFormatParser : public TDateFormatParser {
 public:
  void CleanValue() override;
  std::string NormalizeFormat(std::string_view format) override;
  std::string TranslateFormat(std::string_view format, TFieldType fieldType) override;
};

// SQLite has no date type: every recognised value is rewritten as an ISO text
// (yyyy-mm-dd hh:mi:ss.f, two-digit parts), which sorts and works with its date functions.
class TSqliteDateFormatParser : public TDateFormatParser {
 public:
  void InitOwnFormats() override;
  void ConvertOwnFormat() override;
  void CleanValue() override;
};

// The platform's date/time formatting (FormatDateTime): y, m, d, h, n, s, z runs, "AM/PM",
// "A/P" and quoted text; letter case of the specifiers ignored; "m" right after an hour is
// minutes. Fixed English names, whatever the process locale.
std::string FormatDateTimeText(std::string_view format, const TLocalTime& time);

}  // namespace quarlen
