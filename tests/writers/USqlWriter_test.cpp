/*
 * Tests the SQL script writer end to end by configuring a target table, feeding rows and comparing
 * the written script byte for byte. The fixture swaps in the database date-format parser factory
 * for its lifetime, and the Script helper drives the writer through SetExportOptions,
 * InitBySourceTableStruct, BeforeWork, NewRow/SetValue/Write per row and AfterWork. The cases
 * cover parameter names, statement modes, value conversion, per-record failures, date literals,
 * refused settings and stored fixture scripts for databases without a test server.
 */
#include "writers/USqlWriter.h"

#include <gtest/gtest.h>

#include "app/URtl.h"
#include "support/TestSupport.h"
#include "text/UDateFormatParser.h"
#include "writers/UDBConvertObjectFactory.h"

namespace quarlen {
namespace {

// Table is the export target and Source the structure read from; Configure keeps both on the same
// column list.
class SqlWriterTest : public test::HomeTest {
 protected:
  // Replaces the global factory hook with the database one so date columns render as database
  // expressions, and keeps the previous hook in FSaved.
  SqlWriterTest() {
    FSaved = TTableStruct::CreateDateFormatParser;
    TTableStruct::CreateDateFormatParser = TDBConvertObjectFactory::CreateDateFormatParser;
  }
  // Restores the hook so tests outside this fixture see the factory they had before.
  ~SqlWriterTest() override { TTableStruct::CreateDateFormatParser = FSaved; }

  // Writes the rows through a writer set up like the export options do; returns the script.
  std::string Script(const std::vector<std::vector<std::string>>& rows) {
    TSqlWriter writer;
    writer.SetFileName(File("out.sql"));
    writer.SetEncoding("UTF-8");
    writer.SetExportOptions(&Table);
    writer.InitBySourceTableStruct(Source);
    // BeforeWork must run after the structures are set and before the first row; AfterWork closes
    // the script before it is read back.
    writer.BeforeWork();
    for (const auto& row : rows) {
      writer.NewRow();
      for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
      writer.Write();
    }
    writer.AfterWork();
    return test::ReadFile(File("out.sql"));
  }

  void Configure(const std::string& dbType, const std::string& mode, TStringList columns) {
    Table.SetDBType(dbType);
    Table.Mode = mode;
    Table.Table = "t";
    Table.ColumnNames = columns;
    Source.ColumnNames = columns;
  }

  TTableStruct Table, Source;
  std::function<std::unique_ptr<TDateFormatParser>(const std::string&)> FSaved;
};

// A parameter name is "p_", the sanitised name and "_0". Blanks and punctuation become "_", CR and
// LF are dropped, "/" ends the name, and the long name keeps only its first 26 characters
// ("a_very_long_column_name_of").
TEST(SqlParamName, SanitisedAndCut) {
  EXPECT_EQ(MakeSqlParamName("Order Date"), "p_Order_Date_0");
  EXPECT_EQ(MakeSqlParamName("a.b-c:d\"e'f\r\ng"), "p_a_b_c_d_e_fg_0");
  EXPECT_EQ(MakeSqlParamName("net/gross"), "p_net_0");
  EXPECT_EQ(MakeSqlParamName("a_very_long_column_name_of_many_words"), "p_a_very_long_column_name_of_0");
}

// Replace adds a delete before the insert. Update matches the key "ID" to column "id" regardless
// of case and moves it into the where clause. MySQL's Upsert sets every column again on a
// duplicate key.
TEST_F(SqlWriterTest, StatementsOfEachMode) {
  Configure("MySQL", "Insert", {"id", "name"});
  Source.FieldTypes = {{"id", ftInteger}, {"name", ftString}};
  EXPECT_EQ(Script({{"1", "a"}}), "insert into `t` (`id`,`name`) \r\n  values (1,'a') ;\r\n");
  Table.Mode = "Replace";
  EXPECT_EQ(Script({{"1", "a"}}), "delete from `t`;\r\ninsert into `t` (`id`,`name`) \r\n  values (1,'a') ;\r\n");
  Table.Mode = "Update";
  Table.UpdateKey = "ID";
  EXPECT_EQ(Script({{"1", "a"}}), "update `t` set `name`='a'\r\nwhere `id`=1 ;\r\n");
  Table.Mode = "Upsert";
  EXPECT_EQ(Script({{"1", "a"}}),
            "INSERT INTO `t` (`id`,`name`)\r\nVALUES (1,'a')\r\nON DUPLICATE KEY UPDATE `id`=1,`name`='a';\r\n");
}

// "a b" and "a_b" both sanitise to p_a_b_0, so the second gets the suffix "_001". The row's values
// look like those placeholders and are still written literally, which a placeholder replaced again
// after an earlier one was filled in would not allow.
TEST_F(SqlWriterTest, ValuesAreFilledInOnePass) {
  // Columns a and a_0 share a parameter prefix; values look like placeholders.
  Configure("PostgreSQL", "Insert", {"a b", "a_b", "c"});
  TSqlWriter writer;
  writer.SetExportOptions(&Table);
  // The template can be built from the export options alone, before any file or source is set, to
  // read the parameter names.
  writer.Creator().BuildStatementTemplate();
  EXPECT_EQ(writer.Creator().ParamNames().Join(","), "p_a_b_0,p_a_b_0_001,p_c_0");
  EXPECT_EQ(Script({{":p_a_b_0_001", ":p_c_0", "ParamName"}}),
            "insert into \"t\" (\"a b\",\"a_b\",\"c\") \r\n  values (':p_a_b_0_001',':p_c_0','ParamName') ;\r\n");
}

TEST_F(SqlWriterTest, NumbersNullsAndBooleans) {
  Configure("PostgreSQL", "Insert", {"n", "m", "b", "s"});
  // The source types give n a float and m an integer; the target types set below add the boolean
  // and string columns.
  Source.FieldTypes = {{"n", ftFloat}, {"m", ftInteger}};
  Table.FieldTypes = {};
  Table.NullIfTexts.Add("s=-");
  Table.NullIfTexts.Add("b=unknown");
  // Boolean columns come from the target's own field types.
  Table.FieldTypes = {{"n", ftFloat}, {"m", ftInteger}, {"b", ftBoolean}, {"s", ftString}};
  // "(12)" and "$(1,200.50)" become negative numbers, and "N/A" or an empty value in an integer
  // column becomes null. The booleans "yes" and "0" become True and False. In the string column
  // "null" gives null but "NULL" is kept as text, and the NullIfTexts entries turn "-" in s and
  // "unknown" in b into null.
  EXPECT_EQ(Script({{"(12)", "N/A", "yes", "null"},
                    {"1,234.5", "", "0", "NULL"},
                    {"$(1,200.50)", "7", "unknown", "-"}}),
            "insert into \"t\" (\"n\",\"m\",\"b\",\"s\") \r\n  values (-12,null,True,null) ;\r\n"
            "insert into \"t\" (\"n\",\"m\",\"b\",\"s\") \r\n  values (1234.5,null,False,'NULL') ;\r\n"
            "insert into \"t\" (\"n\",\"m\",\"b\",\"s\") \r\n  values (-1200.50,7,null,null) ;\r\n");
}

TEST_F(SqlWriterTest, AValueThatIsNoNumberFailsItsRecordOnly) {
  Configure("SQLite", "Insert", {"n"});
  Source.FieldTypes = {{"n", ftInteger}};
  TSqlWriter writer;
  writer.SetFileName(File("out.sql"));
  writer.SetExportOptions(&Table);
  writer.InitBySourceTableStruct(Source);
  writer.BeforeWork();
  // An injection attempt, trailing letters and an embedded NUL are each refused on Write without
  // ending the script; only the later valid row appears in the output.
  for (const char* bad : {"1); DROP TABLE t; --", "12abc", "1\0" "2"}) {
    writer.NewRow();
    // The third literal holds a NUL byte, so its length 3 is given explicitly; the others are
    // measured up to their terminator.
    writer.SetValue(0, std::string_view(bad, bad[1] == '\0' ? 3 : std::char_traits<char>::length(bad)));
    EXPECT_NE(test::ErrorOf([&] { writer.Write(); }), "") << bad;
  }
  writer.NewRow();
  writer.SetValue(0, "5");
  writer.Write();
  writer.AfterWork();
  EXPECT_EQ(test::ReadFile(File("out.sql")), "insert into \"t\" (\"n\") \r\n  values (5) ;\r\n");
}

TEST_F(SqlWriterTest, DatesThroughTheDatabaseParser) {
  Configure("Oracle", "Insert", {"d", "ts"});
  Table.DateFormats.Add("d=yyyy-mm-dd");
  Table.DateFormats.Add("ts=yyyy-mm-ddThh24:mi:ss.fffTZR");
  // The Oracle date becomes to_date and the time-zone timestamp a TO_TIMESTAMP_TZ wrapped back to
  // a date. In the second row "1900-01-01" is written as null and "SYSDATE" as sysdate.
  EXPECT_EQ(Script({{"2024-05-17", "2024-05-17T10:20:30.123+02:00"}, {"1900-01-01", "SYSDATE"}}),
            "insert into \"t\" (\"d\",\"ts\") \r\n  values (to_date('2024-05-17','YYYY-MM-DD'),"
            "TO_DATE(to_char(TO_TIMESTAMP_TZ('2024-05-17T10:20:30.123+02:00','YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM'),"
            "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')) ;\r\n"
            "insert into \"t\" (\"d\",\"ts\") \r\n  values (null,sysdate) ;\r\n");
  // A quote in a date format stays inside its literal.
  Configure("MySQL", "Insert", {"d"});
  Table.DateFormats.Clear();
  Table.DateFormats.Add("d=dd'mm");
  // The quote in the format is doubled inside MySQL's format literal.
  EXPECT_EQ(Script({{"x"}}), "insert into `t` (`d`) \r\n  values (str_to_date('x','%d''%m')) ;\r\n");
}

// Each case is a database, mode and update key that the writer refuses. Every refusal must raise
// while the previous out.sql keeps its "old" content and no .bak copy appears.
TEST_F(SqlWriterTest, RefusedSettingsLeaveTheTargetAlone) {
  struct Case {
    const char* DB;
    const char* Mode;
    const char* Key;
  } cases[] = {{"MySQL", "Update", ""},  {"MySQL", "Upsert", "nope"}, {"PostgreSQL", "update", " "},
               {"Access", "Upsert", "id"}, {"Sybase", "Insert", ""},   {"", "Insert", ""}};
  test::WriteFile(File("out.sql"), "old");
  for (const auto& c : cases) {
    Configure(c.DB, c.Mode, {"id", "v"});
    Table.UpdateKey = c.Key;
    EXPECT_NE(test::ErrorOf([&] { Script({{"1", "2"}}); }), "") << c.DB << " " << c.Mode;
    EXPECT_EQ(test::ReadFile(File("out.sql")), "old");
    EXPECT_FALSE(test::PathExists(File("out.sql.bak")));
  }
  // Columns without a name are left out of the statements: with nothing else there is none.
  Configure("SQLite", "Insert", {"", ""});
  // Columns with empty names are left out, so a target whose every column is unnamed is refused
  // with this message.
  EXPECT_EQ(test::ErrorOf([&] { Script({{"1", "2"}}); }),
            "The SQL script has no column to write: no column of the target has a name.");
  EXPECT_EQ(test::ReadFile(File("out.sql")), "old");
}

}  // namespace
}  // namespace quarlen

namespace quarlen {
namespace {

// Byte-exact scripts of the databases no test server runs, one fixture per kind of statement.
TEST_F(SqlWriterTest, ScriptsOfTheDatabasesWithoutATestServer) {
  // Fixtures live in the sql folder of the test data, named after the database without blanks plus
  // the mode, for example "SQLServer-Update.sql".
  const std::string dir = std::string(QUARLEN_TEST_DATA) + "/sql/";
  for (const char* db : {"Oracle", "SQL Server", "DB2", "Access", "DBF"}) {
    for (const char* mode : {"Insert", "Update", "Upsert", "Replace"}) {
      // Access and DBF are refused for Upsert, as the previous test shows for Access, so they have
      // no such fixture.
      if ((std::string(db) == "Access" || std::string(db) == "DBF") && std::string(mode) == "Upsert") continue;
      Configure(db, mode, {"id", "na]me", "when"});
      Table.Schema = "dbo";
      Table.UpdateKey = "id";
      Table.DateFormats.Clear();
      Table.DateFormats.Add("when=dd.mm.yyyy");
      Source.FieldTypes = {{"id", ftInteger}};
      // The first row has a quote and a CR LF in a value, and the column "na]me" has a bracket to
      // quote; the second row is all empty.
      std::string script = Script({{"1", "O'Brien\r\nx", "17.05.2020"}, {"2", "", ""}});
      std::string name = dir + StringReplace(db, " ", "") + "-" + mode + ".sql";
      // With QUARLEN_WRITE_FIXTURES set, the current output is stored as the fixture first, so the
      // comparison then checks nothing.
      if (getenv("QUARLEN_WRITE_FIXTURES")) test::WriteFile(name, script);
      EXPECT_EQ(script, test::ReadFile(name)) << name;
    }
  }
}

}  // namespace
}  // namespace quarlen
