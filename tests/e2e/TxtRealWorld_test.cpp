// quarlencmd converting delimited text as exports, public CSV samples and hostile files write
// it: CSV to CSV with a header, the comma, the double quote and multi-line on, line breaks
// kept in the target as the file has them. Every row arrives; a record that cannot be finished
// fails the run and lands in the bad-row file, and the log names the line where it begins; an
// empty file is a clear error. Each case compares the target, the bad-row file and the exit
// status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/URtl.h"
#include "model/UBatchOptions.h"
#include "support/PeerRead.h"
#include "support/TestSupport.h"
#include "text/UEncoding.h"

using namespace quarlen;

namespace {

const std::string Data = std::string(QUARLEN_TEST_DATA) + "/txt-real-world";

struct RunResult {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // run.log
};

RunResult Convert(const test::TempDir& dir) {
  const std::string command = test::InFolderAsHome(dir.Path()) + ShellQuote(test::ProgramPath("quarlencmd")) +
                              " session=s.qsn logfile=run.log";
  RunResult run;
  run.status = test::RunCommand("(" + command + ") 2>&1", &run.output);
  run.log = test::ReadFile(dir.File("run.log"));
  return run;
}

// The CSV-to-CSV session; `changes` replace the values of keys it names (a key it lacks is added).
std::string Session(bool multiLine, const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"ConvertType", "FileToFile"}, {"SourceType", "Csv"}, {"DestType", "Csv"}, {"SourceStoreType", ""},
      {"Columns", ""}, {"SelectedColumnNames", ""}, {"MapColumns", "0"}, {"SourceFile", "data.csv"},
      {"SourceUrl", ""}, {"SourceEncodingName", "UTF-8"}, {"TxtStartRow", "1"}, {"SourceDelimiter", ","},
      {"SourceQuotedBy", "\""}, {"SourceHeader", "1"}, {"SourceMultiLine", multiLine ? "1" : "0"},
      {"SourceColumnCount", "0"}, {"DestFile", "out.csv"}, {"Encoding", "UTF-8"}, {"DestDelimiter", ","},
      {"DestQuotedBy", "\""}, {"DestQuotedNumber", "1"}, {"DestHeader", "1"}, {"DestTrailing", "0"},
      {"DestReplaceCRLF", "0"}, {"Fields", ""}, {"LoadRowsType", ""}, {"LoadRows", "0"}, {"SkipRows", "0"},
      {"ErrorsToAllow", "0"}, {"LogFile", ""}};
  for (const auto& change : changes) {
    auto found = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == change.first; });
    if (found != keys.end()) found->second = change.second;
    else keys.push_back(change);
  }
  std::string text = "[Convert]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return text;
}

// Quotes each value of each row the way the target writes it: "a","b" CR LF.
std::string Csv(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      std::string value;
      for (char c : row[i]) value += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += (i ? ",\"" : "\"") + value + "\"";
    }
    text += "\r\n";
  }
  return text;
}

// The bytes Python's codecs write for a UTF-8 text in an encoding, by Python's name for it:
// what sources are read from and targets are held to is the peer's, not our own encoder's.
std::string PythonEncoded(const std::string& text, const std::string& encoding) {
  test::TempDir dir;
  test::WriteFile(dir.File("in"), text);
  const std::string script =
      "import sys; open(sys.argv[2], 'wb').write(open(sys.argv[1], 'rb').read().decode('utf-8').encode(sys.argv[3]))";
  std::string output;
  const int status = test::RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(dir.File("in")) +
                                          " " + ShellQuote(dir.File("out")) + " " + ShellQuote(encoding) + " 2>&1",
                                      &output);
  EXPECT_EQ(status, 0) << output;
  return test::ReadFile(dir.File("out"));
}

struct Case {
  const char* name;
  std::string source;
  bool multiLine;
  int status;
  std::string target;    // "" = no target file
  std::string inLog;     // a text the run log holds
  std::string badRows;   // the bad-row file's rows after its header, "" = none
  std::string alsoInLog = {};
  std::vector<std::pair<std::string, std::string>> keys = {};  // session keys of the case
};

TEST(TxtRealWorld, EveryRowArrivesOrTheRunFails) {
  using namespace std::string_literals;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string EmptyHeader =
      "Header, the header line is empty: line 1 of data.csv gives no column name; set the start row to the line "
      "that holds the column names";
  const std::string Ibm = "v\tw\na\t1\nb\t2\nc\t3\n";
  const std::string IbmCsv = Csv({{"v", "w"}, {"a", "1"}, {"b", "2"}, {"c", "3"}});
  const std::vector<std::pair<std::string, std::string>> IbmKeys = {{"SourceEncodingName", "IBM037"},
                                                                    {"SourceDelimiter", "TAB"}};
  const std::string Utf16Le = EncodeUtf8ToBytes("v\r\na\r\nb\r\n", "UTF-16LE");
  const std::string Utf16Be = EncodeUtf8ToBytes("v\r\na\r\nb\r\n", "UTF-16BE");
  const std::string OddCsv = Csv({{"v"}, {"a"}, {"b"}, {"\xEF\xBF\xBD"}});
  const std::string Mark = "\xEF\xBB\xBF";  // U+FEFF: a byte-order mark once encoded
  const std::string Cyrillic = "id,name\r\n1,\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n";  // "Привет"
  const std::string CyrillicCsv = Csv({{"id", "name"}, {"1", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}});
  const std::string Western = "id,name\n1,\"caf\xC3\xA9 \xC2\xA2\n\xC3\xB1\"\n";  // "café ¢", LF, "ñ"
  const std::string WesternCsv = Csv({{"id", "name"}, {"1", "caf\xC3\xA9 \xC2\xA2\n\xC3\xB1"}});
  const std::string OddWarning =
      "data.csv: reading it as UCS-2LE (Unicode Little Endian) replaced 1 byte(s) that are not valid in that "
      "encoding by U+FFFD, first on line 4";
  const std::string Utf7 = "id,v\n1,x+AAo-2,y\n3,z\n";
  const std::string Utf7Csv = Csv({{"id", "v"}, {"1", "x"}, {"2", "y"}, {"3", "z"}});
  const std::vector<std::pair<std::string, std::string>> Utf7Keys = {{"SourceEncodingName", "UTF-7"}};
  const std::vector<Case> cases = {
      {"rows ending in an empty value", "id,name,note\r\n1,a,\r\n2,b,\r\n3,c,x\r\n", true, 0,
       Csv({{"id", "name", "note"}, {"1", "a", ""}, {"2", "b", ""}, {"3", "c", "x"}}), "Total Convert Records: 3", ""},
      {"header and rows ending in a delimiter", "id,name,\r\n1,a,\r\n2,b,\r\n", true, 0,
       Csv({{"id", "name", ""}, {"1", "a", ""}, {"2", "b", ""}}), "Total Convert Records: 2", ""},
      // The header's last column has no name; a value under it keeps that column.
      {"a header ending in a delimiter, a row filling the column without a name", "a,b,\r\n1,2,3\r\n4,5,\r\n", false,
       0, Csv({{"a", "b", ""}, {"1", "2", "3"}, {"4", "5", ""}}), "Total Convert Records: 2", ""},
      {"rows ending in an empty value, single-line", "id,name,note\r\n1,a,\r\n2,b,\r\n", false, 0,
       Csv({{"id", "name", "note"}, {"1", "a", ""}, {"2", "b", ""}}), "Total Convert Records: 2", ""},
      {"comma, doubled quote and line break inside quotes",
       "a,b\r\n1,\"x,y\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"two\r\nlines\"\r\n", true, 0,
       Csv({{"a", "b"}, {"1", "x,y"}, {"2", "say \"hi\""}, {"3", "two\r\nlines"}}), "Total Convert Records: 3", ""},
      {"quote inside an unquoted value", "item,size\r\n27\" monitor,big\r\nlamp,small\r\n", true, 0,
       Csv({{"item", "size"}, {"27\" monitor", "big"}, {"lamp", "small"}}), "Total Convert Records: 2", ""},
      {"stray opening quote", "a,b\r\n1,x\r\n2,\"open\r\n3,y\r\n", true, 1, Csv({{"a", "b"}, {"1", "x"}}),
       "Read Data, unterminated quoted value: the value that begins on line 3 has no closing quote", 
       Csv({{"2", "open\r\n3,y"}})},
      {"empty lines at the end", "a,b\r\n1,2\r\n\r\n\r\n", true, 0, Csv({{"a", "b"}, {"1", "2"}}),
       "Total Convert Records: 1", ""},
      {"empty lines at the end, single-line", "a,b\r\n1,2\r\n\r\n", false, 0, Csv({{"a", "b"}, {"1", "2"}}),
       "Total Convert Records: 1", ""},
      {"empty file", "", true, 1, "", "The file is empty: ", ""},
      {"only line ends", "\r\n\r\n", true, 1, "", "The file is empty: ", ""},
      {"line breaks inside quotes stay as the file has them", "a,b\n1,\"x\ny\"\n2,\"p\rq\"\n3,\"r\r\ns\"\n", true, 0,
       Csv({{"a", "b"}, {"1", "x\ny"}, {"2", "p\rq"}, {"3", "r\r\ns"}}), "Total Convert Records: 3", ""},
      {"a record's position is the line where it begins",
       "a,b\r\n1,\"two\r\nlines\"\r\n2,x,extra\r\n3,y\r\n", true, 1, Csv({{"a", "b"}, {"1", "two\r\nlines"}, {"3", "y"}}),
       "Read Data Error, at:  Line 4\nRead Data, the record has 3 values but the file has 2 columns",
       Csv({{"2", "x", "extra"}}), "] On record index 1, Please see the Bad File: "},
      // Each line is a record: the open value fails its own line, and the next line is a
      // record of its own.
      {"quoted value open at the end of its line, single-line", "a,b\n1,\"x\ny\"\n3,z\n", false, 1,
       Csv({{"a", "b"}, {"y\"", ""}, {"3", "z"}}),
       "Read Data Error, at:  Line 2\nRead Data, unterminated quoted value: the value that begins on line 2 has no "
       "closing quote before the end of its line (multi-line is off)",
       Csv({{"1", "x"}}), "] On record index 0, Please see the Bad File: "},
      {"control characters and NUL inside values and names", "a,b\x01" "c\r\n1,x\vy\r\n2,\x02\0z\x7f\r\n"s, false, 0,
       Csv({{"a", "b\x01" "c"}, {"1", "x\vy"}, {"2", "\x02\0z\x7f"s}}), "Total Convert Records: 2", ""},
      {"code page text read as UTF-8", "id,name\r\n1,ok\r\n2,caf\xe9\r\n", true, 0,
       Csv({{"id", "name"}, {"1", "ok"}, {"2", "caf\xEF\xBF\xBD"}}),
       "[warn]\t" + std::string("data.csv: reading it as UTF-8 replaced 1 byte(s) that are not valid in that "
                                "encoding by U+FFFD, first on line 3"),
       ""},
      // A header line without any value gives no column: the file is refused, naming the
      // line, whatever the count and multi-line; the start row that skips it reads the values.
      {"an empty header line", "\r\nid,v\r\n5,6\r\n", false, 1, "", EmptyHeader, ""},
      {"an empty header line, a count of two", "\r\nid,v\r\n5,6\r\n", false, 1, "", EmptyHeader, "", "",
       {{"SourceColumnCount", "2"}}},
      {"an empty header line, LF, multi-line", "\nid,v\n5,6\n", true, 1, "", EmptyHeader, ""},
      {"an empty header line, LF, multi-line, a count of two", "\nid,v\n5,6\n", true, 1, "", EmptyHeader, "", "",
       {{"SourceColumnCount", "2"}}},
      {"an empty header line after a UTF-8 mark", bom + "\r\nid,v\r\n5,6\r\n", true, 1, "", EmptyHeader, "", "",
       {{"SourceEncodingName", "UTF-8BOM"}}},
      {"an empty header line, CR only", "\rid,v\r5,6\r", false, 1, "", EmptyHeader, ""},
      {"a header line of blanks", "  \r\nid,v\r\n5,6\r\n", false, 1, "", EmptyHeader, ""},
      {"an empty header line at the start row", "title\r\n\r\nid,v\r\n5,6\r\n", true, 1, "",
       StringReplace(EmptyHeader, "line 1 ", "line 2 "), "", "", {{"TxtStartRow", "2"}}},
      {"the start row past the empty line", "\r\nid,v\r\n5,6\r\n", false, 0, Csv({{"id", "v"}, {"5", "6"}}),
       "Total Convert Records: 1", "", "", {{"TxtStartRow", "2"}}},
      {"no header: an empty first line gives no column", "\r\nid,v\r\n5,6\r\n", false, 1, "",
       "The first line is empty: line 1 of data.csv holds no value, and without a header the first record gives the "
       "columns; set the start row to the first line with values",
       "", "", {{"SourceHeader", "0"}}},
      // Only delimiters: three columns without names, and the values under them.
      {"a header line of only delimiters", ",,\r\nid,v\r\n5,6\r\n", false, 0,
       Csv({{"", "", ""}, {"id", "v", ""}, {"5", "6", ""}}), "Total Convert Records: 2", ""},
      // Lines end as the named encoding writes them, with multi-line off as on.
      {"IBM037", EncodeUtf8ToBytes(Ibm, "IBM037"), false, 0, IbmCsv, "Total Convert Records: 3", "", "", IbmKeys},
      {"IBM037, multi-line", EncodeUtf8ToBytes(Ibm, "IBM037"), true, 0, IbmCsv, "Total Convert Records: 3", "", "",
       IbmKeys},
      // Mainframe text ends its lines with NL (the byte 15), read as LF.
      {"IBM037, NL line ends", StringReplace(EncodeUtf8ToBytes(Ibm, "IBM037"), "\x25", "\x15"), false, 0, IbmCsv,
       "Total Convert Records: 3", "", "", IbmKeys},
      {"IBM500", EncodeUtf8ToBytes(Ibm, "IBM500"), false, 0, IbmCsv, "Total Convert Records: 3", "", "",
       {{"SourceEncodingName", "IBM500"}, {"SourceDelimiter", "TAB"}}},
      {"IBM500, multi-line", EncodeUtf8ToBytes(Ibm, "IBM500"), true, 0, IbmCsv, "Total Convert Records: 3", "", "",
       {{"SourceEncodingName", "IBM500"}, {"SourceDelimiter", "TAB"}}},
      {"an encoding whose line ends are not found among the bytes", EncodeUtf8ToBytes("a,b\r\n1,2\r\n", "ISO-2022-KR"),
       false, 1, "",
       "Can not read data.csv in ISO-2022-KR: that encoding's line ends are not found among the file's bytes", "", "",
       {{"SourceEncodingName", "ISO-2022-KR"}}},
      // A last byte that is half a UTF-16 unit is the replacement character of a last row, as
      // the warning says, with a byte-order mark or without, from any start row.
      {"UTF-16 LE with a mark, an odd last byte", "\xFF\xFE"s + Utf16Le + "\x2F", false, 0, OddCsv, OddWarning, "",
       "Total Convert Records: 3", {{"SourceEncodingName", "UCS-2LE (Unicode Little Endian)"}}},
      {"the same without the mark", Utf16Le + "\x2F", false, 0, OddCsv, OddWarning, "", "Total Convert Records: 3",
       {{"SourceEncodingName", "UCS-2LE (Unicode Little Endian)"}}},
      {"UTF-16 BE with a mark, an odd last byte", "\xFE\xFF"s + Utf16Be + "\x2F", false, 0, OddCsv,
       StringReplace(OddWarning, "UCS-2LE (Unicode Little Endian)", "UCS-2BE (Unicode Big Endian)"), "",
       "Total Convert Records: 3", {{"SourceEncodingName", "UCS-2BE (Unicode Big Endian)"}}},
      {"UTF-16 LE with a mark, an odd last byte, start row 3",
       "\xFF\xFE"s + EncodeUtf8ToBytes("x\r\ny\r\n", "UTF-16LE") + Utf16Le + "\x2F", false, 0, OddCsv,
       StringReplace(OddWarning, "line 4", "line 6"), "", "Total Convert Records: 3",
       {{"SourceEncodingName", "UCS-2LE (Unicode Little Endian)"}, {"TxtStartRow", "3"}}},
      // UTF-7 writes a line feed inside base64 too ("+AAo-"): it ends a record as an LF byte
      // does, so no count of the bytes' LFs ends the reading; a start row past one is found in
      // the decoded text.
      {"UTF-7, a line feed inside base64", Utf7, false, 0, Utf7Csv, "Total Convert Records: 3", "", "", Utf7Keys},
      {"UTF-7, a line feed inside base64, multi-line", Utf7, true, 0, Utf7Csv, "Total Convert Records: 3", "", "",
       Utf7Keys},
      {"UTF-7, start row past a line feed inside base64", Utf7, false, 0, Csv({{"2", "y"}, {"3", "z"}}),
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "UTF-7"}, {"TxtStartRow", "3"}}},
      // A file whose only line is blanks holds no table: refused as an empty header line is.
      {"only a line of blanks", "   \r\n", false, 1, "", EmptyHeader, ""},
      {"only blanks, no line end", "   ", false, 1, "", EmptyHeader, ""},
      {"only blanks, multi-line", "   \r\n", true, 1, "", EmptyHeader, ""},
      // Encoding names as sessions write them (IANA's, EBCDIC's alias, the normalised form
      // older sessions keep), for the source and for the target, each file written or read
      // back by Python's codecs; a name known in no form reads and writes UTF-8 and the log
      // names it as written. "UTF-16" and "UTF-32" without a mark are big endian; under
      // "Auto Detect" the marks of UTF-32 are read as UTF-32.
      {"windows-1251, the IANA name of CP1251", PythonEncoded(Cyrillic, "windows-1251"), false, 0, CyrillicCsv,
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "windows-1251"}}},
      {"windows1251, as an older session keeps it", PythonEncoded(Cyrillic, "windows-1251"), false, 0, CyrillicCsv,
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "windows1251"}}},
      {"windows-1252, multi-line", PythonEncoded(Western, "windows-1252"), true, 0, WesternCsv, "Total Convert Records: 1", "",
       "", {{"SourceEncodingName", "windows-1252"}}},
      {"EBCDIC-CP-US, multi-line", PythonEncoded(Western, "cp037"), true, 0, WesternCsv, "Total Convert Records: 1",
       "", "", {{"SourceEncodingName", "EBCDIC-CP-US"}}},
      {"an encoding known in no form", Cyrillic, false, 0, CyrillicCsv,
       "[warn]\tdata.csv: the encoding NOPE-123 is not known, so the file is read as UTF-8; set the file's encoding "
       "in the session if it is another one",
       "", "", {{"SourceEncodingName", "NOPE-123"}}},
      {"an encoding known in no form, the bytes not UTF-8", PythonEncoded(Cyrillic, "windows-1251"), false, 0,
       Csv({{"id", "name"}, {"1", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}),
       "[warn]\tdata.csv: reading it as UTF-8 replaced 6 byte(s) that are not valid in that encoding by U+FFFD, "
       "first on line 2",
       "", "the encoding NOPE-123 is not known, so the file is read as UTF-8", {{"SourceEncodingName", "NOPE-123"}}},
      {"UTF-16 without a mark", PythonEncoded(Cyrillic, "utf-16-be"), false, 0, CyrillicCsv,
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "UTF-16"}}},
      {"UTF-32 without a mark", PythonEncoded(Cyrillic, "utf-32-be"), true, 0, CyrillicCsv,
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "UTF-32"}}},
      {"the UTF-32LE mark under Auto Detect", PythonEncoded(Mark + Cyrillic, "utf-32-le"), false, 0, CyrillicCsv,
       "Total Convert Records: 1", "", "", {{"SourceEncodingName", "Auto Detect"}}},
      {"the UTF-32BE mark under Auto Detect, multi-line", PythonEncoded(Mark + Cyrillic, "utf-32-be"), true, 0,
       CyrillicCsv, "Total Convert Records: 1", "", "", {{"SourceEncodingName", "Auto Detect"}}},
      {"the UTF-32LE mark under Auto Detect, start row 2", PythonEncoded(Mark + "title\r\n" + Cyrillic, "utf-32-le"),
       false, 0, CyrillicCsv, "Total Convert Records: 1", "", "",
       {{"SourceEncodingName", "Auto Detect"}, {"TxtStartRow", "2"}}},
      {"a target in windows-1251", Cyrillic, false, 0, PythonEncoded(CyrillicCsv, "windows-1251"),
       "Total Convert Records: 1", "", "", {{"Encoding", "windows-1251"}}},
      {"a target in EBCDIC-CP-US", Western, true, 0, PythonEncoded(WesternCsv, "cp037"), "Total Convert Records: 1",
       "", "", {{"Encoding", "EBCDIC-CP-US"}}},
      {"a target in UTF-16: big endian after its mark", Cyrillic, false, 0,
       PythonEncoded(Mark + CyrillicCsv, "utf-16-be"), "Total Convert Records: 1", "", "", {{"Encoding", "UTF-16"}}},
      {"a target in an encoding known in no form", Cyrillic, false, 0, CyrillicCsv,
       "] Warning: the encoding NOPE-123 is not known, so out.csv was written in UTF-8.", "", "",
       {{"Encoding", "NOPE-123"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir.File("data.csv"), c.source);
    test::WriteFile(dir.File("s.qsn"), Session(c.multiLine, c.keys));
    const RunResult run = Convert(dir);
    EXPECT_EQ(run.status, c.status) << run.output << run.log;
    EXPECT_EQ(test::PathExists(dir.File("out.csv")), !c.target.empty());
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), c.target);
    EXPECT_NE(run.log.find(c.inLog), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(c.alsoInLog), std::string::npos) << run.log;
    // A file refused before any row says what became of its target.
    if (c.status != 0 && c.target.empty()) EXPECT_NE(run.log.find("] Not written: out.csv.\n"), std::string::npos) << run.log;
    const std::string bad = dir.File(".config/Quarlen/data_bad.txt");
    EXPECT_EQ(test::ReadFile(bad), c.badRows.empty() ? "" : bom + Csv({{"a", "b"}}) + c.badRows);
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;  // sanitizers
  }
  // An existing target stays as it was, and the log and stderr say so: after an empty header
  // line, and for a file whose only line is blanks, with a line end or without.
  for (const std::string source : {"\r\nid,v\r\n5,6\r\n", "   \r\n", "   "}) {
    SCOPED_TRACE(testing::PrintToString(source));
    test::TempDir dir;
    test::WriteFile(dir.File("data.csv"), source);
    test::WriteFile(dir.File("out.csv"), "kept\r\n");
    test::WriteFile(dir.File("s.qsn"), Session(false));
    const RunResult run = Convert(dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), "kept\r\n");
    EXPECT_FALSE(test::PathExists(dir.File("out.csv.bak")));
    EXPECT_NE(run.log.find(EmptyHeader + "\n["), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("] Not written: out.csv is left as it was.\n"), std::string::npos) << run.log;
    EXPECT_NE(run.output.find("Not written: out.csv is left as it was."), std::string::npos) << run.output;
  }
}

// Control characters and NUL read from delimited text reach every target kind as one of: the
// very value (delimited text, .xls), an escape its readers undo (JSON, .xlsx), characters
// left out with a note in the log (XML, HTML), or the record refused (an SQL script cannot
// carry NUL). Nothing is cut short or shifted without a word.
TEST(TxtRealWorld, ControlCharactersReachEveryTargetKeptEscapedNotedOrRefused) {
  using namespace std::string_literals;
  const std::string source = "id,name\r\n1,a\x01" "b\r\n2,x\0y\vz\r\n"s;
  const std::string asCsv = Csv({{"id", "name"}, {"1", "a\x01" "b"}, {"2", "x\0y\vz"s}});
  struct Target {
    const char* type;
    const char* file;
    int status;
    std::string inLog;
  };
  const std::vector<Target> targets = {
      {"Csv", "out.csv", 0, "Total Convert Records: 2"},
      {"Json", "out.json", 0, "Total Convert Records: 2"},
      {"Xml", "out.xml", 0, "3 characters that XML cannot hold were left out of out.xml."},
      {"Html", "out.html", 0, "3 characters that HTML cannot hold were left out of out.html."},
      {"Sql", "out.sql", 1, "The value of column \"name\" holds a NUL character, which an SQL script cannot carry."},
      {"Excel", "out.xlsx", 0, "Total Convert Records: 2"},
      {"Excel", "out.xls", 0, "Total Convert Records: 2"},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.file);
    test::TempDir dir;
    test::WriteFile(dir.File("data.csv"), source);
    test::WriteFile(dir.File("s.qsn"), Session(false, {{"DestType", t.type},
                                                      {"DestFile", t.file},
                                                      {"Fields", "id;;;|name;;;"},
                                                      {"JsonFormat", "Array Without Name"},
                                                      {"DestDBType", "PostgreSQL"},
                                                      {"DestTable", "t"},
                                                      {"DestMode", "Insert"},
                                                      {"SheetName", "S"}}));
    const RunResult run = Convert(dir);
    EXPECT_EQ(run.status, t.status) << run.output << run.log;
    EXPECT_NE(run.log.find(t.inLog), std::string::npos) << run.log;
    const std::string written = test::ReadFile(dir.File(t.file));
    const std::string type = t.type;
    if (type == "Csv") {
      EXPECT_EQ(written, asCsv);
    } else if (type == "Json") {
      EXPECT_NE(written.find("\"a\\u0001b\""), std::string::npos) << written;
      EXPECT_NE(written.find("\"x\\u0000y\\u000Bz\""), std::string::npos) << written;
    } else if (type == "Xml" || type == "Html") {
      EXPECT_NE(written.find(">ab<"), std::string::npos) << written;
      EXPECT_NE(written.find(">xyz<"), std::string::npos) << written;
    } else if (type == "Sql") {
      EXPECT_EQ(written.find("'x"), std::string::npos) << written;
    } else {
      // Read back into delimited text: the very values.
      test::WriteFile(dir.File("s.qsn"), Session(false, {{"SourceType", "Excel"},
                                                        {"SourceFile", t.file},
                                                        {"Sheet", "S"},
                                                        {"Header", "1"},
                                                        {"DestFile", "back.csv"}}));
      const RunResult back = Convert(dir);
      EXPECT_EQ(back.status, 0) << back.output << back.log;
      EXPECT_EQ(test::ReadFile(dir.File("back.csv")), asCsv);
    }
  }
}

// A header ending in the delimiter gives a last column without a name. The targets that name
// every value by its column leave that column out, so the SQL script runs and the JSON and
// XML parse; a value that stood under it is named in the log once, with the count and the
// first place, and a column that is empty throughout (a delimiter at the end of every line)
// gives no word.
TEST(TxtRealWorld, ColumnWithoutANameIsLeftOutOfNamingTargetsWithAWordForItsValues) {
  struct Source {
    const char* name;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;  // the named columns' values
    std::string warning;                         // "" = none
  };
  const std::vector<Source> sources = {
      {"every line ends in the delimiter", "id,name,\r\n1,a,\r\n2,b,\r\n", {"id", "name"}, {{"1", "a"}, {"2", "b"}},
       ""},
      {"values under the column without a name", "a,b,\r\n1,2,3\r\n4,5,\r\n6,7,8\r\n", {"a", "b"},
       {{"1", "2"}, {"4", "5"}, {"6", "7"}},
       "Warning: 2 value(s) under a column without a name were left out of out.sql, which names every "
       "value by its column; the first at record index 0, column 2."},
      {"a column without a name between two", "id,,name\r\n1,,a\r\n2,x,b\r\n", {"id", "name"},
       {{"1", "a"}, {"2", "b"}},
       "Warning: 1 value(s) under a column without a name were left out of out.sql, which names every value by its "
       "column; the first at record index 1, column 1."},
  };
  struct Target {
    const char* type;
    const char* mode;  // SQL
    const char* file;
  };
  const std::vector<Target> targets = {{"Sql", "Insert", "out.sql"},
                                       {"Sql", "Update", "out.sql"},
                                       {"Sql", "Upsert", "out.sql"},
                                       {"Json", "", "out.json"},
                                       {"Xml", "", "out.xml"}};
  for (const Source& source : sources) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(source.name) + ", " + t.file + " " + t.mode);
      test::TempDir dir;
      test::WriteFile(dir.File("data.csv"), source.text);
      test::WriteFile(dir.File("s.qsn"), Session(false, {{"DestType", t.type},
                                                        {"DestFile", t.file},
                                                        {"JsonFormat", "Array Without Name"},
                                                        {"DestDBType", "SQLite"},
                                                        {"DestTable", "t"},
                                                        {"DestMode", t.mode},
                                                        {"DestUpdateKey", source.names[0]}}));
      const RunResult run = Convert(dir);
      EXPECT_EQ(run.status, 0) << run.output << run.log;
      std::string warning = StringReplace(source.warning, "out.sql", t.file);
      if (warning.empty()) EXPECT_EQ(run.log.find("Warning"), std::string::npos) << run.log;
      else EXPECT_NE(run.log.find(warning), std::string::npos) << run.log;
      const std::string& key = source.names[0];
      const std::string& other = source.names[1];
      const std::string type = t.type;
      if (type == "Sql") {
        // The update finds its rows; the script runs as a whole or not at all.
        std::string script = "create table t (\"" + key + "\" integer primary key, \"" + other + "\" text);\n";
        if (std::string(t.mode) == "Update")
          for (const auto& row : source.rows) script += "insert into t values (" + row[0] + ", 'old');\n";
        script += "begin;\n.read out.sql\ncommit;\nselect * from t order by 1;\n";
        test::WriteFile(dir.File("run.sql"), script);
        std::string out;
        EXPECT_EQ(test::RunCommand("cd '" + dir.Path() + "' && sqlite3 -bail -csv :memory: < run.sql 2>&1", &out), 0)
            << out << test::ReadFile(dir.File(t.file));
        std::string expected;
        for (const auto& row : source.rows) expected += row[0] + "," + row[1] + "\n";
        EXPECT_EQ(out, expected) << test::ReadFile(dir.File(t.file));
      } else {
        // JSON writes the columns of numbers bare.
        const auto json = [](const std::string& value) {
          int number = 0;
          return (TryStrToInt(value, number) ? "n" : "s") + value;
        };
        std::vector<test::PeerRecord> records;
        for (const auto& row : source.rows)
          records.push_back(type == "Json" ? test::PeerRecord{{key, json(row[0])}, {other, json(row[1])}}
                                           : test::StringRecord(source.names, row));
        test::PeerResult peer = test::PeerRead(type == "Json" ? "json-array" : "xml", dir.File(t.file));
        ASSERT_EQ(peer.Error, "");
        EXPECT_EQ(peer.Records, records);
      }
    }
  }
}

// Line breaks inside values, as exports and Excel cells (Alt+Enter) hold them: with
// DestReplaceCRLF each one, of whichever kind, is one blank in the target, so the words on
// either side stay apart; without it the target keeps them as read.
TEST(TxtRealWorld, LineBreaksInsideValuesBecomeOneBlankEachOrStay) {
  const std::string source =
      "id,text\r\n1,\"line one\nline two\"\r\n2,\"12 Main St\r\nSpringfield\"\r\n3,\"old\rMac\"\r\n"
      "4,\"two\n\nbreaks\"\r\n5,\"two\r\n\r\nbreaks\"\r\n";
  const std::string xls = std::string(QUARLEN_TEST_DATA) + "/biff/lo-values.xls";
  const std::vector<std::pair<std::string, std::string>> fromExcel = {
      {"SourceType", "Excel"}, {"SourceFile", xls}, {"Sheet", "Data"}, {"Header", "1"}};
  struct BreakCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string inTarget;
  };
  const std::vector<BreakCase> cases = {
      {"replaced", {{"DestReplaceCRLF", "1"}},
       Csv({{"id", "text"}, {"1", "line one line two"}, {"2", "12 Main St Springfield"}, {"3", "old Mac"},
            {"4", "two  breaks"}, {"5", "two  breaks"}})},
      {"kept", {{"DestReplaceCRLF", "0"}},
       Csv({{"id", "text"}, {"1", "line one\nline two"}, {"2", "12 Main St\r\nSpringfield"}, {"3", "old\rMac"},
            {"4", "two\n\nbreaks"}, {"5", "two\r\n\r\nbreaks"}})},
      {"the default of a session without the key", {{"DestReplaceCRLF", ""}},  // the key is left out
       Csv({{"id", "text"}, {"1", "line one line two"}, {"2", "12 Main St Springfield"}, {"3", "old Mac"},
            {"4", "two  breaks"}, {"5", "two  breaks"}})},
  };
  for (const BreakCase& c : cases) {
    for (bool excel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (excel ? ", Excel cell" : ", delimited text"));
      test::TempDir dir;
      test::WriteFile(dir.File("data.csv"), source);
      auto keys = c.keys;
      if (excel) keys.insert(keys.end(), fromExcel.begin(), fromExcel.end());
      std::string session = Session(true, keys);
      if (c.keys[0].second.empty()) session = StringReplace(session, "DestReplaceCRLF=\r\n", "");
      test::WriteFile(dir.File("s.qsn"), session);
      const RunResult run = Convert(dir);
      EXPECT_EQ(run.status, 0) << run.output << run.log;
      const std::string target = test::ReadFile(dir.File("out.csv"));
      if (!excel) {
        EXPECT_EQ(target, c.inTarget);
        continue;
      }
      // The workbook's cell holds "line one", LF, "line two".
      const bool replaced = c.inTarget.find("line one line two") != std::string::npos;
      EXPECT_NE(target.find(replaced ? "\"line one line two\"" : "\"line one\nline two\""), std::string::npos) << target;
    }
  }
}

// UTF-16 without a byte-order mark: read as UTF-8 the run warns, naming what the file likely
// is; with "Auto Detect" it is read as that UTF-16, little or big endian.
TEST(TxtRealWorld, Utf16WithoutAByteOrderMark) {
  const std::string text = "id,name\r\n1,caf\xc3\xa9\r\n2,\"a\r\nb\"\r\n";
  for (const char* encoding : {"ucs2le", "ucs2be"}) {
    SCOPED_TRACE(encoding);
    const std::string likely =
        encoding == std::string("ucs2le") ? "UCS-2LE (Unicode Little Endian)" : "UCS-2BE (Unicode Big Endian)";
    test::TempDir dir;
    test::WriteFile(dir.File("data.csv"), EncodeUtf8ToBytes(text, encoding));
    test::WriteFile(dir.File("s.qsn"), Session(true));
    RunResult run = Convert(dir);
    EXPECT_NE(run.log.find("[warn]\tdata.csv: the file looks like " + likely +
                           " without a byte-order mark (NUL bytes at every other position) but is read as UTF-8; "
                           "set the file's encoding in the session to " + likely + " or \"Auto Detect\""),
              std::string::npos)
        << run.log;

    test::WriteFile(dir.File("s.qsn"), Session(true, {{"SourceEncodingName", "Auto Detect"}}));
    std::remove(dir.File("run.log").c_str());
    run = Convert(dir);
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("[warn]"), std::string::npos) << run.log;
    EXPECT_EQ(test::ReadFile(dir.File("out.csv")), Csv({{"id", "name"}, {"1", "caf\xc3\xa9"}, {"2", "a\r\nb"}}));
  }
}

// A public-style export of 12 rows whose last column is empty on every row, with quoted
// commas, doubled quotes, a quoted line break and a stray quote mark inside a value.
TEST(TxtRealWorld, ExportWithEmptyLastColumnKeepsAllTwelveRows) {
  test::TempDir dir;
  test::WriteFile(dir.File("data.csv"), test::ReadFile(Data + "/empty_last_column.csv"));
  test::WriteFile(dir.File("s.qsn"), Session(true));
  const RunResult run = Convert(dir);
  EXPECT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_NE(run.log.find("Total Convert Records: 12"), std::string::npos) << run.log;
  EXPECT_EQ(test::ReadFile(dir.File("out.csv")), test::ReadFile(Data + "/empty_last_column.expected.csv"));
  EXPECT_FALSE(test::PathExists(dir.File(".config/Quarlen/data_bad.txt")));
}

}  // namespace
