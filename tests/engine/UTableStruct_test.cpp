/*
 * Tests of how a table structure judges its columns from sample rows. FromColumns turns columns
 * into the row list that both sample readers take. ReadSourceSampleForFieldTypes fills FieldTypes
 * by column name, while ReadSourceSampleForFormats fills DateFormats and NumericColumns. Around
 * these sit the field-type group predicates, the database name lookups, Clear and the choice of
 * date parser by database type.
 */
#include "engine/UTableStruct.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"
#include "text/UDateFormatParser.h"

namespace quarlen {
namespace {

// Sample rows from columns: columns[c][r] is the value of column c in row r.
TSampleRows FromColumns(const std::vector<std::vector<std::string>>& columns) {
  // The row count comes from the first column, so at least one column must be given and none may
  // be longer than the first.
  TSampleRows rows(columns.front().size());
  for (const auto& column : columns)
    for (size_t r = 0; r < column.size(); ++r) rows[r].Add(column[r]);
  return rows;
}

TEST(FieldTypeGroups, EveryTypeInItsGroups) {
  struct Case { TFieldType type; bool numeric, binary, memo, dateTime; };
  const Case cases[] = {
      {ftSmallint, true, false, false, false}, {ftInteger, true, false, false, false},
      {ftWord, true, false, false, false},     {ftFloat, true, false, false, false},
      {ftCurrency, true, false, false, false}, {ftBCD, true, false, false, false},
      {ftAutoInc, true, false, false, false},  {ftLargeint, true, false, false, false},
      {ftVarBytes, false, true, false, false}, {ftBlob, false, true, false, false},
      {ftGraphic, false, true, false, false},  {ftOraBlob, false, true, false, false},
      {ftMemo, false, false, true, false},     {ftFmtMemo, false, false, true, false},
      {ftOraClob, false, false, true, false},  {ftWideMemo, false, false, true, false},
      {ftDate, false, false, false, true},     {ftTime, false, false, false, true},
      {ftDateTime, false, false, false, true}, {ftTimeStamp, false, false, false, true},
      {ftBoolean, false, false, false, false}, {ftBytes, false, false, false, false},
      {ftFMTBcd, false, false, false, false},  {ftString, false, false, false, false},
      {ftUnknown, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(IsNumericFieldType(c.type), c.numeric);
    EXPECT_EQ(IsBinaryFieldType(c.type), c.binary);
    EXPECT_EQ(IsMemoFieldType(c.type), c.memo);
    // A blob is any binary or memo type.
    EXPECT_EQ(IsBlobFieldType(c.type), c.binary || c.memo);
    EXPECT_EQ(IsDateTimeFieldType(c.type), c.dateTime);
  }
}

TEST(FieldTypeGroups, DatabaseTypeNames) {
  EXPECT_EQ(GetDBTypeDisplayName("MsSql"), "SQL Server");
  EXPECT_EQ(GetDBTypeDisplayName("Postgres"), "PostgreSQL");
  // Both lookups compare exactly, and a name they do not know comes back unchanged.
  EXPECT_EQ(GetDBTypeDisplayName("mssql"), "mssql");  // exact comparison
  EXPECT_EQ(GetDBTypeFromShortName("Mdb"), "Access");
  EXPECT_EQ(GetDBTypeFromShortName("PG"), "Postgres");
  EXPECT_EQ(GetDBTypeFromShortName("pg"), "pg");
}

TEST(TableStruct, FieldTypesFromSamples) {
  const std::string longText(256, 'x');
  struct Case { const char* name; std::vector<std::string> values; TFieldType expected; };
  // Empty values leave a type as it is (large, date), a single 256-character value makes a memo,
  // times with milliseconds make a timestamp, and six-digit yymmdd values stay integers.
  const std::vector<Case> cases = {
      {"int", {"1", "22", "333"}, ftInteger},
      {"large", {"1", "3000000000", ""}, ftLargeint},
      {"float", {"1.5", "2", "N/A"}, ftFloat},
      {"text", {"a", "1", "2"}, ftString},
      {"padded", {"007", "x", "1"}, ftString},
      {"memo", {"1", longText, "2"}, ftMemo},
      {"date", {"2024-01-15", "2023-12-31", ""}, ftDateTime},
      {"stamp", {"2024-01-15 10:20:30.123", "2024-01-16 11:20:30.456", "2024-01-17 12:20:30.789"},
       ftTimeStamp},
      {"empty", {"", "", ""}, ftString},
      // A value that fails the detector's year test is no date column (no empty format).
      {"year3024", {"3024.01.15", "3024.02.15", "3024.03.15"}, ftString},
      {"yymmdd", {"240115", "240116", "240117"}, ftInteger},
  };
  TTableStruct table;
  std::vector<std::vector<std::string>> columns;
  for (const auto& c : cases) {
    table.ColumnNames.Add(c.name);
    columns.push_back(c.values);
  }
  // One call judges every column, each under its own name.
  table.ReadSourceSampleForFieldTypes(FromColumns(columns));
  for (const auto& c : cases) EXPECT_EQ(table.FieldTypes.at(c.name), c.expected) << c.name;
}

TEST(TableStruct, FieldTypesWithoutSamplesAreStrings) {
  TTableStruct table;
  table.ColumnNames = TStringList{"a", "b"};
  table.ReadSourceSampleForFieldTypes({});
  // Without sample rows, every named column is a string.
  EXPECT_EQ(table.FieldTypes, (TFieldTypeDict{{"a", ftString}, {"b", ftString}}));
}

TEST(TableStruct, DuplicateNamesKeepTheLaterColumnsType) {
  TTableStruct table;
  table.ColumnNames = TStringList{"a", "a"};
  table.ReadSourceSampleForFieldTypes(FromColumns({{"1", "2"}, {"x", "y"}}));
  // There is one entry per name: the later column's strings replace the earlier column's integers.
  EXPECT_EQ(table.FieldTypes, (TFieldTypeDict{{"a", ftString}}));
  table.ReadSourceSampleForFormats(FromColumns({{"1", "2"}, {"x", "y"}}));
  EXPECT_EQ(table.NumericColumns, (TStringList{"a", "a"}));  // both judged by the first
}

TEST(TableStruct, MoreNamesThanValuesRaises) {
  TTableStruct table;
  table.ColumnNames = TStringList{"a", "b", "c"};
  try {
    // Three names against two values per row raises for the first column that has no value, c at
    // index 2.
    table.ReadSourceSampleForFieldTypes(FromColumns({{"1"}, {"2"}}));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Column Count should not > 2\r\n TTableStruct.ReadSourceSampleForFieldTypes, FieldName: c "
              "FieldIndex: 2 >  Source Column Count: 2 - 1");
  }
  table.ReadSourceSampleForFormats(FromColumns({{"1"}, {"2"}}));  // skips silently
  EXPECT_EQ(table.NumericColumns, (TStringList{"a", "b"}));
}

TEST(TableStruct, FormatsAndNumericColumns) {
  TTableStruct table;
  table.ColumnNames = TStringList{"d", "n", "t"};
  // Column d is a date column, n is numeric with an integer and a decimal, and t is text in
  // neither list.
  table.ReadSourceSampleForFormats(FromColumns({{"2024-01-15", "2023-12-31"}, {"1", "2.5"}, {"a", "b"}}));
  EXPECT_EQ(table.DateFormats.Count(), 1);
  EXPECT_EQ(table.DateFormats.Names(0), "d");
  EXPECT_FALSE(table.DateFormats.ValueFromIndex(0).empty());
  EXPECT_EQ(table.NumericColumns, (TStringList{"n"}));

  table.ReadSourceSampleForFormats({});  // no rows: the earlier results stay
  EXPECT_EQ(table.NumericColumns, (TStringList{"n"}));
}

TEST(TableStruct, ClearKeepsCollationsAndResetsMode) {
  TTableStruct table;
  EXPECT_EQ(table.Mode, "");
  table.ColumnNames = TStringList{"a"};
  table.ColumnCollations = TStringList{"a=Latin1_General_CI_AS"};
  table.Table = "t";
  table.FieldTypes["a"] = ftInteger;
  table.Clear();
  // A new table's mode is empty, yet Clear sets it to Replace; names, types and the table go,
  // while collations stay.
  EXPECT_EQ(table.Mode, "Replace");
  EXPECT_TRUE(table.ColumnNames.Empty());
  EXPECT_TRUE(table.FieldTypes.empty());
  EXPECT_EQ(table.Table, "");
  EXPECT_EQ(table.ColumnCollations.Count(), 1);
}

TEST(TableStruct, DatabaseTypeChoosesTheParser) {
  TTableStruct table;
  TDateFormatParser* base = &table.GetDateFormatParser();
  table.SetDBType("");
  EXPECT_EQ(&table.GetDateFormatParser(), base);  // same name: nothing happens
  int made = 0;
  // The static factory is wrapped to count the parsers it makes and is put back right away, so
  // later tests get the plain factory.
  auto saved = TTableStruct::CreateDateFormatParser;
  TTableStruct::CreateDateFormatParser = [&](const std::string& type) {
    ++made;
    return saved(type);
  };
  table.SetDBType("Oracle");
  // Setting the same type again makes no new parser.
  table.SetDBType("Oracle");
  TTableStruct::CreateDateFormatParser = saved;
  EXPECT_EQ(made, 1);
  EXPECT_EQ(table.GetDBType(), "Oracle");
}

}  // namespace
}  // namespace quarlen
