// SQL script writer and its statement builder.
#include "writers/USqlWriter.h"

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "text/UDataStructUtil.h"
#include "text/UDateFormatParser.h"
#include "text/UEncoding.h"
#include "text/UStrUtils.h"
#include "writers/UDBObjectFactory.h"

namespace quarlen {

namespace {

// Stands for value expression i while the template is built; never part of a name (checked).
const char kSlotMark = '\x01';

// Wraps the decimal column index in kSlotMark on both sides, so index 12 becomes mark, "12", mark;
// BuildStatementTemplate later finds the two marks and reads the number between them with stoi.
std::string SlotMark(int index) { return std::string(1, kSlotMark) + std::to_string(index) + kSlotMark; }

// Matches exactly, so callers pass text already trimmed and lower-cased, as RenderValue does; a
// match makes the date a bare null instead of a quoted value.
bool IsNullDateText(const std::string& t) {
  static const char* const kNullDates[] = {"",           "-",
                                           "--",         "null",
                                           "1899-12-31", "1899-12-31 00:00:00",
                                           "1900-01-01", "1900-01-01 00:00:00",
                                           "0000-00-00 00:00:00.0", "00-00-0000",
                                           "0/0/0 0:0:0.0"};
  // Upper-casing lets "n/a", "N/A" and "n/A" all count as a missing date.
  if (UpperCase(t) == "N/A") return true;
  for (const char* n : kNullDates)
    if (t == n) return true;
  return false;
}

// Exact match only, so the caller trims and lower-cases first; the empty string is in the list, so
// a blank numeric cell writes null instead of failing the record.
bool IsNullNumberText(const std::string& t) {
  for (const char* n : {"null", "n/a", "na", "nan", "-", "--", ""})
    if (t == n) return true;
  return false;
}

// A numeric literal every SQL dialect reads: sign, digits, one point, exponent.
bool IsNumericLiteral(std::string_view text) {
  // Walks an optional sign, digits, then an optional point with more digits; ".5" and "5." pass,
  // while "." and "-" fail for lack of any digit.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  // An exponent needs at least one digit of its own: "1e-3" passes, while "1e" and "1e+" fail.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Any character left over fails the literal, so " 12", "12," and "1,5" are not plain numbers.
  return i == text.size();
}

// Replaces every "'&" pair with "&". RenderValue skips this copy when the pair is absent, because
// the result would be the same.
std::string Clean(std::string_view value) { return StringReplace(value, "'&", "&"); }

// Returns true at the first non-empty name; an empty list or a list of empty names gives false.
bool HasNamedColumn(const TStringList& names) {
  for (const auto& name : names)
    if (!name.empty()) return true;
  return false;
}

}  // namespace

// Worked example: "Order Date" becomes "Order_Date", then "p_Order_Date", then "p_Order_Date_0".
// Line breaks are dropped rather than turned into underscores.
std::string MakeSqlParamName(std::string_view columnName) {
  std::string name;
  name.reserve(columnName.size());
  static const std::string kUnderscored = " .-:\"\\?|`~!@#$%^&*()[]<>'";
  for (char c : columnName) {
    if (c == '\r' || c == '\n') continue;
    name += kUnderscored.find(c) != std::string::npos ? '_' : c;
  }
  // Everything from the first slash on is cut, so "Net/Gross" gives "p_Net_0".
  size_t slash = name.find('/');
  if (slash != std::string::npos) name.resize(slash);
  name = "p_" + name;
  // The 28-character cap plus "_0" keeps the result at 30 characters at most, the same 30 that
  // Prepare passes to NextUniqueName.
  if (name.size() > 28) name.resize(28);
  return name + "_0";
}

// ---- TSqlCreator --------------------------------------------------------------------------

TSqlCreator::TSqlCreator() = default;

// The dialect is made again on every call, so a changed database type takes effect; a null
// structure leaves no dialect.
void TSqlCreator::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  FDialect = tableStruct ? TDBObjectFactory::CreateDBHelper(tableStruct->GetDBType()) : nullptr;
}

// Needs a structure already set, since it is used without a check. Prepare clears and refills
// FDateColumns, so this list only holds until the template is built.
void TSqlCreator::ReadSourceSample(const TSampleRows& sampleRows) {
  FTableStruct->ReadSourceSampleForFormats(sampleRows);
  FDateColumns.Clear();
  for (int i = 0; i < FTableStruct->DateFormats.Count(); ++i) FDateColumns.Add(FTableStruct->DateFormats.Names(i));
}

// Keeps the numeric columns of the source. Prepare uses them only when the target has no field
// types, and then in place of the structure's NumericColumns.
void TSqlCreator::InitBySourceTableStruct(const TFieldTypeDict& sourceFieldTypes) {
  FSourceNumericColumns.Clear();
  for (const auto& [name, type] : sourceFieldTypes)
    if (IsNumericFieldType(type)) FSourceNumericColumns.Add(name);
}

// The checks run in dependency order: structure, then database type, then dialect, then names.
// Insert and replace scripts stop after the name checks; only update and upsert reach the key
// checks.
void TSqlCreator::CheckSettings() const {
  if (!FTableStruct) throw Exception("TSqlCreator: no table structure is set.");
  const std::string& dbType = FTableStruct->GetDBType();
  if (dbType.empty()) throw Exception("No database type is set for the SQL script.");
  if (!FDialect) throw Exception("Unknown database type \"" + dbType + "\" for the SQL script.");
  if (FTableStruct->ColumnNames.Empty())
    throw Exception("The SQL script has no column to write: the source has no column and the session names no field.");
  if (!HasNamedColumn(FTableStruct->ColumnNames))
    throw Exception("The SQL script has no column to write: no column of the target has a name.");
  // A name holding kSlotMark would be read as a slot boundary when the template is cut, so such
  // names are refused here.
  auto hasMark = [](const std::string& text) { return text.find(kSlotMark) != std::string::npos; };
  if (hasMark(FTableStruct->Table) || hasMark(FTableStruct->Schema))
    throw Exception("The table name holds a control character.");
  for (const auto& name : FTableStruct->ColumnNames)
    if (hasMark(name)) throw Exception("The column name \"" + name + "\" holds a control character.");
  std::string mode = LowerCase(FTableStruct->Mode);
  if (mode != "update" && mode != "upsert") return;
  if (mode == "upsert" && !FDialect->HasUpsert())
    throw Exception("The database type \"" + dbType + "\" has no upsert statement: choose Insert, Update or Replace.");
  const std::string& key = FTableStruct->UpdateKey;
  if (Trim(key).empty())
    throw Exception("An " + mode + " script needs an update key: set the key column of the table.");
  // The key must be one of the listed columns, because the update statement takes its where clause
  // from that column's assignment.
  if (FTableStruct->ColumnNames.IndexOf(key) < 0)
    throw Exception("The update key \"" + key + "\" names no column of the target.");
}

// A column without a field type counts as datetime. An empty or auto-detect format gives the plain
// or typed parameter. A translation that contains "ParamName" is a complete expression. Any other
// format is wrapped in the dialect's string-to-date function, with the escaped format as a
// literal.
std::string TSqlCreator::DateExpression(int index, const std::string& param, const std::string& type) {
  const std::string& name = ColumnName(index);
  auto found = FTableStruct->FieldTypes.find(name);
  TFieldType fieldType = found == FTableStruct->FieldTypes.end() ? ftDateTime : found->second;
  const std::string format = FTableStruct->DateFormats.Values(name);
  TDateFormatParser& parser = FTableStruct->GetDateFormatParser();
  std::string f = parser.TranslateFormat(format, fieldType);
  if (IsAutoDetect(f) || Trim(f).empty()) return type.empty() ? ":" + param : FDialect->GetParamExpr(param, type);
  if (StrContains(f, "ParamName")) {
    // The format lands inside a literal of the expression: translated again from its escaped form.
    f = parser.TranslateFormat(FDialect->EscapeString(format), fieldType);
    size_t at = f.find("ParamName");
    // 9 is the length of "ParamName"; only its first occurrence becomes the parameter.
    return f.replace(at, 9, ":" + param);
  }
  return FDialect->GetStringToDateFunction(fieldType) + "(:" + param + ",'" + FDialect->EscapeString(f) + "')";
}

// Clears the parser's translation cache so formats from an earlier structure are not reused. It
// then fills parallel per-column vectors, all indexed like ColumnNames.
void TSqlCreator::Prepare() {
  TTableStruct& s = *FTableStruct;
  s.GetDateFormatParser().ClearTranslateCache();
  const int count = s.ColumnNames.Count();

  FParamNames.Clear();
  for (const auto& column : s.ColumnNames) {
    std::string name = MakeSqlParamName(column);
    while (FParamNames.IndexOf(name) >= 0) name = NextUniqueName(name, 30, 4);
    FParamNames.Add(name);
  }

  FDateColumns.Clear();
  FNumericColumns.Clear();
  FBlobColumns.Clear();
  // Target field types, when present, classify each column, with date checked first, then numeric,
  // then blob. Without them, the date formats give the date columns, and the source's numeric
  // types give the numeric columns, falling back to the structure's list.
  if (!s.FieldTypes.empty()) {
    for (const auto& column : s.ColumnNames) {
      auto found = s.FieldTypes.find(column);
      TFieldType type = found == s.FieldTypes.end() ? ftUnknown : found->second;
      if (IsDateTimeFieldType(type)) FDateColumns.Add(column);
      else if (IsNumericFieldType(type)) FNumericColumns.Add(column);
      else if (IsBlobFieldType(type)) FBlobColumns.Add(column);
    }
  } else {
    for (int i = 0; i < s.DateFormats.Count(); ++i) FDateColumns.Add(s.DateFormats.Names(i));
    FNumericColumns.Assign(FSourceNumericColumns.Empty() ? s.NumericColumns : FSourceNumericColumns);
  }
  // Every column starts undefined, so ParseNumber detects each column's number form from its first
  // value.
  FNumberFormats.assign(static_cast<size_t>(count), nfUndefined);

  FValueExpressions.Clear();
  FKinds.assign(static_cast<size_t>(count), TKind::Text);
  FExprPrefix.assign(static_cast<size_t>(count), std::string());
  FExprSuffix.assign(static_cast<size_t>(count), std::string());
  FDateFormats.assign(static_cast<size_t>(count), std::string());
  FNullIfTexts.assign(static_cast<size_t>(count), std::string());
  FNational.assign(static_cast<size_t>(count), false);
  // Kind precedence per column: blob, then date, then boolean by field type, then numeric, else
  // text.
  for (int i = 0; i < count; ++i) {
    const std::string& column = s.ColumnNames[i];
    const std::string& p = FParamNames[i];
    const std::string t = s.ParamTypeNames.Values(column);
    auto found = s.FieldTypes.find(column);
    bool boolean = found != s.FieldTypes.end() && found->second == ftBoolean;
    std::string expression;
    TKind kind = TKind::Text;
    if (FBlobColumns.IndexOf(column) >= 0) {
      kind = TKind::Blob;
      expression = t.empty() ? ":" + p : FDialect->GetBlobParamExpr(p, t);
    } else if (FDateColumns.IndexOf(column) >= 0) {
      kind = TKind::Date;
      expression = FDialect->UsesStringToDate() ? DateExpression(i, p, t) : (t.empty() ? ":" + p : FDialect->GetParamExpr(p, t));
    } else {
      if (boolean) kind = TKind::Boolean;
      else if (FNumericColumns.IndexOf(column) >= 0) kind = TKind::Numeric;
      expression = t.empty() ? ":" + p : FDialect->GetParamExpr(p, t);
    }
    FValueExpressions.Add(expression);
    FKinds[i] = kind;
    // The expression is split around ":" + p so that RenderStatement can put the rendered value in
    // its place; for example, "F(:p_a_0)" gives the prefix "F(" and the suffix ")".
    size_t at = expression.find(":" + p);
    if (at == std::string::npos) {
      FExprPrefix[i] = expression;  // no parameter inside: the value always replaces it whole
    } else {
      FExprPrefix[i] = expression.substr(0, at);
      // Skips the colon and the parameter name.
      FExprSuffix[i] = expression.substr(at + 1 + p.size());
    }
    FDateFormats[i] = s.DateFormats.Values(column);
    int nullIf = s.NullIfTexts.IndexOfName(column);
    FNullIfTexts[i] = nullIf >= 0 ? s.NullIfTexts.ValueFromIndex(nullIf) : std::string();
    std::string collation = s.ColumnCollations.Values(column);
    // A non-empty collation not starting with LATIN1_GENERAL_ marks the column as national. Its
    // quoted text is then passed as national and replaces the whole expression.
    FNational[i] = !collation.empty() && !StartsText("LATIN1_GENERAL_", UpperCase(collation));
  }
}

// CheckSettings runs first, so a bad setting throws before Prepare changes any state.
std::string TSqlCreator::BuildStatementTemplate() {
  CheckSettings();
  Prepare();
  const TTableStruct& s = *FTableStruct;
  const int count = s.ColumnNames.Count();
  // A column without a name has no place in a statement: a zero-length quoted name is valid
  // in no dialect. It is left out, as the other targets that name their values do.
  TStringList names, marks;
  FStatementColumns.clear();
  for (int i = 0; i < count; ++i) {
    if (s.ColumnNames[i].empty()) continue;
    FStatementColumns.push_back(i);
    names.Add(s.ColumnNames[i]);
    marks.Add(SlotMark(i));
  }
  const std::string table = FDialect->QuoteTableName(s.Schema, s.Table);
  const std::string mode = LowerCase(s.Mode);
  std::string text;
  if (mode == "update") {
    std::string set, where;
    for (int i = 0; i < names.Count(); ++i) {
      std::string assignment = FDialect->QuoteName(names[i]) + "=" + marks[i];
      // The key column's assignment becomes the where clause, matched ignoring case; if several
      // names match, the last one wins. All other columns go into the set list.
      if (SameText(names[i], s.UpdateKey)) where = "where " + assignment + " ";
      else set += assignment + ",";
    }
    // Drops the trailing comma; with only the key column, the set list stays empty.
    if (!set.empty()) set.pop_back();
    text = "update " + table + " set " + set + "\r\n" + where;
  } else if (mode == "upsert") {
    text = FDialect->GetUpsertSql(s.Schema, s.Table, s.UpdateKey, names, marks);
  } else {
    std::string columns;
    for (int i = 0; i < names.Count(); ++i) columns += (i ? "," : "") + FDialect->QuoteName(names[i]);
    text = "insert into " + table + " (" + columns + ") \r\n  values (" + marks.Join(",") + ") ";
  }
  // Cut into literal pieces and slots; the returned template shows the expressions.
  FPieces.clear();
  std::string shown;
  size_t start = 0;
  // The text up to each mark becomes a literal piece, and the number between a pair of marks
  // becomes a slot. The rest after the last mark, possibly empty, is the final literal; the <=
  // keeps that piece even when the text ends right after a mark.
  while (start <= text.size()) {
    size_t mark = text.find(kSlotMark, start);
    if (mark == std::string::npos) {
      FPieces.push_back({-1, text.substr(start)});
      shown += text.substr(start);
      break;
    }
    size_t close = text.find(kSlotMark, mark + 1);
    // The number is an index into ColumnNames, not into names, because SlotMark got the column
    // index.
    int column = std::stoi(text.substr(mark + 1, close - mark - 1));
    FPieces.push_back({-1, text.substr(start, mark - start)});
    FPieces.push_back({column, std::string()});
    shown += text.substr(start, mark - start) + FValueExpressions[column];
    start = close + 1;
  }
  // One rendering buffer per column, reused for each record.
  FRendered.assign(static_cast<size_t>(count), TRendered());
  return shown;
}

// Has no where clause, so it deletes every row; BeforeWork writes it only for replace scripts,
// before any statement.
std::string TSqlCreator::BuildDeleteSql() const {
  return "delete from " + FDialect->QuoteTableName(FTableStruct->Schema, FTableStruct->Table);
}

// The first value seen for a column fixes its format for all later values of that column.
std::string TSqlCreator::ParseNumber(int index, std::string_view value, std::string_view context) {
  TNumberFormat& format = FNumberFormats[static_cast<size_t>(index)];
  if (format == nfUndefined) {
    format = FNumberParser.Detect(value);
    LogDebug("In TSqlCreator.ParseNumber, " + ColumnName(index) + " => " + NumberFormatName(format));
  }
  return FNumberParser.Normalize(value, format, context);
}

// The result either replaces the whole expression (Whole) or goes between the column's prefix and
// suffix.
void TSqlCreator::RenderValue(int index, std::string_view value, TRendered& out) {
  const size_t i = static_cast<size_t>(index);
  out.Whole = false;
  out.Text.clear();
  if (value.find('\0') != std::string_view::npos)
    throw Exception("The value of column \"" + ColumnName(index) + "\" holds a NUL character, which an SQL script cannot carry.");
  // The null-if text is compared ignoring case and turns the value into "null" before the kind is
  // looked at.
  if (!FNullIfTexts[i].empty() && SameText(FNullIfTexts[i], value)) value = "null";
  // The common cases without a copy: text, and a number already written as a plain literal.
  if (FKinds[i] == TKind::Text || FKinds[i] == TKind::Blob) {
    // Only lower-case "null" counts here; "NULL" is quoted as text.
    if (value == "null") {
      out.Text = "null";
      return;
    }
    // Without "'&", Clean would change nothing, so the value is escaped straight into the output
    // with no copy.
    if (value.find("'&") == std::string_view::npos) {
      FDialect->AppendString(out.Text, value, FNational[i]);
      out.Whole = FNational[i];
      return;
    }
  }
  // A plain literal in a column whose detected form is nfNormal is copied as it is. A column with
  // any other form falls through to normalization.
  if (FKinds[i] == TKind::Numeric && IsNumericLiteral(value)) {
    TNumberFormat& format = FNumberFormats[i];
    // Called only to detect the format; its normalized result is not used here.
    if (format == nfUndefined) ParseNumber(index, value, "SQL");  // the first value decides the column's form
    if (format == nfNormal) {
      out.Text.assign(value);
      return;
    }
  }
  std::string v(value);
  switch (FKinds[i]) {
    case TKind::Date: {
      v = ReplaceLineBreaks(Clean(v));
      std::string t = LowerCase(Trim(v));
      if (IsNullDateText(t)) {
        out.Text = "null";
        out.Whole = true;
      } else if (!FDialect->GetCurrentDateKeyword().empty() && t == FDialect->GetCurrentDateKeyword()) {
        out.Text = t;
        out.Whole = true;
      } else {
        // Converted with the column's format and quoted, but not Whole, so it lands between the
        // prefix and suffix, for example inside a string-to-date call.
        out.Text = FDialect->QuoteString(FTableStruct->GetDateFormatParser().ConvertValue(v, FDateFormats[i]));
      }
      return;
    }
    case TKind::Boolean: {
      if (Trim(v).empty() || v == "null") {
        out.Text = "null";
        return;
      }
      // Normalizing first lets "true", "false" or any number decide the value: "2" is true and "0"
      // is false.
      std::string n = ParseNumber(index, v, "SQL");
      std::string lower = LowerCase(Trim(n));
      double number = 0;
      bool truth;
      if (lower == "true" || lower == "false") truth = lower == "true";
      else if (TryStrToFloat(n, number)) truth = number != 0;
      else throw Exception("'" + n + "' is not a valid boolean value");
      // A database type containing "postgres" in any case gets True or False. Others need an
      // integer: "2" writes 2, while "0.5" passes the truth test and then throws here.
      if (StrContains(LowerCase(FTableStruct->GetDBType()), "postgres")) {
        out.Text = truth ? "True" : "False";
      } else {
        int64_t integer = 0;
        if (lower == "true" || lower == "false") integer = truth ? 1 : 0;
        else if (!TryStrToInt64(n, integer)) throw Exception("'" + n + "' is not a valid integer value");
        out.Text = std::to_string(integer);
      }
      return;
    }
    case TKind::Numeric: {
      v = ReplaceLineBreaks(Clean(v));
      std::string t = LowerCase(Trim(v));
      if (IsNullNumberText(t)) {
        out.Text = "null";
        return;
      }
      // Worked examples: "(12)" gives "-12" and "$(12.50)" gives "-12.50". For "EUR(5)", the text
      // before the bracket is dropped and the result is "5", not negative.
      std::string trimmed = Trim(v);
      size_t open = trimmed.find('(');
      if (open != std::string::npos) {
        // Accounting brackets are a minus sign: (12) and $(12.50) are negative.
        std::string inner = StrBetween(trimmed, "(", ")");
        std::string before = Trim(trimmed.substr(0, open));
        bool negative = before.empty() || before == "$" || before == "US$";
        v = negative ? "-" + Trim(inner) : inner;
      }
      // After normalization the text must be a plain literal, otherwise the record fails with the
      // original value in the message.
      out.Text = ParseNumber(index, v, "SQL");
      if (!IsNumericLiteral(out.Text))
        throw Exception("The value '" + std::string(value) + "' of the numeric column \"" + ColumnName(index) +
                        "\" is not a number.");
      return;
    }
    case TKind::Text:
    case TKind::Blob:
      if (v == "null") {
        out.Text = "null";
        return;
      }
      // Reached for text containing "'&", which is cleaned and then quoted.
      out.Text = FDialect->QuoteString(Clean(v), FNational[i]);
      out.Whole = FNational[i];
      return;
  }
}

// A column with no value in the list renders from an empty view. Unnamed columns are skipped,
// since no slot refers to them.
void TSqlCreator::RenderStatement(const TStringList& values, std::string& statement) {
  for (int i : FStatementColumns)
    RenderValue(i, i < values.Count() ? std::string_view(values[i]) : std::string_view(), FRendered[static_cast<size_t>(i)]);
  statement.clear();
  for (const TPiece& piece : FPieces) {
    if (piece.Column < 0) {
      statement += piece.Text;
      continue;
    }
    const size_t i = static_cast<size_t>(piece.Column);
    const TRendered& r = FRendered[i];
    // A Whole rendering replaces the expression; otherwise the value is put back inside it.
    if (r.Whole) {
      statement += r.Text;
    } else {
      statement += FExprPrefix[i];
      statement += r.Text;
      statement += FExprSuffix[i];
    }
  }
}

// ---- TSqlWriter ---------------------------------------------------------------------------

void TSqlWriter::SetExportOptions(TTableStruct* tableStruct) {
  // The creator gets the structure first, so its dialect exists; both keep the same structure
  // pointer.
  FCreator.SetTableStruct(tableStruct);
  SetTableStruct(tableStruct);
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  // A session that names no field means every column, as for every other target: the
  // statements then name the source's columns.
  TTableStruct* dest = GetTableStruct();
  // Filled only when the target names no column and no index map exists. This runs before the base
  // class's initialization.
  if (dest && dest->ColumnNames.Empty() && FIndexMap.Empty()) {
    dest->SetColumnNames(tableStruct.ColumnNames);
    FColumnNames.Assign(tableStruct.ColumnNames);
  }
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  // Gives the creator the source's field types for its numeric fallback.
  FCreator.InitBySourceTableStruct(tableStruct.FieldTypes);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& sampleRows) { FCreator.ReadSourceSample(sampleRows); }

void TSqlWriter::BeforeWork() {
  // Refused settings leave an existing target as it is: nothing is opened before this.
  FCreator.CheckSettings();
  Open();
  // The mode is lower-cased, so "Replace" counts too; the delete statement comes before every
  // insert.
  if (GetTableStruct() && LowerCase(GetTableStruct()->Mode) == "replace") WriteText(FCreator.BuildDeleteSql() + ";\r\n");
  FTemplate = FCreator.BuildStatementTemplate() + ";\r\n";
  LeaveOutUnnamedColumns(GetTableStruct()->ColumnNames);
  NewRow();
}

void TSqlWriter::Write() {
  // Rendering comes before WriteText, so a record that throws writes nothing at all.
  FCreator.RenderStatement(FRowValues, FStatement);
  FStatement += ";\r\n";
  NoteUnnamedValues();
  WriteText(FStatement);
}

}  // namespace quarlen
