// The delimited-text reader over real files: encodings, line ends, start rows, headers,
// multi-line values, bracketed log time stamps and the records it refuses to cut short.
#include "text/UTxtReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "support/TestSupport.h"
#include "text/UEncoding.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

struct Settings {
  std::string delimiter = ",";
  std::string quote = "\"";
  bool header = true;
  bool multiLine = false;
  int startRow = 1;
  std::string encoding;
  int columnCount = 0;
};

struct Result {
  Values names;
  std::vector<Values> records;
  int recordCount = 0;
  bool estimated = false;
};

void Configure(TTxtReader& reader, const std::string& path, const Settings& s) {
  reader.SetFileName(path);
  reader.SetEncoding(s.encoding);
  reader.SetStartRow(s.startRow);
  reader.SetMultiLine(s.multiLine);
  reader.SetDelimiter(s.delimiter);
  reader.SetQuotedBy(s.quote);
  reader.SetHasHeader(s.header);
  reader.SetColumnCount(s.columnCount);
}

// Stands for a record the reader refused to hand on.
const std::string Refused = "(refused)";

// Reads like the engine: open, count, go to 0, then every record while HasNext.
Result ReadAll(const std::string& path, const Settings& s) {
  TTxtReader reader;
  Configure(reader, path, s);
  reader.Open();
  Result result;
  for (int i = 0; i < reader.GetColumnCount(); ++i) result.names.push_back(reader.GetColumnName(i));
  result.recordCount = reader.GetRecordCount();
  result.estimated = reader.IsRecordCountEstimated();
  if (result.recordCount > 0) reader.GotoIndex(0);
  while (reader.HasNext() && result.records.size() < 1000) {
    reader.Next();
    Values record;
    try {
      for (int i = 0; i < reader.GetColumnCount(); ++i) record.emplace_back(reader.FilteredValue(i));
    } catch (const Exception&) {
      record = {Refused};
    }
    result.records.push_back(record);
  }
  reader.Close();
  return result;
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out;
  for (char c : ascii) {
    if (bigEndian) out += std::string(1, '\0') + c;
    else out += std::string(1, c) + '\0';
  }
  return out;
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  Settings settings;
  Values names;
  std::vector<Values> records;
};

Settings With(std::function<void(Settings&)> change) {
  Settings s;
  change(s);
  return s;
}

TEST(TxtReader, ReadsRecordsAsGolden) {
  using namespace std::string_literals;
  const std::vector<ReaderCase> cases = {
      {"comma inside quotes, doubled quotes", "id,name\r\n1,\"a, b\"\r\n2,\"say \"\"hi\"\"\"\r\n", {},
       {"id", "name"}, {{"1", "a, b"}, {"2", "say \"hi\""}}},
      {"multi-line value keeps its line break", "id,text\n1,\"one\ntwo\"\n2,x\n",
       With([](Settings& s) { s.multiLine = true; }), {"id", "text"},
       {{"1", "one\ntwo"}, {"2", "x"}}},
      {"same lines without multi-line: the open value is refused", "id,text\n1,\"one\ntwo\"\n2,x\n", {},
       {"id", "text"}, {{Refused}, {"two\"", ""}, {"2", "x"}}},
      {"short record padded", "a,b,c\n1\n", {}, {"a", "b", "c"}, {{"1", "", ""}}},
      {"start row 3, CR LF, no mark", "skip\r\nskip\r\nid,n\r\n1,x\r\n",
       With([](Settings& s) { s.startRow = 3; }), {"id", "n"}, {{"1", "x"}}},
      {"start row 3, UTF-8 mark, LF", "\xEF\xBB\xBFskip\nskip\nid,n\n1,x\n",
       With([](Settings& s) { s.startRow = 3; }), {"id", "n"}, {{"1", "x"}}},
      {"start row 3, lone CR", "s\rs\rid,n\r1,x\r2,y", With([](Settings& s) { s.startRow = 3; }),
       {"id", "n"}, {{"1", "x"}, {"2", "y"}}},
      {"start row 2 after CR LF split like the lines", "a\r\n\r\nb,c\r\n1,2",
       With([](Settings& s) { s.startRow = 3; }), {"b", "c"}, {{"1", "2"}}},
      {"CR-only file converts every row", "a,b\rc,d\re,f", With([](Settings& s) { s.header = false; }),
       {"a", "b"}, {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"mixed line ends", "h\r\na\nb\rc\r\n", {}, {"h"}, {{"a"}, {"b"}, {"c"}}},
      {"UTF-8 mark is not part of the first name", "\xEF\xBB\xBF" "id;x\n1;2\n",
       With([](Settings& s) { s.delimiter = ";"; }), {"id", "x"}, {{"1", "2"}}},
      {"UTF-16 LE with mark", "\xFF\xFE"s + Utf16("id,name\r\n1,\"a,b\"\r\n", false), {},
       {"id", "name"}, {{"1", "a,b"}}},
      {"UTF-16 BE with mark, start row 2", "\xFE\xFF"s + Utf16("x\r\nid,name\r\n1,2\r\n", true),
       With([](Settings& s) { s.startRow = 2; }), {"id", "name"}, {{"1", "2"}}},
      {"UTF-16 LE given by name, CR only, start row 2",
       "\xFF\xFE"s + Utf16("x\rid\r1\r", false),
       With([](Settings& s) {
         s.startRow = 2;
         s.encoding = "UCS-2LE (Unicode Little Endian)";
       }),
       {"id"}, {{"1"}}},
      {"code page", "caf\xe9;1\r\n", With([](Settings& s) {
         s.delimiter = ";";
         s.header = false;
         s.encoding = "CP1252 (Western European)";
       }),
       {"caf\xc3\xa9", "1"}, {{"caf\xc3\xa9", "1"}}},
      // The count covers every record: lines end as the encoding writes them, and a last byte
      // that is half a unit is a replacement character on a line of its own.
      {"EBCDIC, whose LF is the byte 25", EncodeUtf8ToBytes("v\tw\na\t1\r\nb\t2\n", "IBM037"), With([](Settings& s) {
         s.encoding = "IBM037";
         s.delimiter = "\t";
       }),
       {"v", "w"}, {{"a", "1"}, {"b", "2"}}},
      {"UTF-16 BE with a mark and an odd last byte", "\xFE\xFF"s + Utf16("v\r\na\r\n", true) + "\x2F",
       With([](Settings& s) { s.encoding = "UCS-2BE (Unicode Big Endian)"; }), {"v"}, {{"a"}, {"\xEF\xBF\xBD"}}},
      {"tab-separated with an empty last value", "a\tb\n1\t\t\n",
       With([](Settings& s) { s.delimiter = "\t"; }), {"a", "b"}, {{"1", ""}}},
      {"section sign delimiter", "a\xc2\xa7" "b\n1\xc2\xa7\"2\xc2\xa7" "3\"\n",
       With([](Settings& s) { s.delimiter = "\xc2\xa7"; }), {"a", "b"}, {{"1", "2\xc2\xa7" "3"}}},
      {"single quote as quote", "a;b\n'x;y';'it''s'\n", With([](Settings& s) {
         s.delimiter = ";";
         s.quote = "'";
       }),
       {"a", "b"}, {{"x;y", "it's"}}},
      {"whitespace delimiter", "a  b   c\n1 2 3\n", With([](Settings& s) { s.delimiter = " "; }),
       {"a", "b", "c"}, {{"1", "2", "3"}}},
      {"no header: first record is data too", "1,2\n3,4\n", With([](Settings& s) { s.header = false; }),
       {"1", "2"}, {{"1", "2"}, {"3", "4"}}},
      {"header with blank and duplicate names", "a,,a,b\n1,2,3,4\n", {}, {"a", "", "a", "b"},
       {{"1", "2", "3", "4"}}},
      {"a header ending in the delimiter has a last column without a name", "a,b,\n1,2,3\n4,5,\n6\n", {},
       {"a", "b", ""}, {{"1", "2", "3"}, {"4", "5", ""}, {"6", "", ""}}},
      {"so has one ending in a quoted empty name", "a,b,\"\"\n1,2,3\n1,2,\"\"\n", {}, {"a", "b", ""},
       {{"1", "2", "3"}, {"1", "2", ""}}},
      {"a value beyond the unnamed last column is refused", "a,b,\n1,2,3,4\n1,2,3,\n", {}, {"a", "b", ""},
       {{Refused}, {"1", "2", "3"}}},
      {"no header: empty last values of the first record keep their columns", "1,\"\"\n2,x\n",
       With([](Settings& s) { s.header = false; }), {"1", ""}, {{"1", ""}, {"2", "x"}}},
      {"no header: one column whose first value is empty", "\"\"\r\nb\r\n",
       With([](Settings& s) { s.header = false; }), {""}, {{""}, {"b"}}},
      {"header of one empty name keeps its column", "\"\"\nb\n", {}, {""}, {{"b"}}},
      {"blank line is a padded record", "a,b\n\n1,2\n", {}, {"a", "b"}, {{"", ""}, {"1", "2"}}},
      {"multi-line short record joins the next line", "a,b,c\n1,two\nlines,3\n4,5,6\n",
       With([](Settings& s) { s.multiLine = true; }), {"a", "b", "c"},
       {{"1", "two\nlines", "3"}, {"4", "5", "6"}}},
      {"multi-line with lone CR line ends", "a,b\r1,\"x\ry\"\r2,z",
       With([](Settings& s) { s.multiLine = true; }), {"a", "b"}, {{"1", "x\ry"}, {"2", "z"}}},
      {"multi-line, UTF-16 with mark: the line breaks inside stay", "\xFF\xFE"s + Utf16("a,b\r\n1,\"x\ny\r\nz\"\r\n", false),
       With([](Settings& s) { s.multiLine = true; }), {"a", "b"}, {{"1", "x\ny\r\nz"}}},
      {"control characters inside values and names", "id,na\x01me,note\n1,a\vb,\x1f\n",
       {}, {"id", "na\x01me", "note"}, {{"1", "a\vb", "\x1f"}}},
      {"NUL inside a value", "id,name\n1,a\0b\n"s, {}, {"id", "name"}, {{"1", "a\0b"s}}},
      // The header's values are the columns: a wider count (another file's, as the wizard saves
      // it for a folder) pads short rows and adds no column without a name.
      {"a column count wider than the header adds no column", "a,b\n1,2\n1\n1,2,3\n",
       With([](Settings& s) { s.columnCount = 3; }), {"a", "b"}, {{"1", "2"}, {"1", ""}, {Refused}}},
      {"a count of two over a header of one column", "id\r\n5\r\n6\r\n",
       With([](Settings& s) { s.columnCount = 2; }), {"id"}, {{"5"}, {"6"}}},
      {"a header ending in the delimiter keeps its three columns under a count of five", "a,b,\n1,2,3\n",
       With([](Settings& s) { s.columnCount = 5; }), {"a", "b", ""}, {{"1", "2", "3"}}},
      {"multi-line: a wider count does not run the header on into the data", "id\n5\n6\n",
       With([](Settings& s) {
         s.multiLine = true;
         s.columnCount = 2;
       }),
       {"id"}, {{"5"}, {"6"}}},
      {"multi-line: a quoted name still spans lines under a wider count", "\"a\nb\",c\n1,2\n",
       With([](Settings& s) {
         s.multiLine = true;
         s.columnCount = 3;
       }),
       {"a\nb", "c"}, {{"1", "2"}}},
      {"no header: the count pads the first record, which is data", "1\n2,3\n",
       With([](Settings& s) {
         s.header = false;
         s.columnCount = 3;
       }),
       {"1", "", ""}, {{"1", "", ""}, {"2", "3", ""}}},
      {"log file with bracketed time stamps",
       "127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326\n"
       "10.0.0.2 - - [11/Oct/2000:01:02:03 +0200] \"POST /b HTTP/1.1\" 404 7\n",
       With([](Settings& s) {
         s.delimiter = " ";
         s.header = false;
       }),
       {"127.0.0.1", "-", "frank", "10/Oct/2000:13:55:36 -0700", "GET /a.gif HTTP/1.0", "200", "2326"},
       {{"127.0.0.1", "-", "frank", "10/Oct/2000:13:55:36 -0700", "GET /a.gif HTTP/1.0", "200", "2326"},
        {"10.0.0.2", "-", "-", "11/Oct/2000:01:02:03 +0200", "POST /b HTTP/1.1", "404", "7"}}},
      {"brackets without a time stamp stay text", "[a b] c\n",
       With([](Settings& s) {
         s.delimiter = " ";
         s.header = false;
       }),
       {"[a", "b]", "c"}, {{"[a", "b]", "c"}}},
      {"bracket time stamp without a quote character",
       "[10/Oct/2000:13:55:36 -0700] x\n[11/Oct/2000:13:55:36 -0700] y\n",
       With([](Settings& s) {
         s.delimiter = " ";
         s.quote = "";
         s.header = false;
       }),
       {"[10/Oct/2000:13:55:36", "-0700]", "x"},
       {{"[10/Oct/2000:13:55:36", "-0700]", "x"}, {"[11/Oct/2000:13:55:36", "-0700]", "y"}}},
  };
  test::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.File("case" + std::to_string(n++) + ".csv");
    test::WriteFile(path, c.bytes);
    const Result result = ReadAll(path, c.settings);
    EXPECT_EQ(result.names, c.names) << c.name;
    EXPECT_EQ(result.records, c.records) << c.name;
    // The engine stops at an exact total: it must cover every record read.
    if (!result.estimated) {
      EXPECT_EQ(result.recordCount, static_cast<int>(c.records.size())) << c.name;
    }
  }
}

TEST(TxtReader, NeverLoopsOnOddInput) {
  using namespace std::string_literals;
  std::mt19937 random(7);
  std::string binary;
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>(random() % 256);
  const std::vector<std::pair<std::string, Settings>> inputs = {
      {Utf16("id,name\r\n1,\"x\"\r\n2,y\r\n", false), {}},  // UTF-16 without a mark
      {binary, {}},
      {binary, With([](Settings& s) { s.multiLine = true; })},
      {"\0\0\0,\0\n\0[\0]\0\n"s, With([](Settings& s) {
         s.quote = "";
         s.delimiter = " ";
       })},
  };
  test::TempDir dir;
  for (const auto& [bytes, settings] : inputs) {
    const std::string path = dir.File("odd.txt");
    test::WriteFile(path, bytes);
    const Result result = ReadAll(path, settings);
    EXPECT_LT(result.records.size(), 1000u);
  }
  // UTF-16 without a mark read as UTF-8: text with NUL characters, and the values still come out.
  test::WriteFile(dir.File("u16.txt"), Utf16("id,name\r\n1,2\r\n", false));
  const Result result = ReadAll(dir.File("u16.txt"), With([](Settings& s) { s.encoding = "UTF-8"; }));
  EXPECT_FALSE(result.records.empty());
  EXPECT_EQ(result.names, (Values{"i\0d\0"s, "\0n\0a\0m\0e\0"s}));
}

// "Auto Detect" (or no setting) reads a file without a byte-order mark as UTF-16 when its
// first bytes say so, from any start row; read as UTF-8 such a file gives one warning naming
// what it likely is, and a look at its first rows gives none.
TEST(TxtReader, Utf16WithoutAMark) {
  using namespace std::string_literals;
  test::TempDir dir;
  TMemoryLogAppender global, run;
  global.Level = llWarn;
  run.Level = llWarn;
  TLog::GlobalLogger()->AddAppender(&global);
  TLog::GetLogger("cmdline")->AddAppender(&run);
  const std::string text = "title\r\nid,name\r\n1,\"caf\xc3\xa9\"\r\n2,\"a\nb\"\r\n";
  for (bool bigEndian : {false, true}) {
    const std::string path = dir.File(bigEndian ? "be.csv" : "le.csv");
    test::WriteFile(path, EncodeUtf8ToBytes(text, bigEndian ? "ucs2be" : "ucs2le"));
    for (const char* encoding : {"", "Auto Detect"}) {
      const Result result = ReadAll(path, With([&](Settings& s) {
                                      s.encoding = encoding;
                                      s.startRow = 2;
                                      s.multiLine = true;
                                    }));
      EXPECT_EQ(result.names, (Values{"id", "name"})) << path << " " << encoding;
      EXPECT_EQ(result.records, (std::vector<Values>{{"1", "caf\xc3\xa9"}, {"2", "a\nb"}})) << path;
    }
  }
  EXPECT_TRUE(global.Lines.empty());

  const std::string path = dir.File("le.csv");
  TTxtReader sample;
  Configure(sample, path, With([](Settings& s) { s.encoding = "UTF-8"; }));
  sample.OpenForSample(10);
  sample.Close();
  EXPECT_TRUE(global.Lines.empty());
  (void)ReadAll(path, With([](Settings& s) {
    s.encoding = "UTF-8";
    s.startRow = 2;
  }));
  // (The é of the text, E9 00, is no UTF-8 either: that has its own warning.)
  auto warnings = [](const TMemoryLogAppender& log) {
    return std::count_if(log.Lines.begin(), log.Lines.end(),
                         [](const std::string& line) { return line.find("looks like") != std::string::npos; });
  };
  ASSERT_EQ(warnings(global), 1);
  EXPECT_EQ(warnings(run), 1);
  EXPECT_NE(global.Lines[0].find(path + ": the file looks like UCS-2LE (Unicode Little Endian) without a byte-order mark "
                                        "(NUL bytes at every other position) but is read as UTF-8; set the file's encoding "
                                        "in the session to UCS-2LE (Unicode Little Endian) or \"Auto Detect\""),
            std::string::npos)
      << global.Lines[0];
  TLog::GlobalLogger()->RemoveAppender(&global);
  TLog::GetLogger("cmdline")->RemoveAppender(&run);
}

class TxtReaderFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = FDir.File("data.csv");
    test::WriteFile(path, bytes);
    return path;
  }
  test::TempDir FDir;
};

// A value beyond the columns would be lost: with or without a header the record is refused,
// and all its raw values stay readable for the bad-row file, after the "FileName" column when
// there is one.
TEST_F(TxtReaderFile, ExtraValuesAreAReadErrorNotACut) {
  const std::string path = Write("a,b\n1,2,3\n4,5,\n6,7,,\n8\n");
  for (bool header : {false, true}) {
    for (bool fileNameColumn : {false, true}) {
      SCOPED_TRACE(std::string(header ? "header" : "no header") + (fileNameColumn ? ", FileName" : ""));
      TTxtReader reader;
      Settings s;
      s.header = header;
      Configure(reader, path, s);
      reader.SetFileNameColumn(fileNameColumn);
      reader.Open();
      const int columns = fileNameColumn ? 3 : 2;
      reader.GotoIndex(0);
      if (!header) {
        reader.Next();
        EXPECT_EQ(reader.FilteredValue(1), "b");
      }
      reader.Next();
      try {
        (void)reader.FilteredValue(0);
        ADD_FAILURE() << "a record with a value beyond the columns must be refused";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("3 values"), std::string::npos) << e.what();
      }
      EXPECT_EQ(reader.GetPositionText(), " Line 2");
      ASSERT_EQ(reader.GetRawValueCount(), columns + 1);
      EXPECT_EQ(reader.GetValue(0), "1");
      EXPECT_EQ(reader.GetValue(columns), "3");
      if (fileNameColumn) {
        EXPECT_EQ(reader.GetValue(2), "data.csv");
      }
      reader.Next();  // "4,5,": the trailing delimiter ends an empty value beyond, kept raw
      EXPECT_EQ(reader.FilteredValue(1), "5");
      EXPECT_EQ(reader.GetRawValueCount(), columns + 1);
      reader.Next();  // "6,7,,": only empty values beyond, kept raw
      EXPECT_EQ(reader.FilteredValue(1), "7");
      EXPECT_EQ(reader.GetRawValueCount(), columns + 2);
      reader.Next();  // "8": padded, nothing beyond
      EXPECT_EQ(reader.FilteredValue(1), "");
      EXPECT_EQ(reader.GetRawValueCount(), columns);
      EXPECT_FALSE(reader.HasNext());
    }
  }
}

// Files as exports and public CSV samples write them, read with a header, the comma, the
// double quote and multi-line on unless a case says otherwise: every row arrives, and a
// record the reader cannot finish is refused, not passed on.
TEST(TxtReader, RealWorldFilesKeepEveryRow) {
  const Settings multi = With([](Settings& s) { s.multiLine = true; });
  const std::vector<ReaderCase> cases = {
      {"rows ending in an empty value", "id,name,note\r\n1,a,\r\n2,b,\r\n3,c,x\r\n4,,\r\n", multi,
       {"id", "name", "note"}, {{"1", "a", ""}, {"2", "b", ""}, {"3", "c", "x"}, {"4", "", ""}}},
      {"rows ending in an empty value, single-line", "id,name,note\n1,a,\n2,b,\n", {},
       {"id", "name", "note"}, {{"1", "a", ""}, {"2", "b", ""}}},
      {"header and rows ending in a delimiter", "id,name,\r\n1,a,\r\n2,b,\r\n", multi, {"id", "name", ""},
       {{"1", "a", ""}, {"2", "b", ""}}},
      {"comma, doubled quote and line break inside quotes",
       "a,b\r\n1,\"x,y\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\r\nlines\"\r\n4,\"\"\r\n", multi, {"a", "b"},
       {{"1", "x,y"}, {"2", "say \"hi\""}, {"3", "two\r\nlines"}, {"4", ""}}},
      {"quote inside an unquoted value", "item,size\r\n27\" monitor,big\r\nlamp,small\r\n\"desk\",5'\r\n",
       multi, {"item", "size"}, {{"27\" monitor", "big"}, {"lamp", "small"}, {"desk", "5'"}}},
      {"stray opening quote", "a,b\r\n1,\"open\r\n2,x\r\n3,y\r\n", multi, {"a", "b"}, {{Refused}}},
      {"stray opening quote, single-line", "a,b\n1,\"open\n2,x\n", {}, {"a", "b"},
       {{Refused}, {"2", "x"}}},
      {"empty lines at the end", "a,b\r\n1,2\r\n\r\n\r\n", multi, {"a", "b"}, {{"1", "2"}}},
      {"empty lines at the end, single-line", "a,b\n1,2\n\n\r\n\r", {}, {"a", "b"}, {{"1", "2"}}},
      {"empty line inside a quoted value at the end", "a,b\n1,\"x\n\n\"\n\n", multi, {"a", "b"},
       {{"1", "x\n\n"}}},
      {"no header, empty lines at the end", "1,2\n\n", With([](Settings& s) { s.header = false; }),
       {"1", "2"}, {{"1", "2"}}},
      // Bytes that are no UTF-8 still reach the target, as U+FFFD (see the warning below).
      {"code page text read as UTF-8", "id,name\r\n1,caf\xe9\r\n", multi, {"id", "name"},
       {{"1", "caf\xEF\xBF\xBD"}}},
  };
  test::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.File("real" + std::to_string(n++) + ".csv");
    test::WriteFile(path, c.bytes);
    const Result result = ReadAll(path, c.settings);
    EXPECT_EQ(result.names, c.names) << c.name;
    EXPECT_EQ(result.records, c.records) << c.name;
    EXPECT_GE(result.recordCount, static_cast<int>(c.records.size())) << c.name;
  }
}

// The open value swallows the rest of the file: the record is refused naming the line where
// the value began (counted in the file, whatever the start row), its values stay readable for
// the bad-row file, and nothing follows it. In a header line it fails the opening.
TEST_F(TxtReaderFile, UnterminatedQuotedValueIsAReadError) {
  TTxtReader reader;
  Settings s;
  s.multiLine = true;
  s.startRow = 2;
  Configure(reader, Write("skipped\na,b\n1,x\n2,\"never\nclosed,3\n\n"), s);
  reader.Open();
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.FilteredValue(1), "x");
  ASSERT_TRUE(reader.HasNext());
  reader.Next();
  EXPECT_EQ(test::ErrorOf([&] { (void)reader.FilteredValue(0); }),
            "Read Data, unterminated quoted value: the value that begins on line 4 has no closing quote "
            "before the end of the file");
  ASSERT_EQ(reader.GetRawValueCount(), 2);
  EXPECT_EQ(reader.GetValue(0), "2");
  EXPECT_EQ(reader.GetValue(1), "never\nclosed,3");
  EXPECT_FALSE(reader.HasNext());
  reader.Close();

  TTxtReader header;
  s.startRow = 1;
  Configure(header, Write("id,\"name\n1,2\n"), s);
  EXPECT_EQ(test::ErrorOf([&] { header.Open(); }),
            "Header, unterminated quoted value: the value that begins on line 1 has no closing quote "
            "before the end of the file");
}

// Lines read ahead to find the end of the data do not move the position the messages give.
TEST_F(TxtReaderFile, PositionTextIgnoresEmptyLinesReadAhead) {
  TTxtReader reader;
  Configure(reader, Write("a,b\n1,2,3\n\n\n"), Settings());
  reader.Open();
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_FALSE(reader.HasNext());
  EXPECT_EQ(reader.GetPositionText(), " Line 2");
  EXPECT_EQ(reader.GetValue(2), "3");
}

// The position names the line of the file where the record begins: after skipped lines, the
// header, records of several lines and empty lines, in both modes.
TEST_F(TxtReaderFile, PositionTextNamesTheLineWhereTheRecordBegins) {
  struct Case {
    const char* name;
    Settings settings;
    std::vector<std::string> positions;
  };
  const std::string path = Write("skip\nh,x\n1,\"a\nb\"\n\n2,c\r\n3,\"d\r\n4,e\n");
  const std::vector<Case> cases = {
      {"multi-line, start row 2, header", With([](Settings& s) {
         s.multiLine = true;
         s.startRow = 2;
       }),
       {" Line 3", " Line 6", " Line 7"}},
      {"single-line, start row 2, header", With([](Settings& s) { s.startRow = 2; }),
       {" Line 3", " Line 4", " Line 5", " Line 6", " Line 7", " Line 8"}},
      {"single-line, no header", With([](Settings& s) { s.header = false; }),
       {" Line 1", " Line 2", " Line 3", " Line 4", " Line 5", " Line 6", " Line 7", " Line 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTxtReader reader;
    Configure(reader, path, c.settings);
    reader.Open();
    reader.GotoIndex(0);
    std::vector<std::string> positions;
    while (reader.HasNext()) {
      reader.Next();
      positions.push_back(reader.GetPositionText());
    }
    EXPECT_EQ(positions, c.positions);
  }
}

TEST_F(TxtReaderFile, OnlyLineEndsIsAnEmptyFile) {
  using namespace std::string_literals;
  for (const std::string& bytes : {"\r\n\r\n"s, "\n"s, "\xEF\xBB\xBF"s, "\xEF\xBB\xBF\r\n"s, "\xFF\xFE\r\0\n\0"s}) {
    TTxtReader reader;
    const std::string path = Write(bytes);
    Configure(reader, path, Settings());
    EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "The file is empty: " + path)
        << testing::PrintToString(bytes);
  }
  // Past the start row there is simply nothing to read.
  TTxtReader reader;
  Settings s;
  s.startRow = 2;
  Configure(reader, Write("a,b\n\n"), s);
  reader.Open();
  EXPECT_FALSE(reader.HasNext());
}

// A first record without any value gives no column: with a header, "the header line is
// empty", naming the file and the line, whatever the count, multi-line, the line ends, a mark
// or the encoding; without a header (and no count to pad it) likewise. The wizard's look at
// the first rows says the same. A header of only delimiters gives columns without names, and a
// count pads the first record of a file without a header into columns.
TEST_F(TxtReaderFile, AFirstRecordWithoutAnyValueGivesNoColumnAndIsRefused) {
  using namespace std::string_literals;
  const std::string header = "Header, the header line is empty: line $L of $F gives no column name; set the start row "
                             "to the line that holds the column names";
  const std::string first = "The first line is empty: line 1 of $F holds no value, and without a header the first "
                            "record gives the columns; set the start row to the first line with values";
  struct Case {
    const char* name;
    std::string bytes;
    Settings settings;
    std::string error;  // "" = read: `names` are the columns
    Values names = {};
  };
  const std::vector<Case> cases = {
      {"CR LF", "\r\nid,v\r\n5,6\r\n", {}, header},
      {"LF, a count of two", "\nid,v\n5,6\n", With([](Settings& s) { s.columnCount = 2; }), header},
      {"multi-line, a count of two", "\nid,v\n5,6\n", With([](Settings& s) {
         s.multiLine = true;
         s.columnCount = 2;
       }),
       header},
      {"CR only", "\rid,v\r5,6", {}, header},
      {"a UTF-8 mark", "\xEF\xBB\xBF\r\nid,v\r\n5,6", {}, header},
      {"UTF-16 with a mark", "\xFF\xFE"s + Utf16("\r\nid,v\r\n5,6", false), {}, header},
      {"blanks", "   \nid,v\n5,6\n", {}, header},
      {"the start row", "x\n\nid,v\n5,6\n", With([](Settings& s) { s.startRow = 2; }),
       StringReplace(header, "line $L", "line 2")},
      {"IBM037", EncodeUtf8ToBytes("\nid,v\n5,6\n", "IBM037"), With([](Settings& s) { s.encoding = "IBM037"; }),
       header},
      {"no header", "\r\nid,v\r\n5,6\r\n", With([](Settings& s) { s.header = false; }), first},
      {"no header, a count of two", "\r\nid,v\r\n", With([](Settings& s) {
         s.header = false;
         s.columnCount = 2;
       }),
       "", {"", ""}},
      {"only delimiters", ",,\nid,v\n", {}, "", {"", "", ""}},
      {"an empty line and nothing after it", "\n\n", With([](Settings& s) { s.startRow = 2; }), "", {}},
      // A file whose only line holds blanks has no table either: refused, not read as none.
      {"only a line of blanks", "   \r\n", {}, header},
      {"only blanks, no line end", "   ", {}, header},
      {"only blanks, multi-line", "  \n", With([](Settings& s) { s.multiLine = true; }), header},
      {"only a line of blanks at the start row", "x\n   \n", With([](Settings& s) { s.startRow = 2; }),
       StringReplace(header, "line $L", "line 2")},
      {"only blanks, no header", "   \r\n", With([](Settings& s) { s.header = false; }), first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.bytes);
    const std::string error = StringReplace(StringReplace(c.error, "$F", path), "$L", "1");
    for (bool sample : {false, true}) {
      TTxtReader reader;
      Configure(reader, path, c.settings);
      EXPECT_EQ(test::ErrorOf([&] { sample ? reader.OpenForSample(10) : reader.Open(); }), error);
      if (!error.empty()) continue;
      Values names;
      for (int i = 0; i < reader.GetColumnCount(); ++i) names.push_back(reader.GetColumnName(i));
      EXPECT_EQ(names, c.names);
      reader.Close();
    }
  }
}

// One warning per read of a file whose bytes the encoding does not define, on the global and
// the batch-run loggers; none for a look at the first rows or for clean text.
TEST_F(TxtReaderFile, ReplacedBytesGiveOneWarning) {
  TMemoryLogAppender global, run;
  global.Level = llWarn;
  run.Level = llWarn;
  TLog::GlobalLogger()->AddAppender(&global);
  TLog::GetLogger("cmdline")->AddAppender(&run);
  auto readAll = [&](const std::string& bytes, bool sample) {
    TTxtReader reader;
    Settings s;
    s.startRow = 2;
    s.encoding = "UTF-8";
    Configure(reader, Write(bytes), s);
    if (sample) reader.OpenForSample(10);
    else reader.Open();
    reader.GotoIndex(0);
    while (reader.HasNext()) reader.Next();
    reader.Close();
  };
  readAll("title\nid,name\n1,ok\n2,caf\xe9\n3,na\xefve \xe9\n", false);
  ASSERT_EQ(global.Lines.size(), 1u);
  EXPECT_NE(global.Lines[0].find(FDir.File("data.csv") +
                                 ": reading it as UTF-8 replaced 3 byte(s) that are not valid in that encoding by "
                                 "U+FFFD, first on line 4;"),
            std::string::npos)
      << global.Lines[0];
  EXPECT_NE(global.Lines[0].find("[warn]"), std::string::npos);
  // (The lines begin with their time, which may differ by a millisecond.)
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_EQ(run.Lines[0].substr(run.Lines[0].find('\t')), global.Lines[0].substr(global.Lines[0].find('\t')));
  readAll("title\nid,name\n1,caf\xe9\n", true);
  readAll("title\nid,name\n1,caf\xc3\xa9\n", false);
  EXPECT_EQ(global.Lines.size(), 1u);
  // A sequence cut short is one U+FFFD for its two bytes: the warning counts the bytes.
  readAll("title\nid,name\n1,\xe2\x82,x\n", false);
  ASSERT_EQ(global.Lines.size(), 2u);
  EXPECT_NE(global.Lines[1].find("replaced 2 byte(s)"), std::string::npos) << global.Lines[1];
  TLog::GlobalLogger()->RemoveAppender(&global);
  TLog::GetLogger("cmdline")->RemoveAppender(&run);
}

TEST_F(TxtReaderFile, IndexBeyondTheColumnsRaises) {
  TTxtReader reader;
  Configure(reader, Write("a,b\n1,2\n"), Settings());
  reader.Open();
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_THROW(
      {
        try {
          (void)reader.GetValue(5);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Read Data, Out of index: 5");
          throw;
        }
      },
      Exception);
}

TEST_F(TxtReaderFile, GotoIndexPositionsAndStopsAtTheEnd) {
  TTxtReader reader;
  Configure(reader, Write("h\nr0\nr1\nr2\n"), Settings());
  reader.Open();
  reader.GotoIndex(1);
  reader.Next();
  EXPECT_EQ(reader.GetValue(0), "r1");
  EXPECT_EQ(reader.GetRecordIndex(), 2);
  reader.GotoIndex(100);
  EXPECT_FALSE(reader.HasNext());
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.GetValue(0), "r0");
}

TEST_F(TxtReaderFile, ReopenTakesTheColumnsAgainAndCountsStartRow) {
  TTxtReader reader;
  Settings s;
  s.startRow = 9;  // beyond the last line
  Configure(reader, Write("a,b\n1,2\n"), s);
  EXPECT_EQ(reader.GetRecordCount(), 0);
  reader.SetStartRow(1);
  reader.Open();
  EXPECT_EQ(reader.GetColumnCount(), 2);
  reader.Close();
  EXPECT_EQ(reader.GetColumnCountSetting(), 0);
  reader.Open();
  EXPECT_EQ(reader.GetColumnCount(), 2);
  EXPECT_EQ(reader.GetRecordCount(), 1);
  EXPECT_FALSE(reader.IsRecordCountEstimated());
  reader.SetMultiLine(true);
  EXPECT_TRUE(reader.IsRecordCountEstimated());
}

// Reading from a start row gives the records that reading from row 1 gives after the lines
// before it, however the encoding spells its line ends: UTF-16 with a lone CR and a last byte
// that is half a unit, whether the encoding is named or detected; UTF-32; EBCDIC, whose LF is
// the byte 25; UTF-16 and UTF-32 by iconv's names without byte order, read in the order of the
// mark (or iconv's own without one). An encoding whose line ends are no units of their own
// (ISO-2022-KR writes a shift before them) is refused at every row, named.
TEST(TxtReader, StartRowGivesTheLinesAfterSkipping) {
  using namespace std::string_literals;
  const std::string replaced = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string bytes;
    std::string encoding;
    int startRow;
    Values records;  // the first value of each record read from the start row
  };
  const std::vector<Case> cases = {
      {"UTF-16 LE without a mark, detected, lone CR, odd last byte", Utf16("ide\r\n1\r", false) + "\x05", "", 3,
       {replaced}},
      {"the same named", Utf16("ide\r\n1\r", false) + "\x05", "UCS-2LE (Unicode Little Endian)", 2, {"1", replaced}},
      {"UTF-16 BE with a mark, lone CR, odd last byte", "\xFE\xFF"s + Utf16("a\rb\r", true) + "\x05",
       "Auto Detect", 3, {replaced}},
      {"UTF-16 BE by iconv's name, CR LF", Utf16("h\r\nx\ry", true), "UTF-16BE", 2, {"x", "y"}},
      {"UTF-32 LE with a mark, mixed line ends", EncodeUtf8ToBytes("\xEF\xBB\xBFid\r\n1\r2\n3", "UTF-32LE"),
       "UTF-32LE", 3, {"2", "3"}},
      {"UTF-32 BE, a character of the bytes 0D 0A, lone CR, a cut unit",
       EncodeUtf8ToBytes("a\xE0\xB4\x8A\rb\r", "UTF-32BE") + "\x00\x01"s, "UTF-32BE", 2, {"b", replaced}},
      {"EBCDIC, LF and CR LF", EncodeUtf8ToBytes("id\n1\r\n2\r3", "IBM037"), "IBM037", 3, {"2", "3"}},
      {"EBCDIC, NL and CR NL", StringReplace(EncodeUtf8ToBytes("id\n1\r\n2\n3", "IBM037"), "\x25", "\x15"),
       "IBM037", 3, {"2", "3"}},
      {"UTF-16 by iconv's name, the order of the mark", "\xFF\xFE"s + Utf16("a\r\nb\nc", false), "UTF-16", 2,
       {"b", "c"}},
      {"the same big endian", "\xFE\xFF"s + Utf16("a\r\nb\nc", true), "UTF-16", 3, {"c"}},
      {"UTF-32 by iconv's name without a mark: big endian", EncodeUtf8ToBytes("a\rb\r\nc", "UTF-32BE"), "UTF-32", 2,
       {"b", "c"}},
      // UTF-7's line ends inside base64 begin lines that no byte position marks: read past.
      {"UTF-7, a line feed inside base64", "a\nb+AAo-c\nd\n", "UTF-7", 3, {"c", "d"}},
      {"UTF-7, a CR byte and a hidden LF, a hidden CR", "a+AA0ACg-b\r+AAo-c+AA0-d", "UTF-7", 2, {"b", "c", "d"}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("start.txt");
    test::WriteFile(path, c.bytes);
    auto read = [&](int startRow) {
      Values firstValues;
      for (const Values& record : ReadAll(path, With([&](Settings& s) {
                                            s.encoding = c.encoding;
                                            s.startRow = startRow;
                                            s.header = false;
                                            s.quote = "";
                                          })).records)
        firstValues.push_back(record.at(0));
      return firstValues;
    };
    const Values all = read(1);
    ASSERT_GE(all.size(), static_cast<size_t>(c.startRow - 1)) << c.name;
    EXPECT_EQ(read(c.startRow), Values(all.begin() + (c.startRow - 1), all.end())) << c.name;
    EXPECT_EQ(read(c.startRow), c.records) << c.name;
  }

  test::WriteFile(dir.File("kr.txt"), EncodeUtf8ToBytes("a\r\nb\nc", "ISO-2022-KR"));
  for (int startRow : {1, 2}) {
    Settings shifted = With([&](Settings& s) {
      s.encoding = "ISO-2022-KR";
      s.header = false;
      s.startRow = startRow;
    });
    EXPECT_EQ(test::ErrorOf([&] { ReadAll(dir.File("kr.txt"), shifted); }),
              "Can not read " + dir.File("kr.txt") +
                  " in ISO-2022-KR: that encoding's line ends are not found among the file's bytes (it writes them "
                  "after a shift or a byte-order mark, or other bytes read as line ends too); choose another "
                  "encoding for the file");
  }
}

TEST(TxtReaderLineStart, FindsTheByteWhereALineBegins) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    int startRow;
    int64_t offset;
    std::string encoding = "";
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd\r\nef", 1, 0},
      {"ab\r\ncd\r\nef", 3, 8},
      {"ab\ncd\ref\r\ngh", 4, 10},
      {"\xEF\xBB\xBF" "a\nb", 2, 5},
      {"a\r\r\nb", 3, 4},
      {"a\n", 5, 2},  // beyond the end: the file size
      {"\xFF\xFE"s + Utf16("a\r\nb\rc", false), 3, 12},
      {"\xFE\xFF"s + Utf16("a\nb", true), 2, 6},
      // A truncated UTF-16 file: the half unit after the last CR is the start of a line.
      {"\xFF\xFE"s + Utf16("a\rb\r", false) + "\x05", 3, 10},
      // Named UTF-16, a file that starts with the UTF-8 mark is read in units from its first byte.
      {"\xEF\xBB\xBFx\x00\x0A\x00" "b"s, 2, 6, "ucs2be"},
      // Detection is the block reader's, which reads UTF-16 without a mark as UTF-8: the line
      // after "i\0d\0" CR begins at the NUL after the CR.
      {Utf16("id\r\n1", false), 2, 5, "Auto Detect"},
      {Utf16("id\r\n1", false), 2, 8, "UCS-2LE (Unicode Little Endian)"},
      {"\xFF\xFE\0\0"s + EncodeUtf8ToBytes("a\r\nb", "UTF-32LE"), 2, 16, "UTF-32LE"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir.File("f.txt"), c.bytes);
    EXPECT_EQ(TTxtReader::FindLineStart(dir.File("f.txt"), c.encoding, c.startRow), c.offset)
        << testing::PrintToString(c.bytes) << " row " << c.startRow << " " << c.encoding;
  }
  // UTF-7 may write a line end inside base64, after which no byte begins the next line.
  test::WriteFile(dir.File("f.txt"), "a+AAo-b\nc");
  EXPECT_EQ(test::ErrorOf([&] { TTxtReader::FindLineStart(dir.File("f.txt"), "UTF-7", 2); }),
            "Can not find the byte where line 2 of " + dir.File("f.txt") +
                " begins in UTF-7: that encoding also writes line ends inside other characters");
}

// A UTF-7 line feed inside base64 ends a record as one written as a byte does: every record is
// read and counted, multi-line or not, and a warning names the line of the file from any start
// row.
TEST_F(TxtReaderFile, Utf7LineFeedsInsideBase64EndRecords) {
  const std::string path = Write("id,v\n1,x+AAo-2,y\n3,z\n");
  for (bool multiLine : {false, true}) {
    SCOPED_TRACE(multiLine ? "multi-line" : "single-line");
    const Result result = ReadAll(path, With([&](Settings& s) {
                                    s.encoding = "UTF-7";
                                    s.multiLine = multiLine;
                                  }));
    EXPECT_EQ(result.names, (Values{"id", "v"}));
    EXPECT_EQ(result.records, (std::vector<Values>{{"1", "x"}, {"2", "y"}, {"3", "z"}}));
    EXPECT_EQ(result.recordCount, 3);
    EXPECT_EQ(result.estimated, multiLine);
  }
  const Result fromRow = ReadAll(path, With([&](Settings& s) {
                                   s.encoding = "UTF-7";
                                   s.startRow = 2;
                                 }));
  EXPECT_EQ(fromRow.names, (Values{"1", "x"}));
  EXPECT_EQ(fromRow.records, (std::vector<Values>{{"2", "y"}, {"3", "z"}}));
  EXPECT_EQ(fromRow.recordCount, 2);

  TMemoryLogAppender warnings;
  warnings.Level = llWarn;
  TLog::GlobalLogger()->AddAppender(&warnings);
  ReadAll(Write("t+AAo-id,v\n1,x+AAo-2,\xe9\n"), With([&](Settings& s) {
            s.encoding = "UTF-7";
            s.startRow = 2;
          }));
  TLog::GlobalLogger()->RemoveAppender(&warnings);
  ASSERT_EQ(warnings.Lines.size(), 1u);
  EXPECT_NE(warnings.Lines[0].find("by U+FFFD, first on line 4;"), std::string::npos) << warnings.Lines[0];
}

}  // namespace
}  // namespace quarlen
