// The JSON writer: byte-exact files for the five layouts and the encodings, values written
// bare only when they are strict JSON (RFC 8259, JSONTestSuite), dates as UTC texts; every
// file read back by Python's json to the values that were written.
#include "writers/UJsonWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/UTableStruct.h"
#include "readers/JsonTools.h"
#include "readers/UJsonObjectReader.h"
#include "support/PeerRead.h"
#include "support/TestSupport.h"
#include "support/WriteTable.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

// Tables of this test are named "items".
struct Table : test::TestTable {
  Table(Values names, std::map<std::string, TFieldType> types, std::vector<Values> rows, Values dateFormats)
      : test::TestTable{std::move(names), std::move(types), std::move(rows), std::move(dateFormats), "items"} {}
};

std::string WriteTable(const std::string& path, const Table& table, const std::function<void(TJsonWriter&)>& configure,
                       int* failedRows = nullptr) {
  TJsonWriter writer;
  writer.SetFileName(path);
  configure(writer);
  return test::WriteTestTable(writer, table, failedRows);
}

// The peer format for a layout name.
std::string PeerFormat(const std::string& layout) {
  if (layout == "Array With Name") return "json-named";
  if (layout == "Array Without Name") return "json-array";
  if (layout == "One By One") return "json-objects";
  return "json-lines";
}

class JsonWriterTest : public test::HomeTest {};

TEST_F(JsonWriterTest, WritesEveryLayoutByteExact) {
  const Table ab{{"a", "b"}, {{"a", ftInteger}, {"b", ftString}}, {{"1", "x"}, {"2", "y"}}, {}};
  const Table none{{"a", "b"}, {{"a", ftInteger}, {"b", ftString}}, {}, {}};
  struct Case {
    std::string layout;
    const Table& table;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Array With Name", ab,
       "{\r\n\t\"items\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"a\":1,\r\n\t\t\t\"b\":\"x\"\r\n\t\t},\r\n"
       "\t\t{\r\n\t\t\t\"a\":2,\r\n\t\t\t\"b\":\"y\"\r\n\t\t}\r\n\t]\r\n}"},
      {"Array Without Name", ab,
       "[\r\n\t{\r\n\t\t\"a\":1,\r\n\t\t\"b\":\"x\"\r\n\t},\r\n\t{\r\n\t\t\"a\":2,\r\n\t\t\"b\":\"y\"\r\n\t}\r\n]"},
      {"One By One", ab, "{\r\n\t\"a\":1,\r\n\t\"b\":\"x\"\r\n},\r\n{\r\n\t\"a\":2,\r\n\t\"b\":\"y\"\r\n}\r\n"},
      {"JSON Lines", ab, "{\"a\":1,\"b\":\"x\"}\r\n{\"a\":2,\"b\":\"y\"}\r\n"},
      {"MongoDB Export Format", ab, "{\"a\":1,\"b\":\"x\"}\r\n{\"a\":2,\"b\":\"y\"}\r\n"},
      // No records: still complete documents.
      {"Array With Name", none, "{\r\n\t\"items\":\r\n\t[\r\n\t]\r\n}"},
      {"Array Without Name", none, "[\r\n]"},
      {"One By One", none, ""},
      {"JSON Lines", none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout + (c.table.rows.empty() ? ", no records" : ""));
    const std::string path = File("out.json");
    EXPECT_EQ(WriteTable(path, c.table, [&](TJsonWriter& w) { w.SetJsonFormat(c.layout); }), c.expected);
    test::PeerResult peer = test::PeerRead(PeerFormat(c.layout), path);
    ASSERT_EQ(peer.Error, "");
    std::vector<test::PeerRecord> expected;
    for (const auto& row : c.table.rows) expected.push_back({{"a", "n" + row[0]}, {"b", "s" + row[1]}});
    EXPECT_EQ(peer.Records, expected);
    if (c.layout == "Array With Name") EXPECT_EQ(peer.Root, "items");
  }
}

TEST_F(JsonWriterTest, ValuesAreBareOnlyWhenTheyAreJson) {
  // Column t is text, n integer, f boolean, d a date column, j text holding JSON; the last
  // column has no name.
  const Table table{
      {"t", "n", "f", "d", "j", "q\"\\\x01", ""},
      {{"t", ftString}, {"n", ftInteger}, {"f", ftBoolean}, {"d", ftDateTime}, {"j", ftString}},
      {
          {"a\"b\\c\r\n\t\x01\x19/", "12", "true", "2020-05-17", "[1, 2,]", "", "x"},
          {"", "", "", "", "{\"k\": {\"z\": 007}}", "", "x"},
          // The JSON reader's placeholders for an array and an object are texts.
          {"null", "-0.5e+10", "False", "  ", "[ARRAY]", "", "x"},
          {"\xC3\xA9", "1,5", "1", "2020-02-30", "{}", "", "x"},  // no such date: the record fails
          {"{OBJECT}", "007", "null", "1999-12-31", "[\"\\u00e9\\/\", {\"a\" : null}]", "", "x"},
          {"[", "+5", "yes", "2000-01-01", "{\"a\":1,\"a\":2}", "", "x"},
      },
      {"d=yyyy-mm-dd"}};
  const std::string path = File("values.json");
  int failed = 0;
  const std::string bytes = WriteTable(path, table, [](TJsonWriter& w) { w.SetJsonFormat("JSON Lines"); }, &failed);
  EXPECT_EQ(failed, 1);
  const std::string member = ",\"q\\\"\\\\\\u0001\":\"\"";
  EXPECT_EQ(bytes,
            "{\"t\":\"a\\\"b\\\\c\\r\\n\\t\\u0001\\u0019/\",\"n\":12,\"f\":true,\"d\":\"2020-05-17T00:00:00.000Z\","
            "\"j\":\"[1, 2,]\"" + member + "}\r\n"
            "{\"t\":\"\",\"n\":null,\"f\":null,\"d\":null,\"j\":\"{\\\"k\\\": {\\\"z\\\": 007}}\"" + member + "}\r\n"
            "{\"t\":\"null\",\"n\":-0.5e+10,\"f\":\"False\",\"d\":null,\"j\":\"[ARRAY]\"" + member + "}\r\n"
            "{\"t\":\"{OBJECT}\",\"n\":\"007\",\"f\":null,\"d\":\"1999-12-31T00:00:00.000Z\",\"j\":[\"\\u00e9\\/\",{\"a\":null}]" +
                member + "}\r\n"
            "{\"t\":\"[\",\"n\":\"+5\",\"f\":\"yes\",\"d\":\"2000-01-01T00:00:00.000Z\",\"j\":{\"a\":1,\"a\":2}" + member + "}\r\n");
  test::PeerResult peer = test::PeerRead("json-lines", path);
  ASSERT_EQ(peer.Error, "");
  ASSERT_EQ(peer.Records.size(), 5u);
  EXPECT_EQ(peer.Records[0][0].second, "sa\"b\\c\r\n\t\x01\x19/");
  EXPECT_EQ(peer.Records[0][4].second, "s[1, 2,]");
  EXPECT_EQ(peer.Records[0][5], (std::pair<std::string, std::string>("q\"\\\x01", "s")));
  EXPECT_EQ(peer.Records[0].size(), 6u);
  EXPECT_EQ(peer.Records[1][4].second, "s{\"k\": {\"z\": 007}}");
  EXPECT_EQ(peer.Records[2][1].second, "n-5000000000.0");
  EXPECT_EQ(peer.Records[3][4].second, "j[\"\xC3\xA9/\",{\"a\":null}]");
}

TEST_F(JsonWriterTest, EncodingsAndCharactersTheCodePageLacks) {
  // e acute, the euro sign, A with macron (not in CP1252) and an emoji (beyond U+FFFF).
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xC4\x80\xF0\x9F\x98\x80";
  const Table table{{"n\xC4\x80"}, {}, {{text}}, {}};
  struct Case {
    std::string encoding, pyEncoding, expected;
  };
  auto wide = [](const std::string& ascii, bool little) {
    std::string out;
    for (char ch : ascii) out += little ? std::string{ch, '\0'} : std::string{'\0', ch};
    return out;
  };
  const std::string lines = "{\"n\xC4\x80\":\"" + text + "\"}\r\n";
  const std::vector<Case> cases = {
      {"UTF-8", "utf-8", lines},
      {"UTF-8BOM", "utf-8-sig", "\xEF\xBB\xBF" + lines},
      {"UCS-2LE (Unicode Little Endian)", "utf-16",
       "\xFF\xFE" + wide("{\"n", true) + std::string("\x00\x01", 2) + wide("\":\"", true) +
           std::string("\xE9\x00\xAC\x20\x00\x01\x3D\xD8\x00\xDE", 10) + wide("\"}\r\n", true)},
      {"UCS-2BE (Unicode Big Endian)", "utf-16",
       "\xFE\xFF" + wide("{\"n", false) + std::string("\x01\x00", 2) + wide("\":\"", false) +
           std::string("\x00\xE9\x20\xAC\x01\x00\xD8\x3D\xDE\x00", 10) + wide("\"}\r\n", false)},
      {"CP1252 (Western European)", "cp1252", "{\"n\\u0100\":\"\xE9\x80\\u0100\\uD83D\\uDE00\"}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string path = File("enc.json");
    EXPECT_EQ(WriteTable(path, table, [&](TJsonWriter& w) {
                w.SetJsonFormat("JSON Lines");
                w.SetEncoding(c.encoding);
              }),
              c.expected);
    test::PeerResult peer = test::PeerRead("json-lines", path, c.pyEncoding);
    ASSERT_EQ(peer.Error, "");
    EXPECT_EQ(peer.Records, std::vector<test::PeerRecord>{test::StringRecord({"n\xC4\x80"}, {text}, true)});
  }
}

// A value is JSON only as RFC 8259 has it; it is written compact, with every member in its
// place (a repeated name too) and numbers and escapes as written. "" marks a text that stays
// a JSON string.
TEST(JsonWriterValues, StrictJsonIsCompactedAsWrittenAnythingElseStaysAText) {
  const std::string deepest = std::string(JsonMaxDepth, '[') + std::string(JsonMaxDepth, ']');
  const std::string tooDeep = "[" + deepest + "]";
  const struct {
    std::string text, compact;
  } cases[] = {
      // White space outside strings goes; inside them it stays.
      {"[1, 2]", "[1,2]"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"\r\n\t [\r\n\t 1 \r\n\t ]", "[1]"},
      {"{\"a b\" : [ \" x \" , {\"\":\"\"} ] }", "{\"a b\":[\" x \",{\"\":\"\"}]}"},
      {"[[[], {}], [[\"deep\"]]]", "[[[],{}],[[\"deep\"]]]"},
      // Repeated names: every member, in its order.
      {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
      {"{\"b\": 1, \"a\": {\"b\": 2, \"b\": [3], \"b\": null}, \"b\": 4}", "{\"b\":1,\"a\":{\"b\":2,\"b\":[3],\"b\":null},\"b\":4}"},
      // Numbers and literals as written.
      {"[-0.0, 1E5, 1e-7, 2.50E+010, 0, -0, 123456789012345678901234567890, 0.1000]",
       "[-0.0,1E5,1e-7,2.50E+010,0,-0,123456789012345678901234567890,0.1000]"},
      {"[true, false, null]", "[true,false,null]"},
      // Escapes as written; raw characters from U+0020 on (DEL, U+2028, non-ASCII) too.
      {"[\"\\u00e9\\u00E9\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u001f\"]", "[\"\\u00e9\\u00E9\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u001f\"]"},
      {"[\"\\ud83d\\ude00\", \"\\uD83D\\uDE00\", \"\xF0\x9F\x98\x80\"]", "[\"\\ud83d\\ude00\",\"\\uD83D\\uDE00\",\"\xF0\x9F\x98\x80\"]"},
      {"[\"\x7F\xE2\x80\xA8\xC3\xA9\"]", "[\"\x7F\xE2\x80\xA8\xC3\xA9\"]"},
      {deepest, deepest},
      // A comma before a closing bracket or brace, or a missing or doubled one.
      {"[1,]", ""},
      {"{\"a\":1,}", ""},
      {"[[1,],]", ""},
      {"[,1]", ""},
      {"[1,,2]", ""},
      {"[1 2]", ""},
      {"{,}", ""},
      {"{\"a\":1 \"b\":2}", ""},
      // Raw control characters inside a string.
      {"[\"a\tb\"]", ""},
      {"[\"a\nb\"]", ""},
      {"{\"a\x01\":1}", ""},
      {std::string("[\"\0\"]", 5), ""},
      // Lone surrogate escapes, and escapes JSON does not have.
      {"[\"\\ud800\"]", ""},
      {"[\"\\udc00\"]", ""},
      {"{\"\\uDFFF\":1}", ""},
      {"[\"\\ud800\\u0041\"]", ""},
      {"[\"\\ud800\\ud800\"]", ""},
      {"[\"\\ud800x\"]", ""},
      {"[\"\\ude00\\ud83d\"]", ""},
      {"[\"\\x41\"]", ""},
      {"[\"\\v\"]", ""},
      {"[\"\\u12G4\"]", ""},
      {"[\"\\u12\"]", ""},
      {"[\"\\\"]", ""},
      // Broken UTF-8: a cut sequence, a surrogate, an overlong form, Latin-1.
      {"[\"\xC3\"]", ""},
      {"[\"\xED\xA0\x80\"]", ""},
      {"[\"\xC0\xAF\"]", ""},
      {"[\"caf\xE9\"]", ""},
      // Numbers and words outside the grammar.
      {"[01]", ""},
      {"[+1]", ""},
      {"[1.]", ""},
      {"[.5]", ""},
      {"[1e]", ""},
      {"[1e+]", ""},
      {"[-]", ""},
      {"[0x10]", ""},
      {"[NaN]", ""},
      {"[Infinity]", ""},
      {"[-Infinity]", ""},
      {"[True]", ""},
      {"[tru]", ""},
      {"[truefalse]", ""},
      {"['a']", ""},
      {"{a:1}", ""},
      {"{\"a\"}", ""},
      {"{\"a\":}", ""},
      {"{1:1}", ""},
      // Anything after the value but white space; white space JSON does not have.
      {"[1] [2]", ""},
      {"{}{}", ""},
      {"[1]]", ""},
      {"[[1]", ""},
      {"{\"a\":[1}", ""},
      {"[1,\f2]", ""},
      {"[1,\v2]", ""},
      {std::string("[1]\0", 4), ""},
      {tooDeep, ""},
  };
  TJsonWriter writer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size() > 80 ? c.text.substr(0, 80) + "..." : c.text);
    std::string out = "before:";
    const bool json = writer.AppendJsonText(out, c.text);
    EXPECT_EQ(json, !c.compact.empty());
    EXPECT_EQ(out, "before:" + c.compact);
  }
}

// JSONTestSuite: each file that is one array or object (white space around it aside) is
// JSON for the writer when the suite says it must be, and not when the suite says it must not;
// of the files the suite leaves open, half surrogates and broken UTF-8 are not, and big
// numbers and 500 levels are. Every compacted file reads in Python's json as its source reads,
// member by member and number by number.
TEST_F(JsonWriterTest, JsonTestSuiteFilesAreJsonExactlyWhenRfc8259SaysSo) {
  namespace fs = std::filesystem;
  const fs::path suite = fs::path(QUARLEN_TEST_DATA) / "conformance" / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(suite)) << suite.string();
  TJsonWriter writer;
  int tried = 0, compacted = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string name = entry.path().filename().string();
    std::string text = test::ReadFile(entry.path().string());
    const size_t first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    const std::string_view value = std::string_view(text).substr(first, last - first + 1);
    if (!IsJsonArrayText(value) && !IsJsonObjectText(value)) continue;
    ++tried;
    const bool expected = name.starts_with("y_") || name.starts_with("i_number_") || name.starts_with("i_structure_");
    std::string out;
    EXPECT_EQ(writer.AppendJsonText(out, text), expected) << name;
    if (!expected || out.empty()) continue;
    test::WriteFile(File("in" + std::to_string(compacted) + ".json"), text);
    test::WriteFile(File("out" + std::to_string(compacted) + ".json"), out);
    ++compacted;
  }
  EXPECT_GT(tried, 200);
  EXPECT_GT(compacted, 90);
  test::WriteFile(File("same.py"), R"PY(
import json, sys
def constant(name):
    raise ValueError(name)
def load(path):
    return json.loads(open(path, encoding='utf-8').read(), object_pairs_hook=lambda pairs: ('object', pairs),
                      parse_int=lambda t: ('number', t), parse_float=lambda t: ('number', t), parse_constant=constant)
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    source, written = load('%s/in%d.json' % (folder, i)), load('%s/out%d.json' % (folder, i))
    if source != written:
        print('in%d.json: %r became %r' % (i, source, written))
print('compared', count)
)PY");
  std::string verdict;
  EXPECT_EQ(test::RunCommand("/usr/bin/python3 '" + File("same.py") + "' '" + Home() + "' " + std::to_string(compacted) + " 2>&1", &verdict), 0);
  EXPECT_EQ(verdict, "compared " + std::to_string(compacted) + "\n");
}

// A character the output code page lacks becomes an escape in a bare value as in a text;
// everything else stays as written.
TEST_F(JsonWriterTest, BareValuesEscapeWhatTheCodePageLacks) {
  const Table table{{"j"}, {}, {{"{\"\xC4\x80\" : [\"\xC3\xA9\xC4\x80\\u0100\xF0\x9F\x98\x80\"], \"\xC4\x80\":1}"}}, {}};
  EXPECT_EQ(WriteTable(File("cp.json"), table, [](TJsonWriter& w) {
              w.SetJsonFormat("JSON Lines");
              w.SetEncoding("CP1252 (Western European)");
            }),
            "{\"j\":{\"\\u0100\":[\"\xE9\\u0100\\u0100\\uD83D\\uDE00\"],\"\\u0100\":1}}\r\n");
}

TEST_F(JsonWriterTest, ArrayNameFallsBackToTheFileName) {
  TJsonWriter writer;
  writer.SetFileName(File("my \"orders\".json"));
  writer.SetJsonFormat("Array With Name");
  test::WriteTestTable(writer, {{"a"}, {}, {}, {}, ""});
  EXPECT_EQ(writer.GetArrayName(), "my \"orders\"");
  EXPECT_EQ(test::ReadFile(File("my \"orders\".json")), "{\r\n\t\"my \\\"orders\\\"\":\r\n\t[\r\n\t]\r\n}");
}

}  // namespace
}  // namespace quarlen
