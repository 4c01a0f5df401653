// The delimited-text writer: byte-exact lines per setting, and files that read back through
// the delimited-text reader to the values that were written.
#include "text/UTxtWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/URtl.h"
#include "engine/UTableStruct.h"
#include "support/TestSupport.h"
#include "text/UTxtReader.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

// Column names in order, types by name for WriteTable to copy into the table structure, and rows
// of values indexed like the names.
struct Table {
  Values names;
  std::map<std::string, TFieldType> types;  // columns not named here have no type entry
  std::vector<Values> rows;
};

// Writes the table as the engine does: table structure, settings, BeforeWork, rows, AfterWork.
std::string WriteTable(const std::string& path, const Table& table,
                       const std::function<void(TTxtWriter&)>& configure) {
  // configure runs after the comma and double-quote defaults are set, so each case changes only
  // what it names.
  TTableStruct tableStruct;
  for (const auto& name : table.names) tableStruct.ColumnNames.Add(name);
  for (const auto& [name, type] : table.types) tableStruct.FieldTypes[name] = type;
  TTxtWriter writer;
  writer.SetFileName(path);
  writer.SetDelimiter(",");
  writer.SetQuotedBy("\"");
  configure(writer);
  // The writer keeps a pointer to the local table structure; being declared later, the writer is
  // destroyed first.
  writer.SetTableStruct(&tableStruct);
  writer.InitBySourceTableStruct(tableStruct);
  writer.BeforeWork();
  for (const auto& row : table.rows) {
    writer.NewRow();
    // Values are set by column index and reach the file only through Write after NewRow.
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  writer.AfterWork();
  // The file is read back only after AfterWork, when every row has been written.
  return test::ReadFile(path);
}

struct WriterCase {
  const char* name;
  Table table;
  std::function<void(TTxtWriter&)> configure;
  std::string expected;
};

// Each case writes one table and compares the file byte for byte. By default every value is
// quoted, the empty value as two quotes, a quote inside doubled, each line break replaced by one
// blank, and each line ends in CR LF; null is written as empty while NULL stays text.
TEST(TxtWriter, WritesLinesByteExact) {
  using namespace std::string_literals;
  // No types, so every column is text and quoted.
  const Table four{{"a", "b", "c", "d"}, {}, {{"a", "", "x\"y", "p\r\nq"}}};
  // With bare numbers, amount goes bare only when it reads back the same: 12.5 does, while 1,5
  // holds the delimiter, "7" holds quotes, 3 CR LF 4 a line break and " 8" a leading blank the
  // reader drops, so those are quoted; the empty amount ends its line and is quoted too.
  const Table amounts{{"name", "amount"}, {{"amount", ftFloat}, {"name", ftString}},
                      {{"x", "12.5"}, {"y", "1,5"}, {"z", "\"7\""}, {"w", "3\r\n4"}, {"v", ""},
                       {"u", " 8"}}};
  const std::vector<WriterCase> cases = {
      {"defaults: empty value, doubled quote, CR LF as one blank", four, [](TTxtWriter&) {},
       "\"a\",\"\",\"x\"\"y\",\"p q\"\r\n"},
      {"header and trailing delimiter",
       {{"id", "name"}, {}, {{"1", "x"}}},
       [](TTxtWriter& w) {
         // The header line holds the column names, quoted and escaped like values.
         w.SetHeader(true);
         // Trailing puts a delimiter after the last value of every line, the header included.
         w.SetTrailing(true);
       },
       "\"id\",\"name\",\r\n\"1\",\"x\",\r\n"},
      {"header names escaped like values",
       {{"a\"b", "two\r\nlines", "c,d"}, {}, {}},
       [](TTxtWriter& w) { w.SetHeader(true); }, "\"a\"\"b\",\"two lines\",\"c,d\"\r\n"},
      {"no quoting: bare values, line breaks still replaced",
       {{"a", "b", "c"}, {}, {{"x,y", "p\r\nq", "r\ns"}}},
       [](TTxtWriter& w) { w.SetQuotedBy(""); }, "x,y,p q,r s\r\n"},
      {"single quote is doubled too",
       {{"a"}, {}, {{"it's"}}}, [](TTxtWriter& w) { w.SetQuoteChar('\''); }, "'it''s'\r\n"},
      {"multi-character quote text doubled as a whole",
       {{"a"}, {}, {{"x~~y~z"}}}, [](TTxtWriter& w) { w.SetQuotedBy("~~"); }, "~~x~~~~y~z~~\r\n"},
      {"line breaks kept when asked",
       {{"a"}, {}, {{"p\r\nq\nr"}}}, [](TTxtWriter& w) { w.SetReplaceCRLF(false); },
       "\"p\r\nq\nr\"\r\n"},
      {"numeric columns bare unless that would not read back", amounts,
       [](TTxtWriter& w) { w.SetQuotedNumber(false); },
       "\"x\",12.5\r\n\"y\",\"1,5\"\r\n\"z\",\"\"\"7\"\"\"\r\n\"w\",\"3 4\"\r\n\"v\",\"\"\r\n\"u\",\" 8\"\r\n"},
      {"numeric columns quoted by default",
       {{"amount"}, {{"amount", ftInteger}}, {{"5"}}}, [](TTxtWriter&) {}, "\"5\"\r\n"},
      {"column missing from the type table is text",
       {{"n", "extra"}, {{"n", ftInteger}}, {{"1", "2"}}},
       [](TTxtWriter& w) { w.SetQuotedNumber(false); }, "1,\"2\"\r\n"},
      {"empty numeric value bare only inside the line",
       {{"a", "b", "c"}, {{"a", ftInteger}, {"b", ftInteger}, {"c", ftInteger}}, {{"", "", ""}}},
       [](TTxtWriter& w) { w.SetQuotedNumber(false); }, ",,\"\"\r\n"},
      {"empty numeric value between blank delimiters is quoted",
       {{"a", "b", "c"}, {{"a", ftInteger}, {"b", ftInteger}, {"c", ftInteger}}, {{"1", "", "3"}}},
       [](TTxtWriter& w) {
         // With bare numbers and a blank delimiter, the empty middle value would leave two blanks
         // in a row, which the reader takes as one separator; so it is quoted.
         w.SetQuotedNumber(false);
         w.SetDelimiterByName("WHITESPACE");
       },
       "1 \"\" 3\r\n"},
      {"TAB by name", {{"a", "b"}, {}, {{"1", "2"}}}, [](TTxtWriter& w) { w.SetDelimiterByName("TAB"); },
       "\"1\"\t\"2\"\r\n"},
      {"other names used as they are", {{"a", "b"}, {}, {{"1", "2"}}},
       [](TTxtWriter& w) { w.SetDelimiterByName("||"); }, "\"1\"||\"2\"\r\n"},
      {"lower-case tab is no name", {{"a", "b"}, {}, {{"1", "2"}}},
       [](TTxtWriter& w) { w.SetDelimiterByName("tab"); }, "\"1\"tab\"2\"\r\n"},
      {"null is empty, NULL stays", {{"a", "b"}, {}, {{"null", "NULL"}}}, [](TTxtWriter&) {},
       "\"\",\"NULL\"\r\n"},
      {"UTF-8 with byte-order mark", {{"a"}, {}, {{"\xc3\xa9"}}},
       [](TTxtWriter& w) { w.SetEncoding("UTF-8BOM"); }, "\xEF\xBB\xBF\"\xc3\xa9\"\r\n"},
      {"UCS-2LE: mark and every byte in UTF-16", {{"a"}, {}, {{"\xc3\xa9"}}},
       [](TTxtWriter& w) { w.SetEncoding("UCS-2LE (Unicode Little Endian)"); },
       "\xFF\xFE\"\0\xE9\0\"\0\r\0\n\0"s},
      {"code page", {{"a"}, {}, {{"caf\xc3\xa9"}}},
       [](TTxtWriter& w) { w.SetEncoding("CP1252 (Western European)"); }, "\"caf\xe9\"\r\n"},
  };
  // One directory for all cases; each case overwrites out.csv.
  test::TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(WriteTable(dir.File("out.csv"), c.table, c.configure), c.expected) << c.name;
  }
}

// With ReplaceCRLF every line break inside a value is one blank, whichever kind it is, so the
// words on either side stay apart; without it the value keeps them as read. The same for each
// way a value is quoted (a one-byte quote, a longer one, none).
TEST(TxtWriter, EachLineBreakInsideAValueBecomesOneBlank) {
  // Each value with what it becomes when breaks are replaced: every CR, LF and CR LF becomes
  // exactly one blank, so two breaks in a row give two blanks.
  const struct {
    const char* value;
    const char* replaced;
  } values[] = {
      {"line one\r\nline two", "line one line two"},
      {"12 Main St\nSpringfield", "12 Main St Springfield"},
      {"old\rMac", "old Mac"},
      {"two\n\nLFs", "two  LFs"},
      {"two\r\n\r\nCR LFs", "two  CR LFs"},
      {"two\r\rCRs", "two  CRs"},
      {"LF\n\rCR", "LF  CR"},
      {"\r\nat both ends\n", " at both ends "},
      {"a \"quote\"\r\nthen", "a \"quote\" then"},
      // Past the sixteen bytes the line builder takes at a time, and a CR LF across that edge.
      {"0123456789abcde\r\nf0123456789abcdef\n0123456789abcdef\r", "0123456789abcde f0123456789abcdef 0123456789abcdef "},
  };
  test::TempDir dir;
  // A one-byte quote, a two-byte quote text and no quote at all.
  for (const std::string quote : {"\"", "~~", ""}) {
    for (bool replace : {true, false}) {
      Table table{{"v", "n"}, {}, {}};
      std::string expected;
      for (const auto& v : values) {
        table.rows.push_back({v.value, "1"});
        std::string written = replace ? v.replaced : v.value;
        // Only the one-byte quote occurs inside the values, so only it needs doubling; with no
        // quote, values are written bare, kept line breaks included.
        if (quote == "\"") written = StringReplace(written, "\"", "\"\"");
        // Neither column has a type, so both are text and the 1 is quoted like the value.
        expected += quote + written + quote + "," + quote + "1" + quote + "\r\n";
      }
      const std::string file = WriteTable(dir.File("breaks.csv"), table, [&](TTxtWriter& w) {
        w.SetQuotedBy(quote);
        w.SetReplaceCRLF(replace);
      });
      EXPECT_EQ(file, expected) << "quote [" << quote << "] replace " << replace;
    }
  }
}

// Writing the same file twice leaves the second table in t.csv and the first in t.csv.bak.
TEST(TxtWriter, KeepsOneBackupOfTheReplacedFile) {
  test::TempDir dir;
  const Table table{{"a"}, {}, {{"1"}}};
  WriteTable(dir.File("t.csv"), table, [](TTxtWriter&) {});
  WriteTable(dir.File("t.csv"), {{"a"}, {}, {{"2"}}}, [](TTxtWriter&) {});
  EXPECT_EQ(test::ReadFile(dir.File("t.csv")), "\"2\"\r\n");
  EXPECT_EQ(test::ReadFile(dir.File("t.csv.bak")), "\"1\"\r\n");
}

// Every file the writer produces with a quote character reads back to the same values, line
// breaks inside them as they were.
TEST(TxtWriter, RoundTripsAwkwardValuesThroughTheReader) {
  using namespace std::string_literals;
  // Values that test escaping: each dialect's delimiter, quotes alone and doubled, each kind of
  // line break, leading and trailing blanks, bracketed text, a control byte, non-ASCII text and an
  // embedded NUL.
  const Values awkward = {
      "", " lead", "trail ", "  ", "a,b", "a;b", "a\tb", "a|b", "say \"hi\"", "\"", "\"\"",
      "'q'", "it's", "line1\r\nline2", "\r\n", "x\r\n", "lone\nLF", "lone\rCR", "\xc2\xa7\xc2\xa6",
      "[10/Oct/2000:13:55:36 -0700]", "NULL", "a\x01" "b", "caf\xc3\xa9", "1,5", "a\0b"s};
  // Cycled by row index into the numeric column; those that would not read back bare must be
  // quoted by the writer.
  const Values numbers = {"12.5", "", "-3", "1,5", "\"7\"", " 8", "9\r\n", "1e5", "0"};
  struct Dialect {
    std::string delimiter, quote, encoding;
    bool quotedNumber;
  };
  // Dialects vary delimiter, quote, encoding and bare numbers, including a blank delimiter, a
  // two-byte delimiter and quote, and both UTF-16 byte orders.
  const std::vector<Dialect> dialects = {
      {",", "\"", "", true},        {",", "\"", "UTF-8BOM", false},
      {";", "'", "", false},        {"\t", "\"", "UCS-2LE (Unicode Little Endian)", false},
      {" ", "\"", "", false},       {"\xc2\xa7", "\xc2\xa6", "UCS-2BE (Unicode Big Endian)", false},
      {"|", "\"", "", false},
  };
  test::TempDir dir;
  for (const auto& d : dialects) {
    // The column names hold a comma and a quote, so the header needs escaping too; id is integer,
    // n"um float, t,ext text.
    Table table{{"id", "t,ext", "n\"um"}, {{"id", ftInteger}, {"n\"um", ftFloat}}, {}};
    for (size_t i = 0; i < awkward.size(); ++i) {
      table.rows.push_back({std::to_string(i), awkward[i], numbers[i % numbers.size()]});
    }
    const std::string path = dir.File("round.txt");
    WriteTable(path, table, [&](TTxtWriter& w) {
      w.SetDelimiter(d.delimiter);
      w.SetQuotedBy(d.quote);
      w.SetEncoding(d.encoding);
      w.SetQuotedNumber(d.quotedNumber);
      // Line breaks are kept and must come back, which needs the reader in multi-line mode.
      w.SetReplaceCRLF(false);
      w.SetHeader(true);
    });
    TTxtReader reader;
    reader.SetFileName(path);
    reader.SetMultiLine(true);
    reader.SetDelimiter(d.delimiter);
    reader.SetQuotedBy(d.quote);
    reader.SetHasHeader(true);
    // Open reads the header, which gives the three columns their names.
    reader.Open();
    const std::string label = "delimiter " + d.delimiter + " quote " + d.quote;
    ASSERT_EQ(reader.GetColumnCount(), 3) << label;
    EXPECT_EQ(reader.GetColumnName(1), "t,ext") << label;
    EXPECT_EQ(reader.GetColumnName(2), "n\"um") << label;
    // After GotoIndex(0), each Next is expected to yield the written rows in order from row 0.
    reader.GotoIndex(0);
    for (const auto& row : table.rows) {
      ASSERT_TRUE(reader.HasNext()) << label;
      reader.Next();
      // Line breaks inside values come back as they were written, a lone LF as LF.
      for (int i = 0; i < 3; ++i) {
        // FilteredValue must equal the written value exactly, NUL and line breaks included.
        EXPECT_EQ(reader.FilteredValue(i), row[static_cast<size_t>(i)]) << label << " row " << row[0] << " col " << i;
      }
    }
    EXPECT_FALSE(reader.HasNext()) << label;
  }
}

// Lines are built by the rules of the two formatting routines, whatever the values hold and
// however long they are, in every setting.
TEST(TxtWriter, LinesFollowTheFormattingRules) {
  using namespace std::string_literals;
  // A fixed seed gives the same 200 rounds on every run.
  std::mt19937 random(45);
  // Pieces include the quote characters, delimiters, line-break bytes, NUL, and two pieces longer
  // than sixteen bytes, one a run of eighteen quotes.
  const std::string pieces[] = {"a", "7", ".", " ", "\"", "'", ",", "|", "\r", "\n", "\t", "\x01", std::string(1, '\0'),
                                "\xc3\xa9", "abcdefghijklmnopq", "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\""};
  const Values delimiters = {",", "||", " ", "\t"};
  // The third quote is two bytes long, so doubling works on the whole quote text.
  const Values quotes = {"\"", "'", "\"\""};
  test::TempDir dir;
  for (int round = 0; round < 200; ++round) {
    const std::string delimiter = delimiters[random() % delimiters.size()];
    const std::string quote = quotes[random() % quotes.size()];
    const bool replaceCRLF = random() % 2, trailing = random() % 2, quotedNumber = random() % 2;
    Table table{{"n", "t", "m"}, {{"n", ftInteger}, {"t", ftString}, {"m", ftFloat}}, {}};
    std::string expected;
    for (int row = 0; row < 5; ++row) {
      Values values;
      for (int column = 0; column < 3; ++column) {
        std::string value;
        const int length = static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) value += pieces[random() % std::size(pieces)];
        values.push_back(value);
      }
      for (size_t column = 0; column < values.size(); ++column) {
        const bool last = column + 1 == values.size();
        // Columns n and m are numeric and may go bare when quoted numbers are off; column t never
        // does.
        const bool numeric = column != 1 && !quotedNumber;
        // The expected line comes from the writer's own static routines, so this checks that the
        // writer applies them to each value, not what they decide.
        if (numeric && !TTxtWriter::NeedsQuotes(values[column], delimiter, quote, last)) expected += values[column];
        else TTxtWriter::AppendQuoted(expected, values[column], quote, replaceCRLF);
        // A delimiter follows each value but the last, and the last too when trailing is on.
        if (!last || trailing) expected += delimiter;
      }
      expected += "\r\n";
      table.rows.push_back(values);
    }
    const std::string written = WriteTable(dir.File("rules.txt"), table, [&](TTxtWriter& w) {
      w.SetDelimiter(delimiter);
      w.SetQuotedBy(quote);
      w.SetReplaceCRLF(replaceCRLF);
      w.SetTrailing(trailing);
      w.SetQuotedNumber(quotedNumber);
    });
    ASSERT_EQ(written, expected) << "delimiter " << testing::PrintToString(delimiter) << " quote " << quote
                                 << " replaceCRLF " << replaceCRLF << " trailing " << trailing;
  }
}

// What the target cannot hold is written as documented and counted: one warning per kind with
// the count and the first place, and the counts start again after each take.
TEST(TxtWriter, CountsWhatTheTargetCannotHold) {
  // The encoding lacks some characters and quoting is off, so the writer both writes ? for
  // characters and writes values that will not read back as one; each kind is collected into one
  // note.
  test::TempDir dir;
  TTableStruct tableStruct;
  for (const char* name : {"Łname", "note"}) tableStruct.ColumnNames.Add(name);
  TTxtWriter writer;
  writer.SetFileName(dir.File("out.csv"));
  writer.SetEncoding("iso88591");
  writer.SetDelimiter(";");
  writer.SetQuotedBy("");
  writer.SetReplaceCRLF(false);
  writer.SetHeader(true);
  writer.SetTableStruct(&tableStruct);
  writer.InitBySourceTableStruct(tableStruct);
  writer.BeforeWork();  // the header already loses its Ł
  const std::vector<Values> rows = {{"Zoë", "a;b"}, {"€ and ☃", "x\ny"}, {"plain", "plain"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    // Records 5, 6 and 7, so each note can name where its first case happened.
    writer.SetRecordIndex(static_cast<int64_t>(r) + 5);
    writer.NewRow();
    for (int i = 0; i < 2; ++i) writer.SetValue(i, rows[r][static_cast<size_t>(i)]);
    writer.Write();
  }
  // Three characters are lost: Ł in the header, € and ☃ in record 6, while Zoë is written whole.
  // Two values hold a delimiter or line break: a;b in record 5 and x LF y in record 6.
  EXPECT_EQ(writer.TakeNotes().Items(),
            (Values{"Warning: 3 character(s) can not be written in the encoding iso88591 and were written as \"?\"; "
                    "the first before the first record, column 0 [Łname].",
                    "Warning: 2 value(s) hold the delimiter or a line break and were written without quotes, so they "
                    "do not read back as one value; the first at record index 5, column 1 [note]."}));
  // After TakeNotes the counts start from zero: one lost character at record 9 gives a count of 1
  // and that place.
  writer.SetRecordIndex(9);
  writer.NewRow();
  writer.SetValue(0, "ok");
  writer.SetValue(1, "€");
  writer.Write();
  EXPECT_EQ(writer.TakeNotes().Items(),
            (Values{"Warning: 1 character(s) can not be written in the encoding iso88591 and were written as \"?\"; "
                    "the first at record index 9, column 1 [note]."}));
  writer.AfterWork();
  // ? stands where each lost character was, and values are written bare with the delimiter and
  // line break inside them.
  EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "?name;note\r\nZo\xEB;a;b\r\n? and ?;x\ny\r\nplain;plain\r\nok;?\r\n");
  // Nothing is noted after the last take.
  EXPECT_EQ(writer.TakeNotes().Items(), Values{});
}

}  // namespace
}  // namespace quarlen
