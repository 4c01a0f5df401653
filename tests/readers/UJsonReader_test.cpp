#include "readers/UJsonReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/ULog.h"

#include "readers/UJsonNodeCache.h"
#include "support/TestSupport.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"

namespace quarlen {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct TSettings {
  TSettings(std::string dataItem = "", int sublevel = 1, std::string recordOn = "",
            std::string arrayDataMode = JsonUseFirstItem, std::string arrayObjectValueMode = JsonArrayObjectMode)
      : DataItem(std::move(dataItem)), Sublevel(sublevel), RecordOn(std::move(recordOn)),
        ArrayDataMode(std::move(arrayDataMode)), ArrayObjectValueMode(std::move(arrayObjectValueMode)) {}
  TSettings(const char* dataItem) : TSettings(std::string(dataItem)) {}
  std::string DataItem;
  int Sublevel;
  std::string RecordOn;
  std::string ArrayDataMode;
  std::string ArrayObjectValueMode;
};

struct TResult {
  std::vector<std::string> Columns;
  Rows Values;
  int Count = 0;
  bool Estimated = false;
};

// Rewinds and reads every row the way the engine does.
Rows ReadRows(TJsonReader& reader) {
  Rows rows;
  if (reader.GetRecordCount() > 0) reader.GotoIndex(0);
  while (reader.HasNext()) {
    reader.Next();
    std::vector<std::string> row;
    for (int i = 0; i < reader.GetColumnCount(); ++i) row.emplace_back(reader.FilteredValue(i));
    rows.push_back(row);
  }
  return rows;
}

class JsonReaderTest : public test::HomeTest {
 protected:
  void SetUp() override { TJsonNodeCache::Clear(); }
  void TearDown() override { TJsonNodeCache::Clear(); }

  std::string Write(const std::string& text) {
    std::string path = File("data" + std::to_string(++FFiles) + ".json");
    test::WriteFile(path, text);
    TFileLineCountCache::Clear();
    return path;
  }
  static void Configure(TJsonReader& reader, const std::string& path, const TSettings& s) {
    reader.SetFileName(path);
    reader.DataItem = s.DataItem;
    reader.Sublevel = s.Sublevel;
    reader.RecordOn = s.RecordOn;
    reader.ArrayDataMode = s.ArrayDataMode;
    reader.ArrayObjectValueMode = s.ArrayObjectValueMode;
  }
  // Opens, rewinds and reads every row the way the engine does.
  TResult Read(const std::string& text, const TSettings& settings) {
    TJsonReader reader;
    Configure(reader, Write(text), settings);
    reader.Open();
    TResult result;
    for (int i = 0; i < reader.GetColumnCount(); ++i) result.Columns.push_back(reader.GetColumnName(i));
    result.Count = reader.GetRecordCount();
    result.Estimated = reader.IsRecordCountEstimated();
    result.Values = ReadRows(reader);
    reader.Close();
    return result;
  }
  int FFiles = 0;
};

using Columns = std::vector<std::string>;

// A file, the settings it is read with, and the columns and rows it gives.
struct TTableCase {
  const char* name;
  std::string text;
  TSettings settings;
  Columns columns;
  Rows rows;
};

TEST_F(JsonReaderTest, PathsColumnsAndValues) {
  using Case = TTableCase;
  const std::string items25 = [] {
    std::string text = "{\"items\":[";
    for (int i = 0; i < 25; ++i) text += (i ? "," : "") + std::string("{\"x\":") + std::to_string(i) + "}";
    return text + "]}";
  }();
  Columns flat20;
  for (int i = 0; i < 20; ++i) flat20.push_back("items/" + std::to_string(i) + "/x");
  std::vector<std::string> flat20Row;
  for (int i = 0; i < 20; ++i) flat20Row.push_back(std::to_string(i));
  const Case cases[] = {
      {"array of records", R"([{"a":1},{"a":2,"b":3}])", {"[]"}, {"a", "b"}, {{"1", ""}, {"2", "3"}}},
      {"member array", R"({"items":[{"x":1},{"x":2},{"x":3}]})", {"{}|items"}, {"x"}, {{"1"}, {"2"}, {"3"}}},
      {"nested path with index", R"({"d":{"items":[{"t":[{"v":1}]},{"t":[{"v":2},{"v":3}]}]}})",
       {"{}|d|items^1|t"}, {"v"}, {{"2"}, {"3"}}},
      {"slash path", R"({"d":{"items":[{"v":1}]}})", {"{}|d/items"}, {"v"}, {{"1"}}},
      {"sublevel 1 shows nested values", R"({"id":7,"lines":[{"x":"A"},{"x":"B"}],"o":{"k":1}})", {"{}"},
       {"id", "lines", "o"}, {{"7", "[ARRAY]", "{OBJECT}"}}},
      {"whole JSON text", R"({"id":7,"lines":[{"x":"A"},{"x":"B"}],"o":{"k":"\u00e9"}})",
       {"{}", 1, "", JsonUseFirstItem, JsonWholeStringMode}, {"id", "lines", "o"},
       {{"7", R"([{"x":"A"},{"x":"B"}])", R"({"k":"\u00e9"})"}}},  // scalars as written
      {"scalars as written", R"([{"n":null,"t":true,"x":1.50e3,"s":"a\u00e9\n","e":""}])", {"[]"},
       {"n", "t", "x", "s", "e"}, {{"null", "true", "1.50e3", "a\xC3\xA9\n", ""}}},
      {"names differing in case share a column", R"([{"Name":"a","name":"b"},{"name":"c"}])", {"[]"},
       {"Name"}, {{"b"}, {"c"}}},
      {"sublevel 2", R"({"id":1,"addr":{"city":"X","geo":{"lat":1}},"tags":["a","b"]})", {"{}", 2},
       {"id", "addr/city", "addr/geo", "tags"}, {{"1", "X", "{OBJECT}", "a"}}},
      {"sublevel 2 flat", R"({"id":1,"addr":{"city":"X","geo":{"lat":1}},"tags":["a","b"]})",
       {"{}", 2, "", JsonFlatArrayItems}, {"id", "addr/city", "addr/geo", "tags/0", "tags/1"},
       {{"1", "X", "{OBJECT}", "a", "b"}}},
      {"flat objects stop at 20", items25, {"{}", 2, "", JsonFlatArrayItems}, flat20, {flat20Row}},
      {"first item of objects", items25, {"{}", 2}, {"items/x"}, {{"0"}}},
      {"array of values", "[5,6,7]", {"[]"}, {"[]"}, {{"5"}}},
      {"flat array of values fills every column",
       "{\"v\":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21]}", {"{}", 2, "", JsonFlatArrayItems},
       {"v/0", "v/1", "v/2", "v/3", "v/4", "v/5", "v/6", "v/7", "v/8", "v/9", "v/10", "v/11", "v/12", "v/13",
        "v/14", "v/15", "v/16", "v/17", "v/18", "v/19", "v/20", "v/21"},
       {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18",
         "19", "20", "21"}}},
      {"flat mode over records keeps a row per record", R"([{"a":1,"t":[1,2]},{"a":2,"t":[3]}])",
       {"[]", 2, "", JsonFlatArrayItems}, {"a", "t/0", "t/1"}, {{"1", "1", "2"}, {"2", "3", ""}}},
      {"one object per line", "{\"a\":1}\n{\"b\":\"x\"}\n{\"a\":3}\n", {""}, {"a", "b"},
       {{"1", ""}, {"", "x"}, {"3", ""}}},
      {"member of a chosen line", "{\"r\":[1]}\n{\"r\":[{\"v\":8},{\"v\":9}]}\n", {"r^1"}, {"v"}, {{"9"}}},
      {"objects over several lines", "{\n\"a\": 1\n}\n{\n\"a\": 2\n}\n", {"[]"}, {"a"}, {{"1"}, {"2"}}},
      // "[]^n": one item of the document, as the wizard's tree names it.
      {"item of a top-level list", R"([{"a":1},{"a":2,"b":3}])", {"[]^1"}, {"a", "b"}, {{"2", "3"}}},
      {"member of an item", R"([{"t":[{"v":1}]},{"t":[{"v":2},{"v":3}]}])", {"[]^1|t"}, {"v"}, {{"2"}, {"3"}}},
      {"item of a line file", "{\"a\":1}\n{\"b\":\"x\"}\n{\"a\":3}\n", {"[]^1"}, {"b"}, {{"x"}}},
      {"member of a line item", "{\"t\":[{\"v\":1}]}\n{\"t\":[{\"v\":2},{\"v\":3}]}\n", {"[]^1|t"}, {"v"},
       {{"2"}, {"3"}}},
      {"item of several-line objects", "{\n\"a\": 1\n}\n{\n\"a\": 2\n}\n", {"[]^1"}, {"a"}, {{"2"}}},
      {"item of a top-level object's list", R"([[1,2],[3,4]])", {"{}^1"}, {"{}"}, {{"3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TResult result = Read(c.text, c.settings);
    EXPECT_EQ(result.Columns, c.columns);
    EXPECT_EQ(result.Values, c.rows);
  }
}

TEST_F(JsonReaderTest, RecordOnRows) {
  struct Case {
    const char* name;
    std::string text;
    TSettings settings;
    Columns columns;
    Rows rows;
    int count;
  };
  const Case cases[] = {
      {"one level", R"({"id":7,"lines":[{"x":"A"},{"x":"B"}]})", {"{}", 2, "lines"}, {"id", "lines/x"},
       {{"7", "A"}, {"7", "B"}}, 2},
      {"deeper values follow the row", R"({"lines":[{"x":{"y":1}},{"x":{"y":2}}]})", {"{}", 3, "lines"},
       {"lines/x/y"}, {{"1"}, {"2"}}, 2},
      {"two levels", R"([{"id":1,"o":[{"n":"a","l":[{"v":1},{"v":2}]},{"n":"b","l":[{"v":3}]}]}])",
       {"[]", 3, "o/l"}, {"id", "o/n", "o/l/v"}, {{"1", "a", "1"}, {"1", "a", "2"}, {"1", "b", "3"}}, 4},
      {"dotted levels", R"([{"o":[{"l":[{"v":1}]},{"l":[{"v":2},{"v":4}]}]}])", {"[]", 3, "o.l"},
       {"o/l/v"}, {{"1"}, {"2"}, {"4"}}, 2},
      {"empty or missing arrays still give their record",
       R"([{"id":1,"l":[]},{"id":2,"l":[{"x":"B"}]},{"id":3},{"id":4,"l":[{"x":"D"}]}])", {"[]", 2, "l"},
       {"id", "l/x"}, {{"1", ""}, {"2", "B"}, {"3", ""}, {"4", "D"}}, 4},
      {"lines of a file", "{\"id\":1,\"l\":[{\"x\":1},{\"x\":2}]}\n{\"id\":2,\"l\":[{\"x\":3}]}\n",
       {"", 2, "l"}, {"id", "l/x"}, {{"1", "1"}, {"1", "2"}, {"2", "3"}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TResult result = Read(c.text, c.settings);
    EXPECT_EQ(result.Columns, c.columns);
    EXPECT_EQ(result.Values, c.rows);
    EXPECT_EQ(result.Count, c.count);
    EXPECT_TRUE(result.Estimated);
  }
}

TEST_F(JsonReaderTest, ColumnsComeFromTheFirstFiftyLines) {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += i == 60 ? "{\"a\":60,\"late\":1}\n" : "{\"a\":" + std::to_string(i) + "}\n";
  TResult result = Read(text, {});
  EXPECT_EQ(result.Columns, Columns{"a"});
  EXPECT_EQ(result.Count, 120);
  EXPECT_FALSE(result.Estimated);
  ASSERT_EQ(result.Values.size(), 120u);
  EXPECT_EQ(result.Values[119], std::vector<std::string>{"120"});
}

// A line that does not parse is one bad record, named by its place, and the next is read.
TEST_F(JsonReaderTest, BadLineIsOneBadRecordAndReadingGoesOn) {
  TJsonReader reader;
  Configure(reader, Write("{\"a\":1}\n{\"a\":2,,}\n{\"a\":3}\n"), {});
  reader.Open();
  reader.GotoIndex(0);
  std::vector<std::string> seen;
  while (reader.HasNext()) {
    reader.Next();
    std::string error = test::ErrorOf([&] { seen.emplace_back(reader.FilteredValue(0)); });
    if (!error.empty()) {
      EXPECT_EQ(error, "Error while parsing text\r\nCan not parse JSON on line 2, column 8");
      // The position names the object that failed: the second.
      EXPECT_EQ(reader.GetPositionText(), " Row 2");
      // The bad-row file gets the line after the (empty) columns.
      ASSERT_EQ(reader.GetRawValueCount(), 2);
      EXPECT_EQ(reader.GetValue(0), "");
      EXPECT_EQ(reader.GetValue(1), "{\"a\":2,,}");
      seen.push_back("bad");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "bad", "3"}));

  // No line parses, so there is no column to fail through: the first one, read without a
  // rewind as a sample reads, refuses the file with its place.
  TJsonReader none;
  const std::string file = Write("{\"a\":1}{\"b\":2}\n{\"a\":3}{\"b\":4}\n");
  Configure(none, file, {});
  none.Open();
  EXPECT_EQ(none.GetColumnCount(), 0);
  ASSERT_TRUE(none.HasNext());
  EXPECT_EQ(test::ErrorOf([&] { none.Next(); }),
            "Error while parsing text\r\nCan not parse JSON file: " + file + " at line 1, column 8");
}

TEST_F(JsonReaderTest, PathsThatDoNotResolve) {
  std::string path = Write(R"({"orders":[{"a":1}],"meta":{}})");
  TJsonReader reader;
  Configure(reader, path, {"{}|missing"});
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }),
            "The value node path \"{}|missing\" was not found in the file: " + path);
  EXPECT_FALSE(reader.CheckDataItem("{}|missing"));
  EXPECT_TRUE(reader.CheckDataItem("{}|orders"));
  EXPECT_EQ(reader.GetDefaultDataItem(), "orders");
  reader.DataItem = "{}|orders^5";
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "Index out of bounds");
  reader.DataItem = "{}|orders^x";
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "'x' is not a valid integer value");
  reader.DataItem = "{}|missing";
  reader.OpenStructure();  // the wizard's view of a bad path: no columns, no error
  EXPECT_EQ(reader.GetColumnCount(), 0);

  // Items past the end of a top-level list or of a file of objects.
  Configure(reader, Write(R"([{"a":1},{"a":2}])"), {"[]^2"});
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "Index out of bounds");
  Configure(reader, Write("{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n"), {"[]^3"});
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "Index out of bounds");
}

TEST_F(JsonReaderTest, StructureForThePages) {
  TJsonReader reader;
  Configure(reader, Write(R"({"a":[{"x":1,"l":[{"y":1}]}],"b":2})"), {"{}", 3});
  reader.OpenStructure();
  EXPECT_EQ(reader.ChildItems.Items(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(reader.RecordOnChoices.Items(), (std::vector<std::string>{"", "a", "a/l"}));
  EXPECT_EQ(reader.GetColumnNames().Items(), (std::vector<std::string>{"a/x", "a/l/y", "b"}));

  TJsonReader top;
  Configure(top, Write(R"([{"a":1}])"), {});
  EXPECT_EQ(top.GetDefaultDataItem(), "{}");

  // The items of a top-level list open as objects of their own, for the tree below them.
  for (const char* text : {R"([{"a":1},{"b":[{"c":1}],"d":2}])", "{\"a\":1}\n{\"b\":[{\"c\":1}],\"d\":2}\n"}) {
    SCOPED_TRACE(text);
    TJsonReader items;
    Configure(items, Write(text), {"[]^1"});
    items.OpenStructure();
    EXPECT_EQ(items.ChildItems.Items(), (std::vector<std::string>{"b", "d"}));
    items.DataItem = "[]^1|b";
    items.OpenStructure();
    EXPECT_EQ(items.ChildItems.Items(), (std::vector<std::string>{"{}"}));
  }
}

TEST_F(JsonReaderTest, ReadersOfOneFileShareTheCursorYetEachStartsClean) {
  std::string path = Write("{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n");
  TJsonReader first, second;
  Configure(first, path, {});
  Configure(second, path, {"{}"});
  first.Open();
  first.GotoIndex(0);
  first.Next();
  first.Next();
  // Another reader opens the same cached file: it starts on object 0 all the same, and its
  // path into the objects reads each of them.
  second.Open();
  second.GotoIndex(0);
  second.Next();
  EXPECT_EQ(second.FilteredValue(0), "1");
  EXPECT_EQ(second.GetRecordCount(), 3);
}

// What a run sees of a file: each row's values (or the error of opening), and the warnings
// the run's log receives. `open` chooses the way of opening.
struct TRun {
  std::string Error;
  std::vector<std::string> Columns;
  Rows Values;
  std::vector<std::string> Warnings;
};

TRun RunOver(const std::string& file, const TSettings& settings, const std::string& encoding,
             const std::function<void(TJsonReader&)>& open) {
  TMemoryLogAppender log;
  log.Level = llWarn;
  TLog::GetLogger("cmdline")->AddAppender(&log);
  TRun run;
  TJsonReader reader;
  run.Error = test::ErrorOf([&] {
    reader.SetFileName(file);
    reader.Encoding = encoding;
    reader.DataItem = settings.DataItem;
    reader.Sublevel = settings.Sublevel;
    open(reader);
    for (int i = 0; i < reader.GetColumnCount(); ++i) run.Columns.push_back(reader.GetColumnName(i));
    run.Values = ReadRows(reader);
  });
  reader.Close();
  TLog::GetLogger("cmdline")->RemoveAppender(&log);
  for (const std::string& line : log.Lines) run.Warnings.push_back(line.substr(line.find("[warn]\t") + 7));
  return run;
}

void OpenForRun(TJsonReader& reader) { reader.Open(); }
void OpenTree(TJsonReader& reader) { reader.OpenDocument(); }
void OpenSample(TJsonReader& reader) { reader.OpenForSample(10); }

// Bytes that are not valid in the file's encoding read as U+FFFD on every path (a document
// streamed or parsed whole, objects on lines or over several lines, UTF-8 or a code page),
// and a run (not a sample) says how many and where the first was, once.
TEST_F(JsonReaderTest, BytesInvalidInTheEncodingAreReplacedWithOneNote) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string cp1252 = "CP1252 (Western European)";
  struct Case {
    const char* name;
    std::string text, encoding;
    int replaced, line;
    Rows rows;
  } cases[] = {
      {"document", "[{\"a\":\"ok\"},\n{\"a\":\"caf\xE9\"},\n{\"a\":\"\xFF\xFE\"}]", "UTF-8", 3, 2,
       {{"ok"}, {"caf" + fffd}, {fffd + fffd}}},
      {"document in a code page", "[{\"a\":\"\xE9\"},\r\n{\"a\":\"\x81\"}]", cp1252, 1, 2, {{"\xC3\xA9"}, {fffd}}},
      {"lines", "{\"a\":\"ok\"}\n{\"a\":\"ok\"}\n{\"a\":\"caf\xE9\"}\n", "UTF-8", 1, 3,
       {{"ok"}, {"ok"}, {"caf" + fffd}}},
      {"lines in a code page", "{\"a\":\"\x81\"}\n{\"a\":\"ok\"}\n", cp1252, 1, 1, {{fffd}, {"ok"}}},
      {"several lines", "{\n \"a\": \"ok\"\n}\n{\n \"a\": \"caf\xE9\"\n}\n", "UTF-8", 1, 5,
       {{"ok"}, {"caf" + fffd}}},
      // One U+FFFD for a sequence cut short, but each of its bytes counts.
      {"document, a cut sequence", "[{\"a\":\"x\"},\n{\"a\":\"\xE2\x82z\xFF\"}]", "UTF-8", 3, 2,
       {{"x"}, {fffd + "z" + fffd}}},
      {"lines, a cut sequence", "{\"a\":\"ok\"}\n{\"a\":\"\xF0\x9F\x98\"}\n", "UTF-8", 3, 2, {{"ok"}, {fffd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    const std::string note = file + ": reading it as " + (c.encoding == "UTF-8" ? "UTF-8" : cp1252) + " replaced " +
                             std::to_string(c.replaced) +
                             " byte(s) that are not valid in that encoding by U+FFFD, first on line " +
                             std::to_string(c.line) + "; set the file's encoding in the session if it is another one";
    const TRun run = RunOver(file, {""}, c.encoding, OpenForRun);
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(run.Values, c.rows);
    EXPECT_EQ(run.Warnings, std::vector<std::string>{note});
    const TRun tree = RunOver(file, {""}, c.encoding, OpenTree);
    EXPECT_EQ(tree.Values, run.Values);
    EXPECT_EQ(tree.Warnings, run.Warnings);
    EXPECT_EQ(RunOver(file, {""}, c.encoding, OpenSample).Warnings, std::vector<std::string>{});
  }
  EXPECT_EQ(RunOver(Write("[{\"a\":\"caf\xC3\xA9\"}]"), {""}, "UTF-8", OpenForRun).Warnings,
            std::vector<std::string>{});
}

// The session's encoding as written, a name the converter knows with or without its "-" or
// one it does not know: a document and objects on lines read in it; an unknown name reads the
// bytes as UTF-8 and a run (not a sample) says so, naming it as written. A UTF-32 mark decides
// whatever the session names.
TEST_F(JsonReaderTest, EncodingNamedAsWrittenOrUnknownWithANote) {
  using namespace std::string_literals;
  const std::string hello = "\xD0\x9F\xD1\x80";  // "Пр"
  struct Case {
    const char* name;
    std::string bytes, encoding;
    bool unknown;
  } cases[] = {
      {"document, windows-1251", "[{\"a\":\"\xCF\xF0\"}]", "windows-1251", false},
      {"lines, windows1251 as older sessions keep it", "{\"a\":\"\xCF\xF0\"}\n", "windows1251", false},
      {"document, UTF-16 without a mark: big endian", "\0[\0{\0\"\0a\0\"\0:\0\"\x04\x1F\x04\x40\0\"\0}\0]"s, "UTF-16",
       false},
      {"document, an unknown name", "[{\"a\":\"" + hello + "\"}]", "NOPE-123", true},
      {"lines, an unknown name", "{\"a\":\"" + hello + "\"}\n", "NOPE-123", true},
      {"a UTF-32 mark, an unknown name", EncodeUtf8ToBytes("\xEF\xBB\xBF[{\"a\":\"" + hello + "\"}]", "UTF-32LE"),
       "NOPE-123", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.bytes);
    const TRun run = RunOver(file, {""}, c.encoding, OpenForRun);
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(run.Values, Rows{{hello}});
    std::vector<std::string> notes;
    if (c.unknown)
      notes.push_back(file + ": the encoding " + c.encoding +
                      " is not known, so the file is read as UTF-8; set the file's encoding in the session if it is "
                      "another one");
    EXPECT_EQ(run.Warnings, notes);
    EXPECT_EQ(RunOver(file, {""}, c.encoding, OpenSample).Warnings, std::vector<std::string>{});
  }
}

// An escape of half a surrogate pair without its other half reads as U+FFFD, on every path a
// record comes by and in any encoding: a run names such escapes in a note of their own (how
// many, the first as written and its line), apart from the bytes the encoding did not define,
// which keep their count of bytes (two for a unit of UTF-16).
TEST_F(JsonReaderTest, LoneSurrogateEscapesGetANoteOfTheirOwn) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string utf16 = "UCS-2LE (Unicode Little Endian)";
  auto escapes = [](const std::string& file, int count, const std::string& first, int line) {
    return file + ": " + std::to_string(count) + " escape(s) of half a surrogate pair without its other half read as "
           "U+FFFD, first " + first + " on line " + std::to_string(line);
  };
  auto bytes = [](const std::string& file, const std::string& encoding, int count, int line) {
    return file + ": reading it as " + encoding + " replaced " + std::to_string(count) +
           " byte(s) that are not valid in that encoding by U+FFFD, first on line " + std::to_string(line) +
           "; set the file's encoding in the session if it is another one";
  };
  // ASCII in UTF-16 LE with its byte order mark; "\x01" stands for a unit that is a lone high half.
  auto inUtf16 = [](const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) out += c == '\x01' ? std::string("\x00\xD8", 2) : std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string text, encoding;
    Rows rows;
    int escapes, firstLine;
    std::string first;
    int badBytes = 0, badLine = 0;
  } cases[] = {
      {"document", "[{\"a\":\"ok\"},\n{\"a\":\"\\ud800\"},{\"a\":\"\\udc00\\ud83d\\ude00\"}]", "UTF-8",
       {{"ok"}, {fffd}, {fffd + "\xF0\x9F\x98\x80"}}, 2, 2, "\\ud800"},
      {"lines, a bad byte and a lone surrogate", "{\"a\":\"\xFF\"}\n{\"a\":\"\\udc00\"}\n", "UTF-8", {{fffd}, {fffd}}, 1, 2,
       "\\udc00", 1, 1},
      {"several lines, a lone surrogate first", "{\n \"a\": \"\\uDFFF\"\n}\n{\n \"a\": \"\xFF\"\n}\n", "UTF-8",
       {{fffd}, {fffd}}, 1, 2, "\\uDFFF", 1, 5},
      {"a document in UTF-16", inUtf16("[{\"a\":\"x\"},\r\n{\"a\":\"\\ud800\"}]"), utf16, {{"x"}, {fffd}}, 1, 2, "\\ud800"},
      {"lines in UTF-16, a bad unit and an escape", inUtf16("{\"a\":\"\x01\"}\n{\"a\":\"\\ud800\\ud800\"}\n"), utf16,
       {{fffd}, {fffd + fffd}}, 2, 2, "\\ud800", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    std::vector<std::string> notes;
    if (c.badBytes > 0) notes.push_back(bytes(file, c.encoding, c.badBytes, c.badLine));
    notes.push_back(escapes(file, c.escapes, c.first, c.firstLine));
    const TRun run = RunOver(file, {""}, c.encoding, OpenForRun);
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(run.Values, c.rows);
    EXPECT_EQ(run.Warnings, notes);
    const TRun tree = RunOver(file, {""}, c.encoding, OpenTree);
    EXPECT_EQ(tree.Values, run.Values);
    EXPECT_EQ(tree.Warnings, run.Warnings);
    EXPECT_EQ(RunOver(file, {""}, c.encoding, OpenSample).Warnings, std::vector<std::string>{});
  }
}

// A file of several objects (on lines, or over lines) read with a path that names none of
// them ("^n") gives the records the path finds in each object, in order, every layout and way
// of opening alike; the columns come from the first 50 objects. A run notes the objects that
// hold nothing at the path; a path that no object holds is refused as one not found.
TEST_F(JsonReaderTest, APathIntoSeveralObjectsReadsEachOfThem) {
  const TTableCase cases[] = {
      {"lines", "{\"rows\":[{\"a\":1}]}\n{\"rows\":[{\"a\":2},{\"a\":3,\"b\":4}]}\n", {"{}|rows"}, {"a", "b"},
       {{"1", ""}, {"2", ""}, {"3", "4"}}},
      {"several lines, a nested path", "{\n\"d\": {\"rows\": [{\"a\": 1}]}\n}\n{\n\"d\": {\"rows\": [{\"a\": 2}]}\n}\n",
       {"{}|d|rows"}, {"a"}, {{"1"}, {"2"}}},
      {"the object itself", "{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n", {"{}"}, {"id"}, {{"1"}, {"2"}, {"3"}}},
      {"a member object", "{\"o\":{\"k\":1}}\n{\"o\":{\"k\":2}}\n", {"{}|o"}, {"k"}, {{"1"}, {"2"}}},
      {"an array of values, the first shown", "{\"t\":[5,6]}\n{\"t\":[7]}\n", {"{}|t"}, {"t"}, {{"5"}, {"7"}}},
      {"record on lines of each object",
       "{\"o\":[{\"id\":1,\"l\":[{\"x\":\"A\"},{\"x\":\"B\"}]}]}\n{\"o\":[{\"id\":2,\"l\":[{\"x\":\"C\"}]}]}\n",
       {"{}|o", 2, "l"}, {"id", "l/x"}, {{"1", "A"}, {"1", "B"}, {"2", "C"}}},
      {"objects without the path, or with an empty array", "{\"x\":1}\n{\"rows\":[]}\n{\"rows\":[{\"a\":1}]}\n{\"y\":2}\n",
       {"{}|rows"}, {"a"}, {{"1"}}},
  };
  for (const TTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TResult result = Read(c.text, c.settings);
    EXPECT_EQ(result.Columns, c.columns);
    EXPECT_EQ(result.Values, c.rows);
    EXPECT_TRUE(result.Estimated);
    if (c.settings.RecordOn.empty()) {
      const std::string file = Write(c.text);
      const TRun run = RunOver(file, c.settings, "", OpenForRun);
      EXPECT_EQ(run.Values, c.rows);
      EXPECT_EQ(RunOver(file, c.settings, "", OpenTree).Values, c.rows);
      EXPECT_EQ(RunOver(file, c.settings, "", OpenSample).Values, c.rows);
    }
  }
  const std::string file = Write("{\"x\":1}\n{\"rows\":[{\"a\":1}]}\n{\"rows\":[]}\n{\"y\":2}\n");
  EXPECT_EQ(RunOver(file, {"{}|rows"}, "", OpenForRun).Warnings,
            std::vector<std::string>{file + ": 2 object(s) hold nothing at the value-node path {}|rows, first on line 1; "
                                            "they give no rows"});
  const std::string nowhere = Write("{\"x\":1}\n{\"y\":2}\n");
  EXPECT_EQ(RunOver(nowhere, {"{}|rows"}, "", OpenForRun).Error,
            "The value node path \"{}|rows\" was not found in the file: " + nowhere);
  // A path naming an object reads that one alone.
  EXPECT_EQ(Read("{\"rows\":[{\"a\":1}]}\n{\"rows\":[{\"a\":2}]}\n", {"[]^1|rows"}).Values, (Rows{{"2"}}));
}

// Keys that differ only in letter case name one column (the first form met), on every path a
// record comes by: the last value stands, and a run names once every key that shared a column
// and the one kept, with the first record where it happened. A file without such keys gives no note.
TEST_F(JsonReaderTest, KeysOfOneColumnKeepTheLaterValueWithOneNote) {
  // Every key of the column is named, the last one as the one kept.
  auto note = [](const std::string& file, int records, int first, const std::vector<std::string>& keys,
                 const std::string& column, bool slash = false) {
    auto list = [&](size_t count) {
      std::string text;
      for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + ("\"" + keys[i] + "\"");
      return text;
    };
    return file + ": " + std::to_string(records) + " record(s) hold keys that share one column, first record " +
           std::to_string(first) + " with " + list(keys.size()) + " in the column \"" + column +
           "\": the value of \"" + keys.back() + "\" is kept and the " + (keys.size() == 2 ? "value of " : "values of ") +
           list(keys.size() - 1) + (keys.size() == 2 ? " is" : " are") + " left out, since " +
           (slash ? "a key holding \"/\" names the column of a nested key"
                  : "keys that differ only in letter case name one column");
  };
  struct Case {
    const char* name;
    std::string text;
    TSettings settings;
    Columns columns;
    Rows rows;
    int records, first;
    std::vector<std::string> keys;
    std::string column;
    bool slash = false;
  } cases[] = {
      {"document", R"([{"A":1,"a":2},{"a":3,"A":4}])", {""}, {"A"}, {{"2"}, {"4"}}, 2, 1, {"A", "a"}, "A"},
      {"record path", R"({"rows":[{"id":1},{"ID":2,"id":3}]})", {"{}|rows"}, {"id"}, {{"1"}, {"3"}}, 1, 2, {"ID", "id"}, "id"},
      {"lines", "{\"a\":1}\n{\"a\":2}\n{\"a\":55,\"A\":99}\n", {""}, {"a"}, {{"1"}, {"2"}, {"99"}}, 1, 3, {"a", "A"}, "a"},
      {"several lines", "{\n\"Name\": \"x\"\n}\n{\n\"name\": \"y\",\n\"NAME\": \"z\"\n}\n", {""}, {"Name"},
       {{"x"}, {"z"}}, 1, 2, {"name", "NAME"}, "Name"},
      {"nested", R"([{"addr":{"City":"A"},"Addr":{"city":"B"}}])", {"", 2}, {"addr/City"}, {{"B"}}, 1, 1,
       {"addr/City", "Addr/city"}, "addr/City"},
      {"a key holding a slash", R"([{"a/b":1,"a":{"b":2}}])", {"", 2}, {"a/b"}, {{"2"}}, 1, 1, {"a/b", "a/b"}, "a/b", true},
      {"three letter cases", R"([{"Name":"x","NAME":"y","name":"z"},{"name":"w"}])", {""}, {"Name"}, {{"z"}, {"w"}}, 1, 1,
       {"Name", "NAME", "name"}, "Name"},
      {"three letter cases, lines", "{\"id\":1,\"ID\":2,\"Id\":3}\n{\"id\":4,\"Id\":5}\n", {""}, {"id"}, {{"3"}, {"5"}}, 2, 1,
       {"id", "ID", "Id"}, "id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    const TRun run = RunOver(file, c.settings, "", OpenForRun);
    EXPECT_EQ(run.Error, "");
    EXPECT_EQ(run.Columns, c.columns);
    EXPECT_EQ(run.Values, c.rows);
    EXPECT_EQ(run.Warnings, std::vector<std::string>{note(file, c.records, c.first, c.keys, c.column, c.slash)});
    const TRun tree = RunOver(file, c.settings, "", OpenTree);
    EXPECT_EQ(tree.Columns, run.Columns);
    EXPECT_EQ(tree.Values, run.Values);
    EXPECT_EQ(tree.Warnings, run.Warnings);
    EXPECT_EQ(RunOver(file, c.settings, "", OpenSample).Warnings, std::vector<std::string>{});
  }
  const TRun quiet = RunOver(Write(R"([{"a":1,"b":2},{"b":3,"c":4}])"), {""}, "", OpenForRun);
  EXPECT_EQ(quiet.Columns, (Columns{"a", "b", "c"}));
  EXPECT_EQ(quiet.Warnings, std::vector<std::string>{});
}

// An empty array, alone or where the path leads, holds no record: no columns, no rows, and a
// note, both ways of opening. A file holding nothing but white space or a byte order mark is
// refused as an empty file is.
TEST_F(JsonReaderTest, EmptyArraysGiveNoRowsAndBlankFilesAreEmpty) {
  struct Case {
    std::string text;
    TSettings settings;
    std::string shown;
  } cases[] = {
      {"[]", {""}, "[]"},
      {" [ ]\n", {"[]"}, "[]"},
      {R"({"items":[],"n":1})", {"{}|items"}, "{}|items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = Write(c.text);
    for (auto open : {OpenForRun, OpenTree}) {
      const TRun run = RunOver(file, c.settings, "", open);
      EXPECT_EQ(run.Error, "");
      EXPECT_TRUE(run.Values.empty());
      EXPECT_EQ(run.Warnings, std::vector<std::string>{"The value-node path " + c.shown +
                                                       " finds an empty array in the file \"" + file +
                                                       "\"; no rows are read."});
    }
    TJsonReader reader;
    Configure(reader, file, c.settings);
    reader.Open();
    EXPECT_EQ(reader.GetRecordCount(), 0);
    EXPECT_EQ(reader.GetColumnCount(), 0);
  }
  const std::string blanks[] = {" \r\n\t\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF  \n", std::string("\xFF\xFE \0\n\0", 6)};
  for (const std::string& text : blanks) {
    SCOPED_TRACE(text);
    const std::string file = Write(text);
    for (auto open : {OpenForRun, OpenTree}) EXPECT_EQ(RunOver(file, {""}, "", open).Error, "The file is empty: " + file);
  }
}

// The engine opens a source for a sample (the columns the target is made for), then for the
// run: a file replaced or written to in between is refused, not read under the old columns.
TEST_F(JsonReaderTest, TheRunReadsTheFileItsSampleRead) {
  const std::string file = File("source.json");
  const std::string refused = "File \"" + file + "\" was replaced, changed or removed after its columns were read";
  for (const std::string& text : {std::string(R"([{"a":1},{"a":2}])"), std::string("{\"a\":1}\n{\"a\":2}\n")}) {
    SCOPED_TRACE(text);
    auto sampleThenRun = [&](const std::function<void()>& between) {
      TJsonReader reader;
      Configure(reader, file, {""});
      reader.OpenForSample(10);
      reader.Close();
      between();
      return test::ErrorOf([&] { reader.Open(); });
    };
    test::WriteFile(file, text);
    EXPECT_EQ(sampleThenRun([] {}), "");
    test::WriteFile(File("new.json"), R"([{"b":"new"}])");
    EXPECT_EQ(sampleThenRun([&] { std::filesystem::rename(File("new.json"), file); }).substr(0, refused.size()),
              refused);
    test::WriteFile(file, text);
    EXPECT_EQ(sampleThenRun([&] { std::ofstream(file, std::ios::app) << "\n"; }).substr(0, refused.size()), refused);
  }
}

}  // namespace
}  // namespace quarlen
