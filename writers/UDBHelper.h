// SQL dialects of the target databases: how each quotes names and strings, writes an upsert,
// a parameter expression and a string-to-date call, and the texts the database framework asks
// of a live database. Dialect objects hold no state.
//
// Names and values taken from data never break out of their identifier or literal: every
// dialect quotes with its own escape rule (a name already in the dialect's quoted form, such
// as [dbo].[t], is kept), and string literals carry line breaks in a form that survives the
// vendor's command-line client.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/UStringList.h"
#include "engine/UTableStruct.h"

namespace quarlen {

// A column of a table definition, for the definition and alter texts.
struct TColumnDefinition {
  // Empty by default; GetDefaultClause receives the whole column, so each dialect's override sees
  // this value together with NotNull and DataType.
  std::string Name;
  std::string DataType;
  bool NotNull = false;
  bool AutoIncrementAllowed = false;
  bool AutoIncrement = false;
  std::string DefaultValue;
};

// Base dialect and the fallback for every virtual a dialect leaves alone: names unquoted, no
// upsert, and each flag and type name as given here. It cannot be instantiated, because
// UsesStringToDate is pure, so each concrete dialect must state whether it converts strings to
// dates. No member holds data.
class TDBHelper {
 public:
  // Virtual so that a dialect held through a TDBHelper pointer, such as
  // std::unique_ptr<TDBHelper>, also destroys its derived part.
  virtual ~TDBHelper() = default;
  // The class name without namespace ("TMysqlDBHelper").
  virtual std::string ClassName() const { return "TDBHelper"; }

  // The base returns the name unchanged, with no quoting at all; every dialect declared below
  // overrides it with QuoteWith and its own pair of characters.
  virtual std::string QuoteName(std::string_view name) const { return std::string(name); }
  // Overridden by TDBFDBHelper and TSqliteDBHelper; the other dialects keep the base version.
  virtual std::string QuoteTableName(std::string_view schema, std::string_view table) const;
  // The text between the quotes of a string literal: every "'" doubled.
  std::string EscapeString(std::string_view text) const;
  // Virtual, unlike EscapeString: TMysqlDBHelper overrides it, and every other dialect declared
  // here keeps the base rule.
  virtual void AppendEscaped(std::string& out, std::string_view text) const;
  // A whole string literal of the text; `national` asks for an N'' literal. Line breaks are
  // kept in a form the database's client reads back as the same characters, however many
  // the text holds.
  std::string QuoteString(std::string_view text, bool national = false) const;
  // The same literal appended to `out` (the record path: no allocation of its own).
  virtual void AppendString(std::string& out, std::string_view text, bool national = false) const;
  // True by default; TDBFDBHelper and TPostgresDBHelper return false, and TRedshiftDBHelper
  // inherits that false.
  virtual bool DialectFlag1() const { return true; }
  // 1000 by default; TMsSqlDBHelper returns 100 and TMysqlDBHelper 50.
  virtual int DialectCount() const { return 1000; }
  // Raises Exception for a dialect without upsert (a session asking for one is refused first).
  virtual std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                                   const TStringList& columns, const TStringList& values) const;
  // Pairs with GetUpsertSql. It is false here and for Access, DBF and ODBC, which keep the raising
  // base GetUpsertSql. DB2, SQL Server, MySQL, Oracle, PostgreSQL (and so Redshift) and SQLite
  // return true and override GetUpsertSql.
  virtual bool HasUpsert() const { return false; }
  // Among the dialects declared here, only TMsSqlDBHelper overrides this and GetBlobParamExpr; all
  // others share the base expressions.
  virtual std::string GetParamExpr(std::string_view param, std::string_view type) const;
  virtual std::string GetBlobParamExpr(std::string_view param, std::string_view type) const;
  // Empty unless overridden; TOracleDBHelper is the dialect here that returns a keyword,
  // "sysdate".
  virtual std::string GetCurrentDateKeyword() const { return ""; }
  // Pure, so every concrete dialect must answer it. True for DB2, MySQL, Oracle and PostgreSQL
  // (with Redshift), each of which also names its function in GetStringToDateFunction. False for
  // Access, DBF, SQL Server, ODBC and SQLite.
  virtual bool UsesStringToDate() const = 0;
  // The type matters only to Oracle's override; DB2, MySQL and PostgreSQL ignore it and each
  // return one fixed function name.
  virtual std::string GetStringToDateFunction(TFieldType type) const;
  // Empty by default, so Access, DBF, ODBC and SQLite give no query. DB2, SQL Server, MySQL,
  // Oracle and PostgreSQL return a select of the server's current time.
  virtual std::string GetServerTimeSql() const { return ""; }
  // The base ignores count and returns the query as it came. DBF and ODBC have no override, so for
  // them the text is unchanged whatever count is.
  virtual std::string LimitRows(std::string_view query, int count) const { (void)count; return std::string(query); }
  // Among the dialects declared here, only TOracleDBHelper overrides this and
  // GetTrimmedFormatExpr.
  virtual std::string GetFormatExpr(std::string_view column, std::string_view format) const;
  virtual std::string GetTrimmedFormatExpr(std::string_view column, std::string_view format) const;
  // These are type names for definition texts; "BLOB" and "CLOB" serve any dialect that does not
  // override them.
  virtual std::string GetBinaryTypeName() const { return "BLOB"; }
  virtual std::string GetLongTextTypeName() const { return "CLOB"; }
  // This follows GetLongTextTypeName through a virtual call, so a dialect that changes only the
  // long text name changes this too. TMsSqlDBHelper overrides both: it gives a single
  // NVARCHAR(MAX) here, against its list of alternatives in GetLongTextTypeName.
  virtual std::string GetLongStringTypeName() const { return GetLongTextTypeName(); }
  // Empty by default, which DBF, ODBC, Oracle and PostgreSQL keep. SQLite's text carries PRIMARY
  // KEY itself.
  virtual std::string GetAutoIncrementClause() const { return ""; }
  // Access and DBF are the dialects here that keep the base clause; the others override it.
  virtual std::string GetDefaultClause(const TColumnDefinition& column) const;
  // True here; TDBFDBHelper and TODBCDBHelper return false.
  virtual bool DialectFlag2() const { return true; }
  // True here; TAccessDBHelper and TDBFDBHelper return false.
  virtual bool DialectFlag3() const { return true; }
  // Overridden by DB2, SQL Server and Oracle.
  virtual std::string GetRenameTableSql(std::string_view oldName, std::string_view newName) const;
  // Among the dialects here, TAccessDBHelper alone overrides this.
  virtual std::string GetColumnDefinition(const TColumnDefinition& column) const;
  // False here; TMysqlDBHelper returns true.
  virtual bool DialectFlag4() const { return false; }
  // True here; TSqliteDBHelper returns false.
  virtual bool DialectFlag5() const { return true; }
  // True here; TAccessDBHelper returns false.
  virtual bool DialectFlag6() const { return true; }
  // Among the dialects here, TMsSqlDBHelper alone overrides this.
  virtual std::string GetRenameColumnSql(std::string_view table, std::string_view oldName,
                                         std::string_view newName) const;
  // True here; TSqliteDBHelper returns false.
  virtual bool DialectFlag7() const { return true; }
  // Receives both the old and the new definition of the column. It is overridden by DB2, SQL
  // Server, MySQL, Oracle and PostgreSQL, and Redshift inherits PostgreSQL's version.
  virtual std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                        const TColumnDefinition& newColumn) const;
  // True here; TMsSqlDBHelper returns false.
  virtual bool DialectFlag8() const { return true; }
  // True here; TAccessDBHelper returns false.
  virtual bool DialectFlag9() const { return true; }
  // True here; TAccessDBHelper and TMsSqlDBHelper return false.
  virtual bool DialectFlag10() const { return true; }
  // Takes the table as well as the index; Access, SQL Server and MySQL override it.
  virtual std::string GetDropIndexSql(std::string_view table, std::string_view index) const;
  // False, and no dialect declared here overrides it.
  virtual bool DialectFlag11() const { return false; }
  // Returns empty text for any input; no dialect declared here overrides it.
  virtual std::string DialectText(std::string_view text) const { (void)text; return ""; }
  // False, and no dialect declared here overrides it.
  virtual bool DialectFlag12() const { return false; }
  // `serverVersion` stands for what the connection reports (DB2 asks whether it is version 6).
  virtual bool CanWrapQuery(std::string_view serverVersion, std::string_view query) const;
  // False here, like DialectFlag14 and DialectFlag15; TOracleDBHelper returns true for all three.
  virtual bool DialectFlag13() const { return false; }
  virtual bool DialectFlag14() const { return false; }
  virtual bool DialectFlag15() const { return false; }
  // Entries column=type, rewritten in place. `dbfFormat` is the DBF connection's format option.
  virtual void AdjustColumnType(TStringList& columnTypes, std::string_view dbfFormat = "dfVisualFoxPro") const;

 protected:
  // Quoting with an opening and a closing character, the closing one doubled inside; a name
  // that already is a dot-separated list of such quoted parts is kept.
  static std::string QuoteWith(std::string_view name, char open, char close);
};

// Bracket quoting, no upsert and no string-to-date call, with its own column definition, row limit
// and index drop. It has no server time query.
class TAccessDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TAccessDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '[', ']'); }
  bool UsesStringToDate() const override { return false; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetBinaryTypeName() const override { return "OLE Object"; }
  std::string GetLongTextTypeName() const override { return "Memo"; }
  std::string GetAutoIncrementClause() const override { return "AUTOINCREMENT"; }
  bool DialectFlag3() const override { return false; }
  std::string GetColumnDefinition(const TColumnDefinition& column) const override;
  bool DialectFlag6() const override { return false; }
  bool DialectFlag9() const override { return false; }
  bool DialectFlag10() const override { return false; }
  std::string GetDropIndexSql(std::string_view table, std::string_view index) const override;
};

// Double-quote quoting, an upsert, TIMESTAMP_FORMAT for dates and an identity clause for
// auto-increment. CanWrapQuery is where the server version counts.
class TDB2DBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TDB2DBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '"', '"'); }
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  bool UsesStringToDate() const override { return true; }
  std::string GetStringToDateFunction(TFieldType) const override { return "TIMESTAMP_FORMAT"; }
  std::string GetServerTimeSql() const override { return "select current time from (values 1) as test"; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetAutoIncrementClause() const override {
    return "generated by default as identity (start with 1 increment by 1)";
  }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  std::string GetRenameTableSql(std::string_view oldName, std::string_view newName) const override;
  std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                const TColumnDefinition& newColumn) const override;
  bool CanWrapQuery(std::string_view serverVersion, std::string_view query) const override;
};

// Bracket quoting with its own table-name form. It has no upsert, no server time query and no row
// limit of its own.
class TDBFDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TDBFDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '[', ']'); }
  std::string QuoteTableName(std::string_view schema, std::string_view table) const override;
  bool DialectFlag1() const override { return false; }
  bool UsesStringToDate() const override { return false; }
  std::string GetBinaryTypeName() const override { return "General"; }
  std::string GetLongTextTypeName() const override { return "Memo"; }
  bool DialectFlag2() const override { return false; }
  bool DialectFlag3() const override { return false; }
  bool CanWrapQuery(std::string_view serverVersion, std::string_view query) const override;
  // No default for dbfFormat here. Default arguments follow the static type, so a call through a
  // TDBFDBHelper reference must pass it, while a call through TDBHelper gets "dfVisualFoxPro".
  void AdjustColumnType(TStringList& columnTypes, std::string_view dbfFormat) const override;
};

// Bracket quoting with its own literal form. Among the dialects here, it alone overrides the
// parameter expressions and the rename-column text.
class TMsSqlDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TMsSqlDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '[', ']'); }
  // No default for national here: a call through a TMsSqlDBHelper reference must pass it, while a
  // call through TDBHelper gets false. The same holds for the other AppendString overrides.
  void AppendString(std::string& out, std::string_view text, bool national) const override;
  int DialectCount() const override { return 100; }
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  std::string GetParamExpr(std::string_view param, std::string_view type) const override;
  std::string GetBlobParamExpr(std::string_view param, std::string_view type) const override;
  bool UsesStringToDate() const override { return false; }
  std::string GetServerTimeSql() const override { return "select getdate()"; }
  std::string LimitRows(std::string_view query, int count) const override;
  // Two alternatives in one text, as is GetLongTextTypeName below.
  std::string GetBinaryTypeName() const override { return "IMAGE, VARBINARY(MAX)"; }
  std::string GetLongTextTypeName() const override { return "[N]TEXT, [N]VARCHAR(MAX)"; }
  std::string GetLongStringTypeName() const override { return "NVARCHAR(MAX)"; }
  std::string GetAutoIncrementClause() const override { return "IDENTITY"; }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  std::string GetRenameTableSql(std::string_view oldName, std::string_view newName) const override;
  std::string GetRenameColumnSql(std::string_view table, std::string_view oldName,
                                 std::string_view newName) const override;
  std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                const TColumnDefinition& newColumn) const override;
  bool DialectFlag8() const override { return false; }
  bool DialectFlag10() const override { return false; }
  std::string GetDropIndexSql(std::string_view table, std::string_view index) const override;
};

// Backtick quoting, its own escape rule through AppendEscaped, str_to_date for dates and an
// upsert.
class TMysqlDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TMysqlDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '`', '`'); }
  void AppendEscaped(std::string& out, std::string_view text) const override;
  int DialectCount() const override { return 50; }
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  bool UsesStringToDate() const override { return true; }
  std::string GetStringToDateFunction(TFieldType) const override { return "str_to_date"; }
  std::string GetServerTimeSql() const override { return "select now()"; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetLongTextTypeName() const override { return "TEXT"; }
  std::string GetAutoIncrementClause() const override { return "AUTO_INCREMENT"; }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  bool DialectFlag4() const override { return true; }
  std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                const TColumnDefinition& newColumn) const override;
  std::string GetDropIndexSql(std::string_view table, std::string_view index) const override;
  bool CanWrapQuery(std::string_view serverVersion, std::string_view query) const override;
  // Like TDBFDBHelper's override, this declares no default for dbfFormat, so a call through this
  // type must pass it.
  void AdjustColumnType(TStringList& columnTypes, std::string_view dbfFormat) const override;
};

// The names that reach the program only through session files and give no dialect of their
// own: ANSI quoting, no upsert, no string-to-date function.
class TODBCDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TODBCDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '"', '"'); }
  bool UsesStringToDate() const override { return false; }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  bool DialectFlag2() const override { return false; }
};

// Double-quote quoting with its own literal form, sysdate as the current-date keyword, a
// type-dependent string-to-date function, format expressions, and DialectFlag13 to DialectFlag15
// set.
class TOracleDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TOracleDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '"', '"'); }
  void AppendString(std::string& out, std::string_view text, bool national) const override;
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  std::string GetCurrentDateKeyword() const override { return "sysdate"; }
  bool UsesStringToDate() const override { return true; }
  // The one dialect here whose function name depends on the field type.
  std::string GetStringToDateFunction(TFieldType type) const override;
  std::string GetServerTimeSql() const override { return "select sysdate from dual"; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetFormatExpr(std::string_view column, std::string_view format) const override;
  std::string GetTrimmedFormatExpr(std::string_view column, std::string_view format) const override;
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  std::string GetRenameTableSql(std::string_view oldName, std::string_view newName) const override;
  std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                const TColumnDefinition& newColumn) const override;
  bool CanWrapQuery(std::string_view serverVersion, std::string_view query) const override;
  bool DialectFlag13() const override { return true; }
  bool DialectFlag14() const override { return true; }
  bool DialectFlag15() const override { return true; }
};

// Double-quote quoting, its own literal form, to_timestamp for dates, BYTEA and TEXT types, and
// DialectFlag1 false.
class TPostgresDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TPostgresDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '"', '"'); }
  void AppendString(std::string& out, std::string_view text, bool national) const override;
  bool DialectFlag1() const override { return false; }
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  bool UsesStringToDate() const override { return true; }
  std::string GetStringToDateFunction(TFieldType) const override { return "to_timestamp"; }
  std::string GetServerTimeSql() const override { return "select now()"; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetBinaryTypeName() const override { return "BYTEA"; }
  std::string GetLongTextTypeName() const override { return "TEXT"; }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  std::string GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                const TColumnDefinition& newColumn) const override;
};

// Everything except the literal form comes from TPostgresDBHelper, including the upsert,
// to_timestamp and DialectFlag1 false.
class TRedshiftDBHelper : public TPostgresDBHelper {
 public:
  std::string ClassName() const override { return "TRedshiftDBHelper"; }
  // Redshift reads backslashes in every literal as escapes: they are doubled, line breaks kept.
  void AppendString(std::string& out, std::string_view text, bool national) const override;
};

// Double-quote quoting with its own table-name form, an upsert, no string-to-date function and no
// server time query.
class TSqliteDBHelper : public TDBHelper {
 public:
  std::string ClassName() const override { return "TSqliteDBHelper"; }
  std::string QuoteName(std::string_view name) const override { return QuoteWith(name, '"', '"'); }
  std::string QuoteTableName(std::string_view schema, std::string_view table) const override;
  void AppendString(std::string& out, std::string_view text, bool national) const override;
  std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                           const TStringList& columns, const TStringList& values) const override;
  bool HasUpsert() const override { return true; }
  bool UsesStringToDate() const override { return false; }
  std::string LimitRows(std::string_view query, int count) const override;
  std::string GetAutoIncrementClause() const override { return "PRIMARY KEY AUTOINCREMENT"; }
  std::string GetDefaultClause(const TColumnDefinition& column) const override;
  bool DialectFlag5() const override { return false; }
  bool DialectFlag7() const override { return false; }
};


}  // namespace quarlen
