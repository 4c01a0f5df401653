// SQL scripts written by quarlencmd, run by the real database clients (sqlite3, psql, mariadb)
// against servers this program starts on 127.0.0.1 under a temporary folder; the table is read
// back and compared with the source, hostile values included.
#include <filesystem>
#include <gtest/gtest.h>

#include "support/DBServers.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

// Header names with quotes and brackets; values with quotes, backslashes (before a quote and
// at the end), CR LF, a tab, an emoji, an injection attempt and placeholder look-alikes.
const char* const kSource =
    "id,name,\"say \"\"hi\"\"\",br[ack]et,amount\r\n"
    "1,O'Brien,a,b,1.5\r\n"
    "2,back\\slash\\,\"quote\\'s\",\\\\,-3\r\n"
    "3,\"x'); DROP TABLE t; --\",:p_name_0,ParamName,0\r\n"
    "4,\"line1\r\nline2\",\"tab\there\",emoji \xF0\x9F\x98\x80,12.25\r\n"
    "5,\"'' \"\"\"\" '\",:p_say__hi__0,:p_br_ack_et_0,7\r\n"
    "6,,NULL,\\',\r\n";

const char* const kNumeric = "id,amount";

// Values of 600 line breaks and more (CR LF, lone LF and CR, breaks one after another, at the
// start and the end, quotes between them), which a flat chain of character calls took past
// SQLite's expression depth.
std::string ManyLineBreaksSource() {
  auto lines = [](int count, const std::string& line) {
    const char* const breaks[] = {"\r\n", "\n", "\n", "\r"};
    std::string text = "\r\n";
    for (int i = 0; i < count; ++i) text += (i % 4 == 2 ? "" : line) + breaks[i % 4];
    return text;
  };
  return "id,name,\"say \"\"hi\"\"\",br[ack]et,amount\r\n"
         "1,\"" + lines(600, "x") + "\",\"" + lines(1500, "O'Brien") + "\",\"" + std::string(700, '\n') + "\",1\r\n"
         "2,\"" + lines(499, "a") + "\",\"" + lines(500, "b") + "\",\"" + lines(40, std::string(300, 'c')) + "\",2\r\n";
}

struct Engine {
  std::string Name;      // database type name of the session
  std::string Create;    // statements that make an empty table "order"
  // Runs a script file; returns the exit status (output into *out).
  std::function<int(const std::string& script, std::string* out)> Run;
  // The table as JSON rows.
  std::function<std::string()> Dump;
};

class SqlEngines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new test::TempDir();
    fs::permissions(Dir->Path(), fs::perms::all);
    Postgres_.Start(Dir->File("pg"));
    MariaDB_.Start(Dir->File("my"));
    ASSERT_EQ(test::RunCommand(MariaDB_.Client("", "create database q character set utf8mb4") + " 2>&1"), 0);
  }
  static void TearDownTestSuite() {
    Postgres_.Stop();
    MariaDB_.Stop();
    delete Dir;
  }

  static Engine SQLite() {
    std::string db = Dir->File("t.sqlite");
    return {"SQLite",
            "drop table if exists \"order\"; create table \"order\" (id integer primary key, name text, "
            "\"say \"\"hi\"\"\" text, \"br[ack]et\" text, amount real);",
            [db](const std::string& script, std::string* out) {
              return test::RunCommand("sqlite3 -bail " + db + " < " + script + " 2>&1", out);
            },
            [db] {
              std::string out;
              test::RunCommand("/usr/bin/python3 -c " +
                                   test::ShellQuote("import sqlite3,json,sys; c=sqlite3.connect(sys.argv[1]); "
                                         "c.row_factory=sqlite3.Row; print(json.dumps([dict(r) for r in "
                                         "c.execute(\"select * from \\\"order\\\"\")]))") +
                                   " " + db,
                               &out);
              return out;
            }};
  }

  static Engine Postgres() {
    return {"PostgreSQL",
            "drop table if exists \"order\"; create table \"order\" (id integer primary key, name text, "
            "\"say \"\"hi\"\"\" text, \"br[ack]et\" text, amount numeric);",
            [](const std::string& script, std::string* out) { return test::RunCommand(Postgres_.Psql("-f " + script) + " 2>&1", out); },
            [] {
              std::string out;
              test::RunCommand(Postgres_.Psql("-At -c " + test::ShellQuote("select coalesce(json_agg(t), '[]') from \"order\" t")), &out);
              return out;
            }};
  }

  static Engine MariaDBEngine(bool noBackslashEscapes) {
    std::string init = noBackslashEscapes ? "--init-command=\"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'\"" : "";
    return {"MySQL",
            "drop table if exists `order`; create table `order` (id int primary key, name text, `say \"hi\"` text, "
            "`br[ack]et` text, amount decimal(20,6)) default charset utf8mb4;",
            [init](const std::string& script, std::string* out) {
              return test::RunCommand(MariaDB_.Client("q", "", init) + " < " + script + " 2>&1", out);
            },
            [] {
              std::string out;
              test::RunCommand(MariaDB_.Client("q", "select coalesce(json_arrayagg(json_object('id', id, 'name', name, "
                                            "'say \"hi\"', `say \"hi\"`, 'br[ack]et', `br[ack]et`, 'amount', amount)), "
                                            "'[]') from `order`"),
                               &out);
              return out;
            }};
  }

  // Writes the session, runs quarlencmd, prepares the table with `setup` and runs the script.
  void Convert(const Engine& engine, const std::string& mode, const std::string& setup,
               const std::string& source = kSource) {
    test::WriteFile(Dir->File("in.csv"), source);
    test::WriteFile(Dir->File("s.qsn"),
                    "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Csv\r\nDestType=Sql\r\n"
                    "SourceFile=" + Dir->File("in.csv") + "\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\n"
                    "SourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=1\r\nSourceMultiLine=1\r\n"
                    "Columns=0|1|2|3|4\r\nSelectedColumnNames=id|name|say \"hi\"|br[ack]et|amount\r\nMapColumns=0\r\n"
                    "Fields=id;;;|name;;;|say \"hi\";;;|br[ack]et;;;|amount;;;\r\n"
                    "DestFile=" + Dir->File("out.sql") + "\r\nEncoding=UTF-8\r\nDestDBType=" + engine.Name +
                    "\r\nDestTable=order\r\nDestMode=" + mode + "\r\nDestUpdateKey=id\r\nErrorsToAllow=0\r\n");
    std::string out;
    ASSERT_EQ(test::RunCommand(test::ProgramPath("quarlencmd") + " session=" + Dir->File("s.qsn") + " 2>&1", &out), 0)
        << out;
    test::WriteFile(Dir->File("setup.sql"), engine.Create + setup);
    ASSERT_EQ(engine.Run(Dir->File("setup.sql"), &out), 0) << out;
    ASSERT_EQ(engine.Run(Dir->File("out.sql"), &out), 0) << out << "\n" << test::ReadFile(Dir->File("out.sql"));
  }

  void ExpectSource(const Engine& engine) {
    test::WriteFile(Dir->File("actual.json"), engine.Dump());
    std::string out;
    EXPECT_EQ(test::RunCommand("NUMERIC=" + std::string(kNumeric) + " /usr/bin/python3 " +
                                   std::string(QUARLEN_TEST_DATA) + "/sql/check_rows.py " + Dir->File("in.csv") + " " +
                                   Dir->File("actual.json") + " 2>&1",
                               &out),
              0)
        << engine.Name << ":\n" << out << "\n" << test::ReadFile(Dir->File("out.sql"));
  }

  // Every mode of the script against one engine; `pre` inserts rows in the engine's quoting.
  void EveryMode(const Engine& engine, const std::string& q) {
    const std::string table = q[0] == '`' ? "`order`" : "\"order\"";
    const std::string other = "insert into " + table + " (id, name) values (1, 'old'), (2, 'old'), (3, 'old'), (4, 'old'), "
                              "(5, 'old'), (6, 'old');";
    {
      SCOPED_TRACE(engine.Name + " insert");
      Convert(engine, "Insert", "");
      ExpectSource(engine);
    }
    {
      SCOPED_TRACE(engine.Name + " replace");
      Convert(engine, "Replace", "insert into " + table + " (id, name) values (100, 'gone');");
      ExpectSource(engine);
    }
    {
      SCOPED_TRACE(engine.Name + " update");
      Convert(engine, "Update", other);
      ExpectSource(engine);
    }
    {
      SCOPED_TRACE(engine.Name + " upsert");
      Convert(engine, "Upsert", "insert into " + table + " (id, name) values (2, 'old'), (5, 'old');");
      ExpectSource(engine);
    }
  }

  static test::TempDir* Dir;
  static test::TPostgresServer Postgres_;
  static test::TMariaDBServer MariaDB_;
};

test::TempDir* SqlEngines::Dir = nullptr;
test::TPostgresServer SqlEngines::Postgres_;
test::TMariaDBServer SqlEngines::MariaDB_;

TEST_F(SqlEngines, SQLiteReadsBackEveryValue) { EveryMode(SQLite(), "\""); }

TEST_F(SqlEngines, PostgreSQLReadsBackEveryValue) { EveryMode(Postgres(), "\""); }

TEST_F(SqlEngines, MariaDBReadsBackEveryValue) { EveryMode(MariaDBEngine(false), "`"); }

TEST_F(SqlEngines, ValuesOfManyLineBreaksReadBackExactly) {
  for (const Engine& engine : {SQLite(), Postgres(), MariaDBEngine(false)}) {
    SCOPED_TRACE(engine.Name);
    Convert(engine, "Insert", "", ManyLineBreaksSource());
    ExpectSource(engine);
  }
}

TEST_F(SqlEngines, MariaDBWithoutBackslashEscapesLetsNothingBreakOut) {
  Engine engine = MariaDBEngine(true);
  Convert(engine, "Insert", "drop table if exists canary; create table canary (x int); insert into canary values (1);");
  std::string out;
  ASSERT_EQ(test::RunCommand(MariaDB_.Client("q", "select count(*), min(id), max(id), sum(name = 'x''); DROP TABLE t; --') "
                                          "from `order`; select x from canary"),
                             &out),
            0);
  // Six rows, as written; the canary table is still there. Backslashes read back doubled.
  EXPECT_EQ(out.substr(0, out.find('\t')), "6");
  EXPECT_NE(out.find("\t1\t6\t"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "1\n");
}

}  // namespace
}  // namespace quarlen
