/*
 * Checks the SQL dialect helpers TDBObjectFactory builds from a database type name: quoting of
 * names and strings, upsert statements, date and parameter expressions, and column and query text.
 * Dialect makes a fresh helper per call and records a failure naming the type when none exists.
 * LiteralExpression reads a quoted-string expression back into the text the engine would compute,
 * tracking nesting depth and SQL Server's cut of short-string concatenations, so the line-break
 * test can require both that every character survives and that the expression tree stays shallow.
 */
#include "writers/UDBHelper.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "writers/UDBObjectFactory.h"

namespace quarlen {
namespace {

// EXPECT_NE only records the failure; the type name is streamed so the report says which lookup
// found nothing.
std::unique_ptr<TDBHelper> Dialect(const std::string& type) {
  auto dialect = TDBObjectFactory::CreateDBHelper(type);
  EXPECT_NE(dialect, nullptr) << type;
  return dialect;
}

// Lookup is by exact name: "mysql" in lower case, "Postgres", "Sybase" and the empty name all give
// null, while "Azure SQL" shares the SQL Server helper class.
TEST(DBHelper, TypeNamesSelectTheirDialect) {
  EXPECT_EQ(Dialect("Azure SQL")->ClassName(), "TMsSqlDBHelper");
  EXPECT_EQ(Dialect("ODBC")->ClassName(), "TODBCDBHelper");
  EXPECT_EQ(Dialect("Redshift")->ClassName(), "TRedshiftDBHelper");
  for (const char* unknown : {"", "mysql", "Postgres", "Sybase"})
    EXPECT_EQ(TDBObjectFactory::CreateDBHelper(unknown), nullptr) << unknown;
}

struct QuoteCase {
  const char* Type;
  const char* Name;
  const char* Expected;
};

// Each dialect doubles its closing quote character inside a name (] for bracket dialects, the
// backtick for MySQL, the double quote otherwise); a name already fully quoted, even a dotted one
// such as "[dbo].[t]", is kept as it is, while "[a" lacks its closing bracket and is quoted whole.
TEST(DBHelper, NamesNeverBreakOutOfTheirQuotes) {
  const QuoteCase cases[] = {
      {"SQL Server", "order", "[order]"},
      {"SQL Server", "my]col", "[my]]col]"},
      {"SQL Server", "[dbo].[t]", "[dbo].[t]"},
      {"SQL Server", "[a", "[[a]"},
      {"Access", "x] ; drop table t; --", "[x]] ; drop table t; --]"},
      {"DBF", "[ok]", "[ok]"},
      {"MySQL", "we`ird", "`we``ird`"},
      {"MySQL", "`ok`", "`ok`"},
      {"PostgreSQL", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"PostgreSQL", "\"public\".\"t\"", "\"public\".\"t\""},
      {"SQLite", "a\"b", "\"a\"\"b\""},
      {"Oracle", "\"x", "\"\"\"x\""},
      {"DB2", "select", "\"select\""},
      {"ODBC", "two words", "\"two words\""},
  };
  // SQL Server trims blanks around schema and table; SQLite and DBF drop the schema and quote only
  // the table.
  for (const auto& c : cases) EXPECT_EQ(Dialect(c.Type)->QuoteName(c.Name), c.Expected) << c.Type << " " << c.Name;
  EXPECT_EQ(Dialect("SQL Server")->QuoteTableName(" dbo ", " t "), "[dbo].[t]");
  EXPECT_EQ(Dialect("SQLite")->QuoteTableName("main", "t"), "\"t\"");
  EXPECT_EQ(Dialect("DBF")->QuoteTableName("x", "t"), "[t]");
}

struct LiteralCase {
  const char* Type;
  const char* Text;
  const char* Expected;
};

// Single quotes are doubled in every dialect; backslashes are doubled for MySQL, Redshift and
// PostgreSQL's E'' form; line breaks stay raw for DB2, become \r and \n escapes for MySQL and
// PostgreSQL, and become character calls joined by the concatenation operator for Oracle, SQL
// Server and SQLite, where a lone "\n" is just CHR(10) with no empty quoted pieces around it.
TEST(DBHelper, StringLiteralsKeepEveryCharacter) {
  const LiteralCase cases[] = {
      {"Access", "O'Brien", "'O''Brien'"},
      {"DB2", "a\r\nb", "'a\r\nb'"},
      {"MySQL", "O'Brien \\", "'O''Brien \\\\'"},
      {"MySQL", "a\r\nb", "'a\\r\\nb'"},
      {"PostgreSQL", "O'Brien", "'O''Brien'"},
      {"PostgreSQL", "back\\'slash", "E'back\\\\''slash'"},
      {"PostgreSQL", "a\r\nb", "E'a\\r\\nb'"},
      {"Redshift", "a\\b'c", "'a\\\\b''c'"},
      {"Oracle", "a\r\nb'", "'a'||CHR(13)||CHR(10)||'b'''"},
      {"Oracle", "\n", "CHR(10)"},
      {"SQL Server", "a\nb", "'a' + CHAR(10) + 'b'"},
      {"SQLite", "x'); DROP TABLE t; --\r\n", "'x''); DROP TABLE t; --' || char(13) || char(10)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dialect(c.Type)->QuoteString(c.Text), c.Expected) << c.Type << " " << c.Text;
  // The second argument asks for national text: SQL Server then writes N'' pieces and NCHAR calls.
  EXPECT_EQ(Dialect("SQL Server")->QuoteString("a\nb", true), "N'a' + NCHAR(10) + N'b'");
}

// Reads back the literal expressions the dialects write: quoted texts (N'' too), the character
// calls, CONVERT(type, ...), parentheses and the concatenation operator. Gives the text the
// engine computes, SQL Server's silent cut of a concatenation of short strings at 8000 bytes
// (4000 characters of N'' texts) included, and the depth of the expression tree.
class LiteralExpression {
 public:
  // Text is the computed value; National marks N'' text, NCHAR or an N type in CONVERT, which
  // halves the cut limit to 4000; Depth counts concatenations along the deepest path, 0 for a
  // single operand.
  struct Value {
    std::string Text;
    bool Large = false;     // a large-value type: never cut
    bool National = false;
    int Depth = 0;
  };

  // concat is the operator to split on ("||" or "+"); cutsShortStrings enables the 8000/4000 cut
  // and is true only for SQL Server. The views point into caller storage that must outlive the
  // reader.
  LiteralExpression(std::string_view text, std::string_view concat, bool cutsShortStrings)
      : FText(text), FConcat(concat), FCuts(cutsShortStrings) {}

  // Empty Text and a failure when the expression does not read to its end.
  Value Read() {
    Value value = Expression();
    SkipBlanks();
    // Text left after the expression means the dialect wrote something this reader does not know;
    // the failure shows up to 80 characters of it.
    EXPECT_EQ(FAt, FText.size()) << "unread: " << FText.substr(FAt, 80);
    return value;
  }

 private:
  // Left-associative: each operator folds the next operand into the running value, so a flat chain
  // of n operands reaches depth n - 1, while parentheses add no depth of their own.
  Value Expression() {
    Value left = Operand();
    for (SkipBlanks(); FText.compare(FAt, FConcat.size(), FConcat) == 0; SkipBlanks()) {
      FAt += FConcat.size();
      Value right = Operand();
      left.Text += right.Text;
      left.Large = left.Large || right.Large;
      left.National = left.National || right.National;
      left.Depth = 1 + std::max(left.Depth, right.Depth);
      // The cut is applied after every concatenation: two plain 5000-byte pieces give 10000 bytes,
      // cut to 8000 unless either piece was Large.
      const size_t limit = left.National ? 4000 : 8000;
      if (FCuts && !left.Large && left.Text.size() > limit) left.Text.resize(limit);
    }
    return left;
  }

  Value Operand() {
    SkipBlanks();
    Value value;
    // A parenthesised group keeps the text, flags and depth of its inner expression.
    if (Take("(")) {
      value = Expression();
      Expect(")");
    } else if (const bool national = Take("N'"); national || Take("'")) {
      value.National = national;
      for (;;) {
        // Reads up to the next quote; a second quote right after it stands for one quote in the
        // text, and any other character ends the literal.
        const size_t quote = FText.find('\'', FAt);
        if (quote == std::string_view::npos) {
          ADD_FAILURE() << "literal without its end";
          FAt = FText.size();
          break;
        }
        value.Text.append(FText.substr(FAt, quote - FAt));
        FAt = quote + 1;
        if (!Take("'")) break;
        value.Text += '\'';
      }
      // A single literal longer than the limit counts as a large value and is never cut later,
      // e.g. 9000 plain bytes.
      value.Large = value.Text.size() > (value.National ? 4000u : 8000u);
    } else if (Take("CONVERT(")) {
      // The type runs up to the first comma; VARCHAR(MAX) or NVARCHAR(MAX) makes the result Large
      // so later concatenations keep it whole, and a leading N makes it national.
      const size_t comma = FText.find(',', FAt);
      const std::string_view type = FText.substr(FAt, comma - FAt);
      FAt = comma + 1;
      value = Expression();
      Expect(")");
      value.Large = type == "VARCHAR(MAX)" || type == "NVARCHAR(MAX)";
      value.National = type[0] == 'N';
    } else {
      // Any other operand must be one of the character calls; its decimal argument becomes one
      // character, e.g. CHR(10) gives "\n".
      const size_t open = FText.find('(', FAt);
      const std::string_view call = open == std::string_view::npos ? std::string_view() : FText.substr(FAt, open - FAt);
      EXPECT_TRUE(call == "char" || call == "CHAR" || call == "NCHAR" || call == "CHR") << FText.substr(FAt, 80);
      FAt = open + 1;
      const size_t close = FText.find(')', FAt);
      value.Text = std::string(1, static_cast<char>(std::stoi(std::string(FText.substr(FAt, close - FAt)))));
      value.National = call == "NCHAR";
      FAt = close + 1;
    }
    return value;
  }

  void SkipBlanks() {
    while (FAt < FText.size() && FText[FAt] == ' ') ++FAt;
  }
  bool Take(std::string_view what) {
    // On a mismatch FAt stays where it was, so the caller can try another token.
    if (FText.compare(FAt, what.size(), what) != 0) return false;
    FAt += what.size();
    return true;
  }
  // A missing token only records a failure, and reading goes on from the same position.
  void Expect(std::string_view what) { EXPECT_TRUE(Take(what)) << "expected " << what << " at " << FText.substr(FAt, 80); }

  std::string_view FText;
  std::string_view FConcat;
  bool FCuts;
  size_t FAt = 0;
};

// A text of at least `lines` line breaks, at its start and end too: CR LF, LF, LF (an empty
// line between) and CR in turn, lines of `lineLength` characters with a quote at their end.
std::string ManyLineBreaks(int lines, size_t lineLength) {
  // With 4 lines of length 3 the text is "\nyy'\r\nxx'\n\nxx'\r": a leading LF, then each break in
  // turn, with lines of two letters and a quote.
  const char* const breaks[] = {"\r\n", "\n", "\n", "\r"};
  std::string text = "\n";
  for (int i = 0; i < lines; ++i) {
    // Every fourth line (i % 4 == 2) has no text, so two LFs meet and leave an empty line.
    if (i % 4 != 2) text += std::string(lineLength - 1, i % 2 ? 'x' : 'y') + "'";
    text += breaks[i % 4];
  }
  return text;
}

// For each dialect and national choice, quotes each text, reads the literal back and requires the
// exact text and a depth of at most 64.
TEST(DBHelper, ValuesOfManyLineBreaksKeepASmallDepth) {
  struct Chain {
    const char* Type;
    bool National;
    const char* Concat;
  };
  const Chain chains[] = {{"SQLite", false, "||"}, {"Oracle", false, "||"}, {"Oracle", true, "||"},
                          {"SQL Server", false, "+"}, {"SQL Server", true, "+"}};
  struct Text {
    int Lines;
    size_t LineLength;
  };
  // The engines refuse deeper trees than 1000 (SQLite), a flat chain reached that at 500
  // line breaks; long lines pass SQL Server's 8000 bytes of short strings in one group of
  // pieces and over several.
  const Text texts[] = {{1, 3}, {40, 3}, {499, 3}, {500, 3}, {600, 3}, {5000, 3}, {100000, 1}, {6, 3000}, {60, 500}};
  for (const Chain& chain : chains) {
    for (const Text& t : texts) {
      const std::string text = ManyLineBreaks(t.Lines, t.LineLength);
      const std::string literal = Dialect(chain.Type)->QuoteString(text, chain.National);
      LiteralExpression::Value value =
          LiteralExpression(literal, chain.Concat, std::string(chain.Type) == "SQL Server").Read();
      // Comparing with == inside EXPECT_TRUE keeps a failure report to the row's parameters rather
      // than texts that can reach hundreds of thousands of characters.
      EXPECT_TRUE(value.Text == text) << chain.Type << " " << chain.National << " " << t.Lines << "x" << t.LineLength;
      EXPECT_LE(value.Depth, 64) << chain.Type << " " << t.Lines;
    }
  }
  // Up to 32 pieces a value stays one flat chain; beyond, the groups are parenthesised.
  EXPECT_EQ(Dialect("SQLite")->QuoteString("a\r\n\nb"), "'a' || char(13) || char(10) || char(10) || 'b'");
  // The expected 33-break SQLite literal: one parenthesised group of 32 char(10) calls, then the
  // 33rd in a group of its own.
  std::string group = "char(10)";
  for (int i = 1; i < 32; ++i) group += " || char(10)";
  EXPECT_EQ(Dialect("SQLite")->QuoteString(std::string(33, '\n')), "(" + group + ") || (char(10))");
}

// MySQL and PostgreSQL leave the key out of the update list, Oracle merges on the key column, SQL
// Server finds the key's parameter from column "id" for key "ID" while updating every column, DB2
// updates every column through the merge alias, and SQLite uses INSERT OR REPLACE; parts are
// joined by CRLF.
TEST(DBHelper, UpsertTexts) {
  TStringList columns{"id", "name", "ID2"};
  TStringList values{":p_id_0", ":p_name_0", ":p_ID2_0"};
  EXPECT_EQ(Dialect("MySQL")->GetUpsertSql("", "t", "id", columns, values),
            "INSERT INTO `t` (`id`,`name`,`ID2`)\r\nVALUES (:p_id_0,:p_name_0,:p_ID2_0)\r\n"
            "ON DUPLICATE KEY UPDATE `name`=:p_name_0,`ID2`=:p_ID2_0");
  EXPECT_EQ(Dialect("PostgreSQL")->GetUpsertSql("s", "t", "id", columns, values),
            "WITH upsert AS (UPDATE \"s\".\"t\" SET \"name\"=:p_name_0,\"ID2\"=:p_ID2_0 WHERE \"id\"=:p_id_0 RETURNING *)\r\n"
            "INSERT INTO \"s\".\"t\" (\"id\",\"name\",\"ID2\") SELECT :p_id_0,:p_name_0,:p_ID2_0 WHERE NOT EXISTS "
            "(SELECT * FROM upsert)");
  EXPECT_EQ(Dialect("Oracle")->GetUpsertSql("", "t", "ID2", columns, values),
            "MERGE INTO \"t\" USING dual ON (\"ID2\"=:p_ID2_0)\r\nWHEN MATCHED THEN UPDATE SET \"id\"=:p_id_0,"
            "\"name\"=:p_name_0\r\nWHEN NOT MATCHED THEN INSERT (\"id\",\"name\",\"ID2\")\r\nVALUES "
            "(:p_id_0,:p_name_0,:p_ID2_0)");
  EXPECT_EQ(Dialect("SQL Server")->GetUpsertSql("", "t", "ID", columns, values),
            "if not exists (select 1 from [t] where [ID]=:p_id_0)\r\n\tinsert into [t] ([id],[name],[ID2]) values "
            "(:p_id_0,:p_name_0,:p_ID2_0)\r\nelse\r\n\tupdate [t] set [id]=:p_id_0,[name]=:p_name_0,[ID2]=:p_ID2_0 "
            "where [ID]=:p_id_0");
  EXPECT_EQ(Dialect("DB2")->GetUpsertSql("", "t", "id", TStringList{"id", "v"}, TStringList{":a", ":b"}),
            "MERGE INTO \"t\" AS tab\r\nUSING (VALUES\r\n\t(:a,:b)\r\n) AS merge (\"id\",\"v\")\r\n"
            "ON tab.\"id\" = merge.\"id\"\r\nWHEN MATCHED THEN\r\n\tUPDATE SET tab.\"id\"=merge.\"id\",tab.\"v\"=merge.\"v\"\r\n"
            "WHEN NOT MATCHED THEN\r\n\tINSERT (\"id\",\"v\")\r\n\tVALUES (merge.\"id\",merge.\"v\")");
  EXPECT_EQ(Dialect("SQLite")->GetUpsertSql("", "t", "id", TStringList{"id"}, TStringList{":a"}),
            "INSERT OR REPLACE INTO \"t\" (\"id\")\r\nVALUES (:a)");
  // The key compare that leaves the key out of the update list counts letter case.
  EXPECT_EQ(Dialect("MySQL")->GetUpsertSql("", "t", "ID", TStringList{"id"}, TStringList{":a"}),
            "INSERT INTO `t` (`id`)\r\nVALUES (:a)\r\nON DUPLICATE KEY UPDATE `id`=:a");
  // Access, DBF and ODBC report no upsert, and asking for one raises an error whose text ErrorOf
  // captures as non-empty.
  for (const char* type : {"Access", "DBF", "ODBC"}) {
    EXPECT_FALSE(Dialect(type)->HasUpsert());
    EXPECT_NE(test::ErrorOf([&] { Dialect(type)->GetUpsertSql("", "t", "id", columns, values); }), "");
  }
  // A key that is not among the columns is an error for Oracle.
  EXPECT_NE(test::ErrorOf([&] { Dialect("Oracle")->GetUpsertSql("", "t", "nope", columns, values); }), "");
}

// Oracle picks to_timestamp or to_date by field type and Access has no function; SQL Server wraps
// a parameter in convert to the given type while MySQL uses the bare :name.
TEST(DBHelper, StringToDateAndParameterExpressions) {
  EXPECT_EQ(Dialect("Oracle")->GetStringToDateFunction(ftTimeStamp), "to_timestamp");
  EXPECT_EQ(Dialect("Oracle")->GetStringToDateFunction(ftDate), "to_date");
  EXPECT_EQ(Dialect("MySQL")->GetStringToDateFunction(ftDateTime), "str_to_date");
  EXPECT_EQ(Dialect("Access")->GetStringToDateFunction(ftDateTime), "");
  EXPECT_EQ(Dialect("SQL Server")->GetParamExpr("p_a_0", "nvarchar(10)"), "convert(nvarchar(10),:p_a_0)");
  EXPECT_EQ(Dialect("MySQL")->GetParamExpr("p_a_0", "int"), ":p_a_0");
  EXPECT_EQ(Dialect("Oracle")->GetCurrentDateKeyword(), "sysdate");
}

TEST(DBHelper, LiveDatabaseTexts) {
  TColumnDefinition column{"c", "varchar(10)", true, true, true, "x"};
  EXPECT_EQ(Dialect("MySQL")->GetColumnDefinition(column), "`c` varchar(10) DEFAULT 'x'  not null  AUTO_INCREMENT");
  EXPECT_EQ(Dialect("Access")->GetColumnDefinition(column), "[c] AUTOINCREMENT");
  // Oracle appends a ROWNUM condition, SQL Server inserts top after select, and DB2 appends fetch
  // first.
  EXPECT_EQ(Dialect("Oracle")->LimitRows("select * from t", 5), "select * from t where ROWNUM <= 5");
  EXPECT_EQ(Dialect("SQL Server")->LimitRows("select * from t", 5), "select top 5 * from t");
  EXPECT_EQ(Dialect("DB2")->LimitRows("select 1", 2), "select 1 fetch first 2 rows only");
  EXPECT_EQ(Dialect("Oracle")->GetFormatExpr("d", "yyyy"), "to_char(\"d\",'yyyy') \"d\"");
  TColumnDefinition before{"c", "int", false, false, false, ""};
  TColumnDefinition after{"c", "bigint", true, false, false, "0"};
  // PostgreSQL writes one ALTER per changed property, type, then default, then not null, joined by
  // ";\r\n".
  EXPECT_EQ(Dialect("PostgreSQL")->GetAlterColumnSql("t", before, after),
            "ALTER TABLE t ALTER COLUMN c TYPE bigint;\r\nALTER TABLE t ALTER COLUMN c SET DEFAULT 0;\r\n"
            "ALTER TABLE t ALTER COLUMN c SET NOT NULL;");
  TStringList types{"a=varchar(15000)", "b=varchar(6000)", "c=varchar(100)"};
  // MySQL turns varchar(15000) and varchar(6000) into text and keeps varchar(100).
  Dialect("MySQL")->AdjustColumnType(types);
  EXPECT_EQ(types.Join(","), "a=text,b=text,c=varchar(100)");
  TStringList dbf{"a=varchar(255)", "b=varchar(20)", "c=datetime", "d=integer"};
  // With "dfAuto", DBF caps varchar(255) to char(254), keeps the length 20 as char, and maps
  // datetime to date and integer to numeric.
  Dialect("DBF")->AdjustColumnType(dbf, "dfAuto");
  EXPECT_EQ(dbf.Join(","), "a=char(254),b=char(20),c=date,d=numeric");
  EXPECT_EQ(Dialect("SQL Server")->DialectCount(), 100);
  EXPECT_FALSE(Dialect("PostgreSQL")->DialectFlag1());
  EXPECT_TRUE(Dialect("Oracle")->DialectFlag15());
}

}  // namespace
}  // namespace quarlen
