// quarlencmd on XML sources users meet: a document nested a million levels deep, bytes its
// declared encoding does not define, an export that holds no record, a path that names an
// element the file does not have, a text cut by comments and CDATA, white space beside CDATA
// sections, comments and instructions, an attribute and an element of one name (in one record
// or in several), a repeated element, text after the root element, and a record whose only
// child is an empty element with attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/UBatchOptions.h"
#include "support/PeerRead.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // run.log
};

// Runs quarlencmd in `dir` (also HOME) on the session, with a stack of 8 MiB.
Result RunSession(const test::TempDir& dir, const std::string& session) {
  test::WriteFile(dir.File("run.qsn"), session);
  std::remove(dir.File("run.log").c_str());
  const std::string command = test::InFolderAsHome(dir.Path()) + "ulimit -s 8192 && exec " +
                              ShellQuote(test::ProgramPath("quarlencmd")) + " session=run.qsn logfile=run.log";
  Result result;
  result.status = test::RunCommand("(" + command + ") 2>&1", &result.output);
  result.log = test::ReadFile(dir.File("run.log"));
  return result;
}

std::string Session(const std::string& source, const std::string& path, int sublevel, const std::string& destType,
                    const std::string& target) {
  return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=Xml\r\nDestType=" + destType + "\r\nSourceFile=" + source +
         "\r\nDataItem=" + path + "\r\nSublevel=" + std::to_string(sublevel) + "\r\nRecordOn=\r\nDestFile=" + target +
         "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\nFields=\r\nErrorsToAllow=0\r\n";
}

// The rows of a CSV target as the writer quotes its values: each in double quotes, a quote
// inside doubled, rows ended by CR LF.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows(1);
  std::string value;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
      value += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == '\r')) {
      rows.back().push_back(value);
      value.clear();
      if (c == '\r') {
        ++i;  // the LF
        if (i + 1 < csv.size()) rows.emplace_back();
      }
    } else {
      value += c;
    }
  }
  return rows;
}

// Each record's values as xml.etree reads them, by column: the CSV target holds every one in
// its column and nothing else.
void ExpectValuesWhereEtreeReadsThem(const std::string& csv,
                                     std::vector<std::map<std::string, std::string>> records) {
  const std::vector<std::vector<std::string>> lines = CsvRows(csv);
  ASSERT_EQ(lines.size(), records.size() + 1);
  const std::vector<std::string>& columns = lines[0];
  for (size_t i = 0; i < records.size(); ++i) {
    for (const auto& [column, value] : records[i])
      EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << "record " << i << ", " << column;
    ASSERT_EQ(lines[i + 1].size(), columns.size()) << "record " << i;
    for (size_t column = 0; column < columns.size(); ++column)
      EXPECT_EQ(lines[i + 1][column], records[i][columns[column]]) << "record " << i << ", " << columns[column];
  }
}

// A million levels of nesting beside the records and a hundred thousand inside one, read with
// the usual 8 MiB stack: no walk of the document recurses per level, so the run ends with the
// values, not with a crash. (Under the sanitizers a recursion per level overflows that stack
// long before 100,000 levels.)
TEST(XmlSource, AMillionLevelsDeep) {
  test::TempDir dir;
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += "bottom";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
  };
  const std::string inside = nested(100000);
  test::WriteFile(dir.File("deep.xml"), "<r><x><id>1</id><deep>" + inside + "</deep></x><x><id>2</id></x><skipped>" +
                                            nested(1000000) + "</skipped></r>\n");
  Result r = RunSession(dir, Session("deep.xml", "<r>|<x>", 2, "Csv", "deep.csv"));
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_NE(r.log.find("Total Convert Records: 2\n"), std::string::npos) << r.log;
  EXPECT_EQ(test::ReadFile(dir.File("deep.csv")), "\"id\",\"deep/a\"\r\n\"1\",\"" + inside + "\"\r\n\"2\",\"\"\r\n");

  // Cut off a million levels down: refused with the line, before a target is written.
  test::WriteFile(dir.File("cut.xml"), "<r><x><id>1</id></x><skipped>" + nested(1000000).substr(0, 3000000));
  r = RunSession(dir, Session("cut.xml", "<r>|<x>", 2, "Csv", "cut.csv"));
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("cut.xml\" is not valid XML: Start-end tags mismatch at line 1, column "), std::string::npos)
      << r.log;
  EXPECT_FALSE(test::PathExists(dir.File("cut.csv")));
}

// An XML file declared UTF-8 holding bytes that are no UTF-8: each is read as U+FFFD, so the
// JSON target is UTF-8, and the run log says how many and where the first was.
TEST(XmlSource, InvalidBytesBecomeReplacementCharacters) {
  test::TempDir dir;
  test::WriteFile(dir.File("bad.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n"
                                       "  <order><name>ok</name></order>\n"
                                       "  <order><name>\xFF\xFE\xC3\x28</name></order>\n</orders>\n");
  Result r = RunSession(dir, Session("bad.xml", "<orders>|<order>", 1, "Json", "bad.json"));
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  const std::string json = test::ReadFile(dir.File("bad.json"));
  EXPECT_NE(json.find("\"ok\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(\""), std::string::npos) << json;
  const std::string note = "bad.xml: reading it as UTF-8 replaced 3 byte(s) that are not valid in that encoding by "
                           "U+FFFD, first on line 4";
  const size_t at = r.log.find(note);
  EXPECT_NE(at, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find(note, at + 1), std::string::npos) << "noted once:\n" << r.log;
}

// An export of no record: the run succeeds with no row and says why; a path to an element
// the file does not have stays a failed item.
TEST(XmlSource, AnEmptyExportAndAWrongPath) {
  test::TempDir dir;
  test::WriteFile(dir.File("orders.xml"), "<?xml version=\"1.0\"?>\n<orders>\n</orders>\n");
  Result r = RunSession(dir, Session("orders.xml", "<orders>|<order>", 1, "Csv", "orders.csv"));
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_NE(r.log.find("Total Convert Records: 0\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("The value-node path <orders>|<order> finds no <order> element in the file"), std::string::npos)
      << r.log;
  EXPECT_EQ(r.log.find("Failed"), std::string::npos) << r.log;

  r = RunSession(dir, Session("orders.xml", "<orders>|<batch>|<order>", 1, "Csv", "orders.csv"));
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("The value-node path <orders>|<batch>|<order> names no element in the file"), std::string::npos)
      << r.log;
}

// A name cut by a comment and CDATA sections keeps the blank between its words; an attribute
// and an element of one name keep both values (the element's under id^1); a repeated element
// keeps the last, which the log names once. The same file with text after its root element is
// refused with the place, and no target is written. (Python's xml.etree reads "John Smith",
// "Ann Lee", both ids and every tag of this file.)
TEST(XmlSource, TextInPiecesSameNamesAndTextAfterTheRoot) {
  test::TempDir dir;
  const std::string people =
      "<?xml version=\"1.0\"?>\n<people>\n"
      "  <person id=\"1\"><name>John<!-- middle name withheld --> <![CDATA[Smith]]></name><id>A-1</id>"
      "<tag>a</tag><tag>b</tag></person>\n"
      "  <person id=\"2\"><name><![CDATA[Ann]]> <![CDATA[Lee]]></name><tag>c</tag></person>\n</people>\n";
  test::WriteFile(dir.File("people.xml"), people);
  Result r = RunSession(dir, Session("people.xml", "<people>|<person>", 1, "Csv", "people.csv"));
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(test::ReadFile(dir.File("people.csv")),
            "\"name\",\"id\",\"tag\",\"id^1\"\r\n\"John Smith\",\"1\",\"<tag>b</tag>\",\"A-1\"\r\n"
            "\"Ann Lee\",\"2\",\"c\",\"\"\r\n");
  const std::string note = "people.xml: 1 record(s) hold an element or attribute more than once under one column name, "
                           "first record 1 with the name \"tag\"; the column keeps the last";
  const size_t at = r.log.find(note);
  EXPECT_NE(at, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find(note, at + 1), std::string::npos) << "noted once:\n" << r.log;

  test::WriteFile(dir.File("tail.xml"), people + "trailing text\n");
  r = RunSession(dir, Session("tail.xml", "<people>|<person>", 1, "Csv", "tail.csv"));
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("tail.xml\" is not valid XML: Text after the root element at line 6, column 1."),
            std::string::npos)
      << r.log;
  EXPECT_FALSE(test::PathExists(dir.File("tail.csv")));
}

// White space beside CDATA sections, comments and instructions stays as written: each value is
// the element's text as Python's xml.etree reads it (its pieces joined, comments and
// instructions left out; mixed content as its XML text, the texts around its elements
// included), in every order of the pieces, with CR LF and tabs. An element whose text is only
// white space gives an empty value (xml.etree: that white space); a CDATA section of blanks is
// written text and keeps them. The records repeat past a megabyte, so the file is read in
// several chunks and pieces meet a chunk's end.
TEST(XmlSource, WhiteSpaceBesideCDataCommentsAndInstructionsStaysAsWritten) {
  struct Case {
    std::string name, content;
    bool onlyWhiteSpace = false;  // outside CDATA: the value is empty
  } cases[] = {
      {"text-cdata", "  x<![CDATA[y]]>  "},
      {"comment-text", "  <!-- c -->b  "},
      {"cdata-alone", "  <![CDATA[x]]>  "},
      {"cdata-text", "<![CDATA[x]]>  y  "},
      {"text-comment", "a  <!-- c -->  "},
      {"pi-text", " <?p q?> b "},
      {"text-pi-cdata", "a <?p q?> <![CDATA[b]]> "},
      {"comment-cdata-comment", " <!--1--> <![CDATA[x]]> <!--2--> "},
      {"cdata-comment-text", "<![CDATA[x]]><!--c-->  y"},
      {"crlf-tab-cdata", "\r\n\t<![CDATA[x]]>\r\n\t"},
      {"tab-cdata-crlf", "\t<![CDATA[a\r\nb]]>\t"},
      {"crlf-pi-comment-text", "\r\n<?p?>\r\n<!--c-->x\r\n<!--c-->\r\n"},
      {"two-cdata", " <![CDATA[a]]> <![CDATA[b]]> "},
      {"cdata-blanks", "<![CDATA[   ]]>"},
      {"blanks-cdata-blanks", " <![CDATA[  ]]> "},
      {"empty-cdata", " <![CDATA[]]> "},
      {"plain", "  plain  "},
      {"mixed-tails", "a<!--c--> <![CDATA[b]]><i>c</i> <!--c--><![CDATA[t]]> "},
      {"mixed-inner", "a<i> <!--c-->c </i> <![CDATA[t]]>"},
      {"white-space-comments", "  <!-- c -->\t<?p?>\r\n", true},
      {"white-space", " \t\r\n ", true},
  };
  std::string block;
  for (const Case& c : cases) block += "  <row><id>" + c.name + "</id><v>" + c.content + "</v></row>\r\n";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rows>\r\n";
  size_t copies = 0;
  for (; xml.size() < (1u << 20); ++copies) xml += block;
  test::TempDir dir;
  test::WriteFile(dir.File("rows.xml"), xml + "</rows>\r\n");
  // Line breaks in values written as they are.
  Result r = RunSession(dir, Session("rows.xml", "<rows>|<row>", 1, "Csv", "rows.csv") + "DestReplaceCRLF=0\r\n");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  const std::string csv = test::ReadFile(dir.File("rows.csv"));

  const test::PeerResult peer = test::PeerRead("xml-sublevel1", dir.File("rows.xml"));
  ASSERT_EQ(peer.Error, "");
  ASSERT_EQ(peer.Records.size(), copies * std::size(cases));
  std::vector<std::map<std::string, std::string>> records;
  for (size_t i = 0; i < peer.Records.size(); ++i) {
    std::map<std::string, std::string> record(peer.Records[i].begin(), peer.Records[i].end());
    const Case& c = cases[i % std::size(cases)];
    ASSERT_EQ(record["id"], c.name);
    if (c.onlyWhiteSpace) {
      EXPECT_EQ(record["v"].find_first_not_of(" \t\n"), std::string::npos) << c.name;
      record["v"] = "";
    }
    records.push_back(std::move(record));
  }
  ExpectValuesWhereEtreeReadsThem(csv, records);
  // As xml.etree gives them, for the reader of this test.
  EXPECT_EQ(records[0]["v"], "  xy  ");
  EXPECT_EQ(records[2]["v"], "  x  ");
  EXPECT_EQ(records[17]["v"], "<v>a b<i>c</i> t </v>");
}

// Attributes and elements of one name in the records of an export, in one record or in
// different ones, whichever comes first: each value lands in its own column (the attribute's
// named as it is, the element's with "^1"), which is where Python's xml.etree finds it; files
// without such a name keep their columns.
TEST(XmlSource, AttributesAndElementsOfOneNameKeepTheirOwnColumns) {
  struct Case {
    std::string xml, csv;
  } cases[] = {
      {"<rows><row><k>B</k></row><row k=\"A\"><k>C</k></row></rows>",
       "\"k\",\"k^1\"\r\n\"\",\"B\"\r\n\"A\",\"C\"\r\n"},
      {"<rows><row k=\"A\"/><row><k>B</k><n>1</n></row><row k=\"C\"><n>2</n></row></rows>",
       "\"k\",\"k^1\",\"n\"\r\n\"A\",\"\",\"\"\r\n\"\",\"B\",\"1\"\r\n\"C\",\"\",\"2\"\r\n"},
      {"<rows><row id=\"7\"><k>B</k></row><row id=\"8\"><k>C</k></row></rows>",
       "\"k\",\"id\"\r\n\"B\",\"7\"\r\n\"C\",\"8\"\r\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    test::WriteFile(dir.File("rows.xml"), c.xml);
    Result r = RunSession(dir, Session("rows.xml", "<rows>|<row>", 1, "Csv", "rows.csv"));
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    const std::string csv = test::ReadFile(dir.File("rows.csv"));
    EXPECT_EQ(csv, c.csv);
    // Every value xml.etree reads is in the column of its name and kind, and nothing else is.
    const test::PeerResult peer = test::PeerRead("xml-marked", dir.File("rows.xml"));
    ASSERT_EQ(peer.Error, "");
    ExpectValuesWhereEtreeReadsThem(csv, test::XmlSourceColumns(peer));
  }
}

// A record whose only child is an empty element with attributes, or whose child holds only
// such an element, is read as any other record: under Sublevel 2 the child's attributes are
// columns of their own, under Sublevel 1 the child's XML text is the value, as Python's
// xml.etree reads them; no record loses its values.
TEST(XmlSource, ALoneEmptyChildWithAttributesKeepsItsValues) {
  struct Case {
    std::string xml;
    int sublevel;
    std::string csv;
  } cases[] = {
      {"<rows><row id=\"1\"><flag on=\"1\"/></row><row id=\"2\"><item>B</item><flag on=\"2\"/></row></rows>", 2,
       "\"flag/on\",\"id\",\"item\"\r\n\"1\",\"1\",\"\"\r\n\"2\",\"2\",\"B\"\r\n"},
      {"<rows><row id=\"1\"><flag on=\"1\"/></row><row id=\"2\"><item>B</item><flag on=\"2\"/></row></rows>", 1,
       "\"flag\",\"id\",\"item\"\r\n\"<flag on=\"\"1\"\"></flag>\",\"1\",\"\"\r\n"
       "\"<flag on=\"\"2\"\"></flag>\",\"2\",\"B\"\r\n"},
      {"<rows><row><g m=\"M\"><k>B</k></g></row><row><g m=\"A\"/></row></rows>", 2,
       "\"g/k\",\"g/m\"\r\n\"B\",\"M\"\r\n\"\",\"A\"\r\n"},
      {"<rows><row><g m=\"M\"><k>B</k></g></row><row><g m=\"A\"/></row></rows>", 1,
       "\"g\"\r\n\"<g m=\"\"M\"\"><k>B</k></g>\"\r\n\"<g m=\"\"A\"\"></g>\"\r\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml + " sublevel " + std::to_string(c.sublevel));
    test::WriteFile(dir.File("rows.xml"), c.xml);
    Result r = RunSession(dir, Session("rows.xml", "<rows>|<row>", c.sublevel, "Csv", "rows.csv"));
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    const std::string csv = test::ReadFile(dir.File("rows.csv"));
    EXPECT_EQ(csv, c.csv);
    const test::PeerResult peer = test::PeerRead("xml-sublevel" + std::to_string(c.sublevel), dir.File("rows.xml"));
    ASSERT_EQ(peer.Error, "");
    std::vector<std::map<std::string, std::string>> records;
    for (const test::PeerRecord& record : peer.Records) records.emplace_back(record.begin(), record.end());
    ExpectValuesWhereEtreeReadsThem(csv, records);
  }
}

}  // namespace
