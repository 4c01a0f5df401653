// SQL dialects: quoting, literals, upsert texts and the live-database texts of each database.
#include "writers/UDBHelper.h"

#include <algorithm>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"
#include "writers/UDBObjectFactory.h"

namespace quarlen {

namespace {

// Line end placed between the clauses of an upsert text and between the statements of a
// multi-statement alter.
const char* const kCRLF = "\r\n";

// "%s" placeholders filled in order.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  // Only the pattern is scanned, so a '%s' inside an argument is copied as it stands. A '%' not
  // followed by 's', or a '%s' left over once the arguments run out, is also copied as written,
  // and extra arguments are dropped. For example, Fill("DROP INDEX %s ON %s;", {"i", "t"}) gives
  // "DROP INDEX i ON t;".
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out.append(*arg++);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// A lone CR or a lone LF counts as a line break, just as a CR LF pair does.
bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A text with line breaks as literal pieces joined with the database's character calls for CR
// and LF: 'a' || CHR(13) || CHR(10) || 'b'. A raw line break inside a literal is what these
// dialects avoid: sqlcmd takes a line "GO" as the end of a batch, SQL*Plus a blank line as the
// end of a statement, and a script moved between systems may get its line ends converted,
// which would turn a value's CR LF into LF.
//
// Each join is a level of the engine's expression tree, and the engines bound that depth
// (SQLite refuses more than 1000 levels, so a flat chain stops at 499 line breaks; SQL Server
// and Oracle have nesting limits of their own). So the pieces go in groups of at most kGroupPieces,
// each a flat chain as above, and the groups are joined as a balanced tree of parenthesised
// halves: ('a' || CHR(10) || ...) || (...). A value's depth is then at most kGroupPieces plus
// the binary logarithm of its number of groups (under 50 for a value of a million lines), and
// a value of up to kGroupPieces pieces is the flat chain it always was.
//
// `maxCast` (SQL Server) opens a conversion to a large-value type: there the concatenation of
// two strings that are not of such a type is cut at 8000 bytes without a word. When the text
// is long enough for any part of the expression to reach that limit, the first piece of
// every group is converted, so every partial result is of the large type and nothing is cut.
class TCharCallChain {
 public:
  // With 32, a value of 100 pieces makes four groups of 32, 32, 32 and 4 pieces.
  static constexpr size_t kGroupPieces = 32;
  // Text bytes from which a partial result could pass SQL Server's 8000 bytes (or 4000
  // characters of an N'' text): a UTF-8 text never has more characters, nor more bytes in a
  // code page, than it has bytes.
  static constexpr size_t kMaxCastFrom = 4000;

  // The object appends straight into `out` and reads `text` without copying either, so both must
  // outlive it; each caller builds and uses it in a single expression. The cast is kept only for
  // texts over kMaxCastFrom bytes, so a short text, or a caller passing "", never gets one.
  TCharCallChain(std::string& out, std::string_view text, const TDBHelper& dialect, bool national,
                 std::string_view crCall, std::string_view lfCall, std::string_view join, std::string_view maxCast)
      : FOut(out), FText(text), FDialect(dialect), FNational(national), FCr(crCall), FLf(lfCall), FJoin(join),
        FMaxCast(text.size() > kMaxCastFrom ? maxCast : std::string_view()) {}

  // Callers pass only texts that hold a line break, so there is at least one piece and one group.
  // Example: "a\r\nb" has the pieces a, CR, LF and b, which fit in one group and come out as the
  // flat chain 'a' + CHAR(13) + CHAR(10) + 'b'.
  void Append() {
    FPieces = CountPieces(FText);
    const size_t groups = (FPieces + kGroupPieces - 1) / kGroupPieces;
    AppendGroups(0, groups);
  }

 private:
  static bool IsBreak(char c) { return c == '\r' || c == '\n'; }

  // Runs of text between line breaks, and each line break.
  static size_t CountPieces(std::string_view text) {
    size_t count = 0;
    bool inRun = false;
    for (char c : text) {
      if (IsBreak(c)) {
        ++count;
        inRun = false;
      } else if (!inRun) {
        ++count;
        inRun = true;
      }
    }
    return count;
  }

  // Groups [first, last) in the order of the text, so the pieces are read front to back.
  void AppendGroups(size_t first, size_t last) {
    if (last - first == 1) {
      // The min only shortens the final group. For example, with 70 pieces the third group gets 70
      // - 64 = 6 pieces.
      AppendGroup(std::min(kGroupPieces, FPieces - first * kGroupPieces));
      return;
    }
    const size_t middle = first + (last - first) / 2;
    // The parentheses keep each half a single operand, so the tree's depth, and not the number of
    // pieces, bounds the nesting.
    FOut += '(';
    AppendGroups(first, middle);
    FOut += ')';
    FOut.append(FJoin);
    FOut += '(';
    AppendGroups(middle, last);
    FOut += ')';
  }

  // The cast wraps only the first piece of each group, whether that piece is text or a line break:
  // CONVERT(VARCHAR(MAX), 'a') + CHAR(10) + 'b'. Every later join in the group then has a
  // large-type left side.
  void AppendGroup(size_t pieces) {
    for (size_t i = 0; i < pieces; ++i) {
      if (i > 0) FOut.append(FJoin);
      if (i == 0 && !FMaxCast.empty()) {
        FOut.append(FMaxCast);
        AppendPiece();
        FOut += ')';
      } else {
        AppendPiece();
      }
    }
  }

  // FAt moves forward only. The recursion visits the groups in text order, so the successive calls
  // read the text front to back. Each call consumes either one CR or LF, or the whole run up to
  // the next break. The run is quoted here with the dialect's AppendEscaped, which doubles its
  // quotes.
  void AppendPiece() {
    const char c = FText[FAt];
    if (IsBreak(c)) {
      FOut.append(c == '\r' ? FCr : FLf);
      ++FAt;
      return;
    }
    size_t end = FText.find_first_of("\r\n", FAt);
    if (end == std::string_view::npos) end = FText.size();
    FOut.append(FNational ? "N'" : "'");
    FDialect.AppendEscaped(FOut, FText.substr(FAt, end - FAt));
    FOut += '\'';
    FAt = end;
  }

  std::string& FOut;
  std::string_view FText;
  const TDBHelper& FDialect;
  bool FNational;
  std::string_view FCr, FLf, FJoin, FMaxCast;
  // Set by Append before any piece is written; AppendGroups uses it to size the last group.
  size_t FPieces = 0;
  // Index in FText of the next character that is not yet written.
  size_t FAt = 0;
};

// The expression of the column named `key` (letter case ignored).
std::string KeyExpression(std::string_view key, const TStringList& columns, const TStringList& values) {
  // The key must be among the columns and have a value at the same index; otherwise the exception
  // stops the upsert before any text is built. The value expression returned goes into the WHERE
  // or ON condition.
  int index = columns.IndexOf(key);
  if (index < 0 || index >= values.Count())
    throw Exception("The update key \"" + std::string(key) + "\" names no column of the target.");
  return values[index];
}

// Assignments q=e of every column but the key (exact comparison), joined by ",".
std::string UpdateList(const TDBHelper& d, std::string_view key, const TStringList& columns,
                       const TStringList& values) {
  std::string out;
  for (int i = 0; i < columns.Count(); ++i) {
    // The test is exact, while KeyExpression ignores case. So a key written in different case from
    // its column still finds its value, but that column then stays in this list too. `values` must
    // have at least as many entries as `columns`.
    if (columns[i] == key) continue;
    if (!out.empty()) out += ",";
    out += d.QuoteName(columns[i]) + "=" + values[i];
  }
  return out;
}

// The prefix, if given, goes in front of each quoted name; the result is the names separated by
// commas, with no spaces.
std::string QuotedList(const TDBHelper& d, const TStringList& columns, std::string_view prefix = "") {
  std::string out;
  for (int i = 0; i < columns.Count(); ++i) {
    if (i) out += ",";
    out += std::string(prefix) + d.QuoteName(columns[i]);
  }
  return out;
}

// The text is wrapped in single quotes as it stands.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The default of a column that stores a boolean as a number: "false" and "true" (any case) as 0
// and 1, anything else as written.
std::string NumericBooleanDefault(const TColumnDefinition& column) {
  // The comparison ignores case, so "TRUE" gives " DEFAULT 1 ". Any other value, such as "2", goes
  // in unquoted as " DEFAULT 2 ". The surrounding spaces let the clause sit between the type and "
  // not null ".
  std::string d = LowerCase(column.DefaultValue);
  if (d == "false") return " DEFAULT 0 ";
  if (d == "true") return " DEFAULT 1 ";
  return " DEFAULT " + column.DefaultValue + " ";
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------

std::string TDBHelper::QuoteWith(std::string_view name, char open, char close) {
  // Already quoted, part by part ([dbo].[t]): kept as written.
  auto alreadyQuoted = [&] {
    // The name must consist of parts, each running from `open` to its `close`, joined by dots. A
    // doubled close inside a part is a quoted close and does not end the part. So "[dbo].[t]" and
    // "[a]]b]" count as quoted, while "[a].b" does not.
    size_t i = 0;
    while (true) {
      if (i >= name.size() || name[i] != open) return false;
      ++i;
      bool closed = false;
      while (i < name.size()) {
        if (name[i] == close) {
          if (i + 1 < name.size() && name[i + 1] == close) {
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        ++i;
      }
      if (!closed) return false;
      if (i == name.size()) return true;
      if (name[i] != '.') return false;
      ++i;
    }
  };
  // One character cannot be a quoted part. A name that is not fully quoted is wrapped again, with
  // each close doubled: "[a].b" becomes "[[a]].b]", and "a]b" becomes "[a]]b]".
  if (name.size() >= 2 && alreadyQuoted()) return std::string(name);
  std::string out(1, open);
  for (char c : name) {
    if (c == close) out += close;
    out += c;
  }
  out += close;
  return out;
}

std::string TDBHelper::QuoteTableName(std::string_view schema, std::string_view table) const {
  // Both parts are trimmed before quoting, and a schema that is blank after trimming is left out.
  // For example, (" dbo ", "t") gives QuoteName("dbo") + "." + QuoteName("t").
  std::string result = QuoteName(Trim(table));
  std::string s = Trim(schema);
  return s.empty() ? result : QuoteName(s) + "." + result;
}

std::string TDBHelper::EscapeString(std::string_view text) const {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

void TDBHelper::AppendEscaped(std::string& out, std::string_view text) const {
  // Each span up to and including a quote is copied, then a second quote is added, so "it's"
  // becomes "it''s". Backslashes and line breaks pass through unchanged.
  size_t start = 0;
  for (size_t quote = text.find('\''); quote != std::string_view::npos; quote = text.find('\'', start)) {
    out.append(text.substr(start, quote + 1 - start));
    out += '\'';
    start = quote + 1;
  }
  out.append(text.substr(start));
}

std::string TDBHelper::QuoteString(std::string_view text, bool national) const {
  std::string out;
  AppendString(out, text, national);
  return out;
}

void TDBHelper::AppendString(std::string& out, std::string_view text, bool national) const {
  // The N prefix marks a national (Unicode) literal; the quoting inside is the same either way.
  out += national ? "N'" : "'";
  AppendEscaped(out, text);
  out += '\'';
}

std::string TDBHelper::GetUpsertSql(std::string_view, std::string_view, std::string_view, const TStringList&,
                                    const TStringList&) const {
  // Any dialect without its own upsert text reaches this and fails with an exception that names
  // its class.
  throw Exception("The database type of " + ClassName() + " has no upsert statement.");
}

// The column type is ignored here; only the parameter name is used, after a colon.
std::string TDBHelper::GetParamExpr(std::string_view param, std::string_view) const { return ":" + std::string(param); }

std::string TDBHelper::GetBlobParamExpr(std::string_view param, std::string_view) const {
  return ":" + std::string(param);
}

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  // A dialect that reports string-to-date use must override this; otherwise the call throws.
  if (!UsesStringToDate()) return "";
  throw Exception("Class: " + ClassName() + " Should implement GetStringToDateFunction");
}

// The format is ignored in the base; the column is simply selected under its quoted name.
std::string TDBHelper::GetFormatExpr(std::string_view column, std::string_view) const { return QuoteName(column); }

std::string TDBHelper::GetTrimmedFormatExpr(std::string_view column, std::string_view) const {
  return QuoteName(column);
}

std::string TDBHelper::GetDefaultClause(const TColumnDefinition&) const { return ""; }

std::string TDBHelper::GetRenameTableSql(std::string_view oldName, std::string_view newName) const {
  // The names go in as given; nothing here quotes them.
  return Fill("ALTER TABLE %s RENAME TO %s;", {oldName, newName});
}

std::string TDBHelper::GetColumnDefinition(const TColumnDefinition& column) const {
  // The parts come in this order: name, type, default, " not null ", auto-increment. The default
  // clause is added only when a default value is set. The auto-increment clause needs the column
  // to allow it and ask for it, and the dialect to have one.
  std::string out = QuoteName(column.Name) + " " + column.DataType;
  if (!column.DefaultValue.empty()) out += GetDefaultClause(column);
  if (column.NotNull) out += " not null ";
  if (column.AutoIncrementAllowed && column.AutoIncrement && !GetAutoIncrementClause().empty())
    out += " " + GetAutoIncrementClause();
  return out;
}

std::string TDBHelper::GetRenameColumnSql(std::string_view table, std::string_view oldName,
                                          std::string_view newName) const {
  return Fill("ALTER TABLE %s RENAME COLUMN %s TO %s;", {table, oldName, newName});
}

std::string TDBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition&,
                                         const TColumnDefinition& newColumn) const {
  // The old definition is not used; the statement restates the whole new column.
  return Fill("ALTER TABLE %s ALTER COLUMN %s;", {table, GetColumnDefinition(newColumn)});
}

std::string TDBHelper::GetDropIndexSql(std::string_view, std::string_view index) const {
  return Fill("DROP INDEX %s;", {index});
}

// Base rule: any query may be wrapped.
bool TDBHelper::CanWrapQuery(std::string_view, std::string_view) const { return true; }

// The base leaves every column type as it is.
void TDBHelper::AdjustColumnType(TStringList&, std::string_view) const {}

// ---- Access -------------------------------------------------------------------------------

std::string TAccessDBHelper::LimitRows(std::string_view query, int count) const {
  // The text after "select" follows the new prefix, so "select a from t" with 10 gives "select top
  // 10 a from t".
  return "select top " + std::to_string(count) + StrAfter(query, "select");
}

std::string TAccessDBHelper::GetColumnDefinition(const TColumnDefinition& column) const {
  // For an auto-increment column, the auto-increment clause replaces the data type, and no default
  // or not-null clause follows. AutoIncrementAllowed is not consulted here.
  if (column.AutoIncrement) return QuoteName(column.Name) + " " + GetAutoIncrementClause();
  std::string out = QuoteName(column.Name) + " " + column.DataType;
  if (!column.DefaultValue.empty()) out += GetDefaultClause(column);
  if (column.NotNull) out += " not null ";
  return out;
}

std::string TAccessDBHelper::GetDropIndexSql(std::string_view table, std::string_view index) const {
  // This dialect's DROP INDEX names the table as well as the index.
  return Fill("DROP INDEX %s ON %s;", {index, table});
}

// ---- DB2 ----------------------------------------------------------------------------------

std::string TDB2DBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                                       const TStringList& columns, const TStringList& values) const {
  // The incoming row is a one-row VALUES table named merge, with the target's column names. It is
  // matched to the target on the key. Every column, the key included, is assigned when matched,
  // and every column is inserted when not.
  const std::string t = QuoteTableName(schema, table);
  const std::string c = QuotedList(*this, columns);
  const std::string qk = QuoteName(updateKey);
  std::string s, m;
  for (int i = 0; i < columns.Count(); ++i) {
    std::string q = QuoteName(columns[i]);
    if (i) {
      s += ",";
      m += ",";
    }
    s += "tab." + q + "=merge." + q;
    m += "merge." + q;
  }
  return "MERGE INTO " + t + " AS tab" + kCRLF + "USING (VALUES" + kCRLF + "\t(" + values.Join(",") + ")" + kCRLF +
         ") AS merge (" + c + ")" + kCRLF + "ON tab." + qk + " = merge." + qk + kCRLF + "WHEN MATCHED THEN" + kCRLF +
         "\tUPDATE SET " + s + kCRLF + "WHEN NOT MATCHED THEN" + kCRLF + "\tINSERT (" + c + ")" + kCRLF +
         "\tVALUES (" + m + ")";
}

std::string TDB2DBHelper::LimitRows(std::string_view query, int count) const {
  // The row limit is appended after the whole query.
  return std::string(query) + " fetch first " + std::to_string(count) + " rows only";
}

std::string TDB2DBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  // A timestamp column always defaults to the current time, whatever value was given. A smallint
  // column is read as a boolean. Any other value is quoted as written.
  const std::string& y = column.DataType;
  if (y == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
  if (y == "smallint") return NumericBooleanDefault(column);
  return " DEFAULT '" + column.DefaultValue + "' ";
}

std::string TDB2DBHelper::GetRenameTableSql(std::string_view oldName, std::string_view newName) const {
  // This dialect renames a table with its own RENAME statement instead of ALTER TABLE.
  return Fill("RENAME %s TO %s;", {oldName, newName});
}

std::string TDB2DBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                            const TColumnDefinition& newColumn) const {
  // Only a changed type or a changed default produces a statement. With neither changed the result
  // is empty, and two statements are joined by CR LF.
  std::string out;
  if (oldColumn.DataType != newColumn.DataType)
    out += Fill("ALTER TABLE %s ALTER COLUMN %s SET DATA TYPE %s;", {table, newColumn.Name, newColumn.DataType});
  if (oldColumn.DefaultValue != newColumn.DefaultValue) {
    if (!out.empty()) out += kCRLF;
    out += Fill("ALTER TABLE %s ALTER COLUMN %s SET DEFAULT '%s';", {table, newColumn.Name, newColumn.DefaultValue});
  }
  return Trim(out);
}

bool TDB2DBHelper::CanWrapQuery(std::string_view serverVersion, std::string_view) const {
  // A server version starting with '6' disallows wrapping; an empty version allows it.
  return serverVersion.empty() || serverVersion[0] != '6';
}

// ---- DBF ----------------------------------------------------------------------------------

std::string TDBFDBHelper::QuoteTableName(std::string_view, std::string_view table) const {
  // Only the table is quoted; the schema is never used.
  return QuoteName(Trim(table));
}

bool TDBFDBHelper::CanWrapQuery(std::string_view, std::string_view query) const {
  // Any query containing "where " in any letter case is not wrapped.
  return !StrContains(LowerCase(query), "where ");
}

void TDBFDBHelper::AdjustColumnType(TStringList& columnTypes, std::string_view dbfFormat) const {
  // An empty format or "dfAuto" is taken as dfVisualFoxPro. Any other format leaves the types
  // untouched. Each entry has the form name=type.
  std::string format = dbfFormat.empty() || dbfFormat == "dfAuto" ? "dfVisualFoxPro" : std::string(dbfFormat);
  if (format != "dfVisualFoxPro") return;
  for (auto& entry : columnTypes) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string type = entry.substr(eq + 1);
    // The exact varchar(255) case is tested before the general replace. So it becomes char(254),
    // while varchar(40) becomes char(40).
    if (type == "varchar(255)") type = "char(254)";
    else if (StrContains(type, "varchar")) type = StringReplace(type, "varchar", "char");
    else if (StrContains(type, "datetime")) type = "date";
    else if (type == "integer" || type == "double" || type == "float") type = "numeric";
    entry = entry.substr(0, eq + 1) + type;
  }
}

// ---- SQL Server ---------------------------------------------------------------------------

void TMsSqlDBHelper::AppendString(std::string& out, std::string_view text, bool national) const {
  // A text without line breaks stays a plain literal. Otherwise "a\nb" becomes 'a' + CHAR(10) +
  // 'b', with NCHAR and NVARCHAR(MAX) used for national texts.
  if (!HasLineBreak(text)) return TDBHelper::AppendString(out, text, national);
  TCharCallChain(out, text, *this, national, national ? "NCHAR(13)" : "CHAR(13)", national ? "NCHAR(10)" : "CHAR(10)",
                 " + ", national ? "CONVERT(NVARCHAR(MAX), " : "CONVERT(VARCHAR(MAX), ")
      .Append();
}

std::string TMsSqlDBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                                         const TStringList& columns, const TStringList& values) const {
  // The key's value expression appears in both the existence test and the update condition. The
  // update assigns every column, the key included.
  const std::string t = QuoteTableName(schema, table);
  const std::string w = QuoteName(updateKey) + "=" + KeyExpression(updateKey, columns, values);
  std::string a;
  for (int i = 0; i < columns.Count(); ++i) {
    if (i) a += ",";
    a += QuoteName(columns[i]) + "=" + values[i];
  }
  return "if not exists (select 1 from " + t + " where " + w + ")" + kCRLF + "\tinsert into " + t + " (" +
         QuotedList(*this, columns) + ") values (" + values.Join(",") + ")" + kCRLF + "else" + kCRLF + "\tupdate " +
         t + " set " + a + " where " + w;
}

std::string TMsSqlDBHelper::GetParamExpr(std::string_view param, std::string_view type) const {
  // The parameter is converted to the column type, so p of type int gives "convert(int,:p)".
  return "convert(" + std::string(type) + ",:" + std::string(param) + ")";
}

std::string TMsSqlDBHelper::GetBlobParamExpr(std::string_view param, std::string_view type) const {
  return GetParamExpr(param, type);
}

std::string TMsSqlDBHelper::LimitRows(std::string_view query, int count) const {
  return "select top " + std::to_string(count) + StrAfter(query, "select");
}

std::string TMsSqlDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  // Every default is quoted, whatever the column type.
  return " DEFAULT '" + column.DefaultValue + "' ";
}

std::string TMsSqlDBHelper::GetRenameTableSql(std::string_view oldName, std::string_view newName) const {
  return Fill("sp_rename %s, %s;", {oldName, newName});
}

std::string TMsSqlDBHelper::GetRenameColumnSql(std::string_view table, std::string_view oldName,
                                               std::string_view newName) const {
  // The table and old column are joined inside one quoted argument, for example 'tbl.old', as
  // sp_rename expects for a column.
  return Fill("EXEC sp_rename '%s.%s', '%s', 'COLUMN';", {table, oldName, newName});
}

std::string TMsSqlDBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition&,
                                              const TColumnDefinition& newColumn) const {
  // Nullability is written out in both cases, so the statement does not leave it to the server's
  // default.
  return Fill("ALTER TABLE %s ALTER COLUMN %s %s %s;",
              {table, newColumn.Name, newColumn.DataType, newColumn.NotNull ? "NOT NULL" : "NULL"});
}

std::string TMsSqlDBHelper::GetDropIndexSql(std::string_view table, std::string_view index) const {
  // Here the index is named through its table, as table.index.
  return Fill("DROP INDEX %s.%s;", {table, index});
}

// ---- MySQL --------------------------------------------------------------------------------

void TMysqlDBHelper::AppendEscaped(std::string& out, std::string_view text) const {
  // The quote is doubled, which reads back the same under every sql_mode; backslashes and line
  // breaks are escapes under the default mode, and under NO_BACKSLASH_ESCAPES still cannot end
  // the literal.
  for (char c : text) {
    // For example, a'b\c becomes a''b\\c, and a line break becomes the two characters \n.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "''"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

std::string TMysqlDBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                                         const TStringList& columns, const TStringList& values) const {
  // The key only keeps its own column out of the update list. Which row counts as a duplicate is
  // decided by the table's unique keys, not by updateKey.
  return "INSERT INTO " + QuoteTableName(schema, table) + " (" + QuotedList(*this, columns) + ")" + kCRLF +
         "VALUES (" + values.Join(",") + ")" + kCRLF + "ON DUPLICATE KEY UPDATE " +
         UpdateList(*this, updateKey, columns, values);
}

std::string TMysqlDBHelper::LimitRows(std::string_view query, int count) const {
  // The row limit is appended after the whole query.
  return std::string(query) + " limit " + std::to_string(count);
}

std::string TMysqlDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  const std::string& y = column.DataType;
  // A timestamp column defaults to the current timestamp and a date or datetime column to NOW(),
  // whatever value was given. Boolean and bit defaults go in unquoted.
  if (y == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
  if (y == "date" || y == "datetime") return " DEFAULT NOW() ";
  if (y == "boolean" || y == "bit") return " DEFAULT " + column.DefaultValue + " ";
  return " DEFAULT '" + column.DefaultValue + "' ";
}

std::string TMysqlDBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition&,
                                              const TColumnDefinition& newColumn) const {
  // MODIFY COLUMN takes the full column definition, so the statement restates all of it.
  return Fill("ALTER TABLE %s MODIFY COLUMN %s;", {table, GetColumnDefinition(newColumn)});
}

std::string TMysqlDBHelper::GetDropIndexSql(std::string_view table, std::string_view index) const {
  return Fill("ALTER TABLE %s DROP INDEX %s;", {table, index});
}

bool TMysqlDBHelper::CanWrapQuery(std::string_view, std::string_view query) const {
  // A query with more than one "select", counted in any letter case and anywhere in the text, is
  // not wrapped.
  return CountOccurrences("select", LowerCase(query)) <= 1;
}

void TMysqlDBHelper::AdjustColumnType(TStringList& columnTypes, std::string_view) const {
  auto lengthOf = [](const std::string& type) {
    // The length is the number inside varchar(...), or 0 when there is none or it cannot be read.
    return StrToIntDef(StrBetween(type, "varchar(", ")"), 0);
  };
  long long sum = 0;
  for (const auto& entry : columnTypes) {
    std::string type = StrAfter(entry, "=");
    if (StrContains(type, "varchar")) sum += lengthOf(type);
  }
  // At a total above 20000, every varchar longer than 250 becomes text. For example, 100
  // varchar(255) columns sum to 25500 and are all changed, while 70 of them sum to 17850 and are
  // kept.
  if (sum <= 20000) return;
  for (auto& entry : columnTypes) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string type = entry.substr(eq + 1);
    if (StrContains(type, "varchar") && lengthOf(type) > 250) entry = entry.substr(0, eq + 1) + "text";
  }
}

// ---- ODBC ---------------------------------------------------------------------------------

std::string TODBCDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  const std::string& y = column.DataType;
  // Boolean and bit defaults go in unquoted; all others are quoted as written.
  if (y == "boolean" || y == "bit") return " DEFAULT " + column.DefaultValue + " ";
  return " DEFAULT '" + column.DefaultValue + "' ";
}

// ---- Oracle -------------------------------------------------------------------------------

void TOracleDBHelper::AppendString(std::string& out, std::string_view text, bool national) const {
  // With a line break, "a\nb" becomes 'a'||CHR(10)||'b'. There is no cast and no spacing around
  // the operator.
  if (!HasLineBreak(text)) return TDBHelper::AppendString(out, text, national);
  // A text longer than Oracle allows a string (4000 bytes unless the database is set for more)
  // fails its statement with an error, as such a literal does; it is never cut.
  TCharCallChain(out, text, *this, national, "CHR(13)", "CHR(10)", "||", "").Append();
}

std::string TOracleDBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view updateKey,
                                          const TStringList& columns, const TStringList& values) const {
  // USING dual supplies a one-row source, so the ON condition compares the key with its value
  // expression. The key is left out of the update list, since Oracle does not allow updating a
  // column referenced in the ON clause.
  const std::string t = QuoteTableName(schema, table);
  return "MERGE INTO " + t + " USING dual ON (" + QuoteName(updateKey) + "=" +
         KeyExpression(updateKey, columns, values) + ")" + kCRLF + "WHEN MATCHED THEN UPDATE SET " +
         UpdateList(*this, updateKey, columns, values) + kCRLF + "WHEN NOT MATCHED THEN INSERT (" +
         QuotedList(*this, columns) + ")" + kCRLF + "VALUES (" + values.Join(",") + ")";
}

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType type) const {
  // Date, time and datetime columns use to_date and timestamp columns use to_timestamp. Any other
  // type gets "", meaning no conversion function.
  if (type == ftDate || type == ftTime || type == ftDateTime) return "to_date";
  if (type == ftTimeStamp) return "to_timestamp";
  return "";
}

std::string TOracleDBHelper::LimitRows(std::string_view query, int count) const {
  // For example, "select * from t" with 5 gives "select * from t where ROWNUM <= 5".
  std::string out(query);
  if (!StrContains(LowerCase(query), "where")) out += " where";
  return out + " ROWNUM <= " + std::to_string(count);
}

std::string TOracleDBHelper::GetFormatExpr(std::string_view column, std::string_view format) const {
  std::string q = QuoteName(column);
  // A formatted column is aliased with its own quoted name, so the result set keeps the column's
  // name.
  if (format.empty() || SameText(format, "default")) return q;
  return Fill("to_char(%s,'%s') %s", {q, format, q});
}

std::string TOracleDBHelper::GetTrimmedFormatExpr(std::string_view column, std::string_view format) const {
  std::string q = QuoteName(column);
  // ltrim drops the leading blank that to_char leaves in the place of a sign for a positive
  // number.
  if (format.empty()) return q;
  return Fill("ltrim(to_char(%s,'%s')) %s", {q, format, q});
}

std::string TOracleDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  const std::string& y = column.DataType;
  // A date column defaults to sysdate, and any timestamp type to the current timestamp, whatever
  // value was given. number(1) is read as a boolean.
  if (y == "date") return " DEFAULT sysdate ";
  if (StrContains(y, "timestamp")) return " DEFAULT CURRENT_TIMESTAMP ";
  if (y == "number(1)") return NumericBooleanDefault(column);
  return " DEFAULT '" + column.DefaultValue + "' ";
}

std::string TOracleDBHelper::GetRenameTableSql(std::string_view oldName, std::string_view newName) const {
  return Fill("RENAME %s TO %s;", {oldName, newName});
}

std::string TOracleDBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                               const TColumnDefinition& newColumn) const {
  // The type is always restated. The default and nullability are added only when they change, as
  // Oracle refuses to make a column NOT NULL when it already is.
  std::string change = newColumn.DataType;
  if (oldColumn.DefaultValue != newColumn.DefaultValue) change += Fill(" DEFAULT '%s'", {newColumn.DefaultValue});
  if (oldColumn.NotNull != newColumn.NotNull) change += newColumn.NotNull ? " NOT NULL" : " NULL";
  return Fill("ALTER TABLE %s MODIFY (%s %s);", {table, newColumn.Name, change});
}

bool TOracleDBHelper::CanWrapQuery(std::string_view, std::string_view query) const {
  // A query containing pivot or unpivot is not wrapped.
  std::string lower = LowerCase(query);
  return !StrContains(lower, " pivot") && !StrContains(lower, " unpivot");
}

// ---- PostgreSQL and Redshift --------------------------------------------------------------

void TPostgresDBHelper::AppendString(std::string& out, std::string_view text, bool national) const {
  // An escape string whenever the value holds a backslash or a line break, so that the text
  // reads back the same whatever standard_conforming_strings says.
  if (text.find_first_of("\\\r\n") == std::string_view::npos) return TDBHelper::AppendString(out, text, false);
  (void)national;
  // For example, a\b becomes E'a\\b', and a line break becomes \n inside the escape string. The
  // national flag has no effect for this dialect.
  out += "E'";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "''"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  out += '\'';
}

std::string TPostgresDBHelper::GetUpsertSql(std::string_view schema, std::string_view table,
                                            std::string_view updateKey, const TStringList& columns,
                                            const TStringList& values) const {
  // The CTE updates the matching row and returns it. The INSERT ... SELECT adds the row only when
  // the update returned none, so a single statement covers both cases.
  const std::string t = QuoteTableName(schema, table);
  return "WITH upsert AS (UPDATE " + t + " SET " + UpdateList(*this, updateKey, columns, values) + " WHERE " +
         QuoteName(updateKey) + "=" + KeyExpression(updateKey, columns, values) + " RETURNING *)" + kCRLF +
         "INSERT INTO " + t + " (" + QuotedList(*this, columns) + ") SELECT " + values.Join(",") +
         " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

std::string TPostgresDBHelper::LimitRows(std::string_view query, int count) const {
  return std::string(query) + " limit " + std::to_string(count);
}

std::string TPostgresDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  const std::string& y = column.DataType;
  // Date and timestamp columns default to now(), whatever value was given.
  if (StrContains(y, "timestamp") || y == "date") return " DEFAULT now() ";
  return " DEFAULT '" + column.DefaultValue + "' ";
}

std::string TPostgresDBHelper::GetAlterColumnSql(std::string_view table, const TColumnDefinition& oldColumn,
                                                 const TColumnDefinition& newColumn) const {
  // Each changed part becomes its own statement, joined by CR LF. With nothing changed the result
  // is empty.
  std::string out;
  auto add = [&](const std::string& statement) {
    if (!out.empty()) out += kCRLF;
    out += statement;
  };
  if (oldColumn.DataType != newColumn.DataType)
    add(Fill("ALTER TABLE %s ALTER COLUMN %s TYPE %s;", {table, newColumn.Name, newColumn.DataType}));
  if (oldColumn.DefaultValue != newColumn.DefaultValue) {
    // An emptied default is dropped rather than set to an empty value.
    if (newColumn.DefaultValue.empty()) {
      add(Fill("ALTER TABLE %s ALTER COLUMN %s DROP DEFAULT;", {table, newColumn.Name}));
    } else {
      // Only character types get a quoted default: varchar(10) with x gives SET DEFAULT 'x', while
      // integer with 5 gives SET DEFAULT 5.
      std::string d = StrContains(newColumn.DataType, "char") ? Quoted(newColumn.DefaultValue) : newColumn.DefaultValue;
      add(Fill("ALTER TABLE %s ALTER COLUMN %s SET DEFAULT %s;", {table, newColumn.Name, d}));
    }
  }
  if (oldColumn.NotNull != newColumn.NotNull)
    add(Fill(newColumn.NotNull ? "ALTER TABLE %s ALTER COLUMN %s SET NOT NULL;"
                               : "ALTER TABLE %s ALTER COLUMN %s DROP NOT NULL;",
             {table, newColumn.Name}));
  return Trim(out);
}

void TRedshiftDBHelper::AppendString(std::string& out, std::string_view text, bool) const {
  // The literal is always plain, with quotes and backslashes doubled, so a'b\c becomes 'a''b\\c'.
  // Line breaks stay raw, and the national flag is ignored.
  out += '\'';
  for (char c : text) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  out += '\'';
}

// ---- SQLite -------------------------------------------------------------------------------

std::string TSqliteDBHelper::QuoteTableName(std::string_view, std::string_view table) const {
  // Only the table is quoted; the schema is never used.
  return QuoteName(Trim(table));
}

void TSqliteDBHelper::AppendString(std::string& out, std::string_view text, bool) const {
  // Literals here are never national; "a\nb" becomes 'a' || char(10) || 'b'.
  if (!HasLineBreak(text)) return TDBHelper::AppendString(out, text, false);
  TCharCallChain(out, text, *this, false, "char(13)", "char(10)", " || ", "").Append();
}

std::string TSqliteDBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view,
                                          const TStringList& columns, const TStringList& values) const {
  // updateKey is not used. The conflict is found through the table's own unique keys, and the
  // existing row is replaced by the whole new row.
  return "INSERT OR REPLACE INTO " + QuoteTableName(schema, table) + " (" + QuotedList(*this, columns) + ")" + kCRLF +
         "VALUES (" + values.Join(",") + ")";
}

std::string TSqliteDBHelper::LimitRows(std::string_view query, int count) const {
  return std::string(query) + " limit " + std::to_string(count);
}

std::string TSqliteDBHelper::GetDefaultClause(const TColumnDefinition& column) const {
  return " DEFAULT '" + column.DefaultValue + "' ";
}

// Here rather than beside the rest of the factory, so that the script writer does not pull the
// database framework into every program.
std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& dbType) {
  // The names are compared exactly, and both "SQL Server" and "Azure SQL" get the SQL Server
  // helper. An unknown name returns nullptr, which the caller must check.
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
