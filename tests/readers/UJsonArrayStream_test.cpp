// The streamed JSON reader against the tree of the whole document: Open (which streams an array
// of records) and OpenDocument give the same columns, counts, rows, record numbers and errors,
// over the repository's JSON files and a table of shapes.
#include "readers/UJsonArrayStream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "readers/UJsonNodeCache.h"
#include "readers/UJsonReader.h"
#include "support/TestSupport.h"
#include "text/ULineCount.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

// Settings of one run. The defaults are the root path "", sublevel 1, no Record On, first-item
// array mode and array-object value mode. Brace lists such as {"d"} or {"", 2, "lines"} therefore
// set only the leading fields.
struct TSettings {
  TSettings(std::string dataItem = "", int sublevel = 1, std::string recordOn = "", bool flat = false,
            bool wholeText = false)
      : DataItem(std::move(dataItem)), Sublevel(sublevel), RecordOn(std::move(recordOn)), Flat(flat),
        WholeText(wholeText) {}
  std::string DataItem;
  int Sublevel;
  std::string RecordOn;
  bool Flat;
  bool WholeText;
};

// Appended to a failed expectation so the failing shape names its settings. For example, {"", 2,
// "", true} gives: path "", sublevel 2, Record On "", flat.
std::string Describe(const TSettings& s) {
  return "path \"" + s.DataItem + "\", sublevel " + std::to_string(s.Sublevel) + ", Record On \"" + s.RecordOn +
         "\"" + (s.Flat ? ", flat" : "") + (s.WholeText ? ", whole text" : "");
}

// Must run before Open or OpenDocument. Flat picks JsonFlatArrayItems over JsonUseFirstItem, and
// WholeText picks JsonWholeStringMode over JsonArrayObjectMode.
void Configure(TJsonReader& reader, const std::string& file, const TSettings& s) {
  reader.SetFileName(file);
  reader.DataItem = s.DataItem;
  reader.Sublevel = s.Sublevel;
  reader.RecordOn = s.RecordOn;
  reader.ArrayDataMode = s.Flat ? JsonFlatArrayItems : JsonUseFirstItem;
  reader.ArrayObjectValueMode = s.WholeText ? JsonWholeStringMode : JsonArrayObjectMode;
}

// Everything a run sees, as text: the error of Open, or the columns, count, the rows with
// their record numbers (a value that raises shows its message), and a second pass from row 2.
std::string ReadAll(const std::string& file, const TSettings& settings, bool stream, bool* streamed = nullptr) {
  // Both caches are emptied so that the streamed run and the tree run of one file start from the
  // same empty state. Neither then reuses a tree or a line count the other left behind.
  TJsonNodeCache::Clear();
  TFileLineCountCache::Clear();
  TJsonReader reader;
  std::string out;
  // Each value is caught on its own, so a value that raises becomes "!message" in the text and the
  // rest of the row is still read. Both ways of opening must then fail on the same values with the
  // same words.
  auto readRow = [&] {
    reader.Next();
    out += "#" + std::to_string(reader.GetRecordIndex()) + ":";
    for (int i = 0; i < reader.GetColumnCount(); ++i) {
      try {
        out += std::string(reader.FilteredValue(i)) + "|";
      } catch (const Exception& e) {
        out += std::string("!") + e.what() + "|";
      }
    }
    // Values past the column count are the raw values of a record that did not parse. They go into
    // the text so a bad record is compared too.
    for (int i = reader.GetColumnCount(); i < reader.GetRawValueCount(); ++i) out += "raw " + std::string(reader.GetValue(i));
    out += "\n";
  };
  // Any exception from configuring, opening or reading ends the text with "error: " and its
  // message. A file that fails both ways matches only if both fail at the same point with the same
  // message.
  try {
    Configure(reader, file, settings);
    if (stream) {
      reader.Open();
    } else {
      reader.OpenDocument();
    }
    // Reported only when Open succeeded; otherwise the caller's flag keeps its initial false.
    if (streamed) *streamed = reader.IsStreamed();
    for (int i = 0; i < reader.GetColumnCount(); ++i) out += reader.GetColumnName(i) + ",";
    // The count carries " estimated" when the reader guessed it, so a guessed count in one mode
    // and an exact one in the other do not match.
    out += "\ncount " + std::to_string(reader.GetRecordCount()) + (reader.IsRecordCountEstimated() ? " estimated" : "");
    out += "\nchoices " + reader.RecordOnChoices.Join(",") + "\nitems " + reader.ChildItems.Join(",") + "\n";
    reader.GotoIndex(0);
    // At most 5000 rows are read, which bounds the text for large repository files. Both runs stop
    // at the same row, so the comparison is unchanged.
    for (int row = 0; row < 5000 && reader.HasNext(); ++row) readRow();
    out += "again\n";
    // After reading to the end, GotoIndex(1) checks that both modes can rewind to the second
    // record and read it again.
    reader.GotoIndex(1);
    if (reader.HasNext()) readRow();
    reader.Close();
  } catch (const Exception& e) {
    out += std::string("error: ") + e.what();
  }
  return out;
}

// Returns the message Open threw, or an empty string when it succeeded.
std::string ErrorOfOpen(TJsonReader& reader) {
  try {
    reader.Open();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

class JsonArrayStreamTest : public test::HomeTest {
 protected:
  // Clears the node cache after each test so a tree parsed in one test is never found by the next.
  void TearDown() override { TJsonNodeCache::Clear(); }
};

struct TShape {
  const char* Name;
  std::string Text;
  TSettings Settings;
  // Whether Open should stream this text, as IsStreamed reports. For false shapes, Open reads the
  // tree or fails, and its output must still equal OpenDocument's.
  bool Streams;
};

std::string Records(int count, const std::string& last) {
  std::string text = "[\n";
  for (int i = 0; i < count; ++i) text += "{\"id\":" + std::to_string(i) + ",\"v\":\"r" + std::to_string(i) + "\"},\n";
  return text + last + "\n]\n";
}

// depth opening brackets then depth closing ones; Nested(2) is "[[]]". Inside "[{\"a\":" it adds
// to two outer levels, so Nested(998) reaches 1000 levels and Nested(999) reaches 1001.
std::string Nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

TEST_F(JsonArrayStreamTest, ShapesReadAsTheirTree) {
  const TShape shapes[] = {
      {"array of records", R"([{"a":1},{"a":2,"b":3}])", {""}, true},
      {"root data items", R"([{"a":1},{"a":2,"b":3}])", {"{}"}, true},
      {"root data items []", R"([{"a":1},{"a":2,"b":3}])", {"[]"}, true},
      {"nested members on the path", R"({"meta":{"n":2},"data":{"items":[{"x":1},{"x":2,"y":[1,2]}]},"z":[1]})",
       {"data/items"}, true},
      {"steps of the path", R"({"meta":{"n":2},"data":{"items":[{"x":1},{"x":2,"y":[1,2]}]}})", {"{}|data|items"}, true},
      {"path from the root", R"({"data":{"items":[{"x":1},{"x":2}]}})", {"data|/data/items/"}, true},
      {"array index on the path", R"({"d":[{"r":[{"v":1}]},{"r":[{"v":2},{"v":3}]}]})", {"d/1/r"}, true},
      {"array index with leading zero", R"({"d":[{"r":[{"v":1}]},{"r":[{"v":2},{"v":3}]}]})", {"d/01/r"}, true},
      {"array index past the end", R"({"d":[{"r":[{"v":1}]}]})", {"d/4/r"}, false},
      {"index step", R"({"d":[{"r":[{"v":1}]},{"r":[{"v":2},{"v":3}]}]})", {"d^1|r"}, false},
      {"empty member names", R"({"a":{"":{"b":[{"x":1}]}}})", {"a//b"}, true},
      {"escaped member name on the path", R"({"d\u0061ta":[{"a\"b":1}]})", {"data"}, true},
      {"path not found", R"({"data":[{"a":1}]})", {"nothing"}, false},
      {"path to a scalar", R"({"data":7})", {"data"}, false},
      {"root object", R"({"a":1,"b":[{"x":1}]})", {"{}"}, false},
      {"empty array", "[]", {""}, false},
      {"empty member array", R"({"data":[]})", {"data"}, false},
      {"elements that are not objects", R"([{"a":1},2,"x",[3],null,{"a":4}])", {""}, false},
      {"elements that are not objects, flat", R"([{"a":1},2,"x",[3],null,{"a":4}])", {"", 2, "", true}, false},
      {"array of values", "[1,2,3]", {""}, false},
      {"duplicate path member: last value", R"({"data":[{"a":1}],"data":[{"b":2},{"b":3}]})", {"data"}, true},
      {"duplicate path member: scalar last", R"({"data":[{"a":1}],"data":5})", {"data"}, false},
      {"duplicate outer member drops the inner", R"({"d":{"items":[{"x":1}]},"d":{"other":1}})", {"d/items"}, false},
      {"duplicate outer member, inner again", R"({"d":{"items":[{"x":1}]},"d":{"items":[{"x":2}]}})", {"d/items"}, true},
      {"duplicate keys in records", R"([{"a":1,"b":2,"a":3},{"b":4,"b":5}])", {""}, true},
      {"names differing in case", R"([{"Name":"a","name":"b"},{"name":"c"}])", {""}, true},
      {"sublevel 2", R"([{"id":1,"addr":{"city":"X","geo":{"lat":1}},"tags":["a","b"]},{"id":2,"addr":{"city":"Y"}}])",
       {"", 2}, true},
      {"sublevel 3 flat whole text",
       R"([{"id":1,"addr":{"city":"X","geo":{"lat":1}},"tags":["a","b"]},{"id":2,"addr":{"city":"Y"},"tags":[]}])",
       {"", 3, "", true, true}, true},
      {"nested objects in arrays, flat", R"([{"l":[{"x":1},{"x":2,"y":3}]},{"l":[{"y":4}]}])", {"", 2, "", true}, true},
      {"record on", R"([{"id":1,"lines":[{"sku":"a"},{"sku":"b"}]},{"id":2,"lines":[]},{"id":3}])", {"", 2, "lines"},
       true},
      {"record on two levels",
       R"({"o":[{"id":1,"l":[{"s":"a","p":[{"q":1},{"q":2}]},{"s":"b"}]},{"id":2,"l":[{"p":[{"q":3}]}]}]})",
       {"o", 3, "l/p"}, true},
      {"escapes", R"([{"s":"a\"b\\c\u00e9\ud83d\ude00\n\t","k\u0041":1,"":"empty name","lone":"\ud800x"}])", {""}, true},
      {"scalars as written", R"([{"n":null,"t":true,"f":false,"x":-1.50e+3,"z":0}])", {""}, true},
      {"a record with a late key", Records(1001, R"({"id":1001,"late":"x"})"), {""}, true},
      {"invalid UTF-8", "[{\"a\":\"\xFF\xFE\xC3\x28\"},{\"a\":\"ok\"}]", {""}, true},
      {"byte order mark", "\xEF\xBB\xBF[{\"a\":1},{\"a\":2}]", {""}, true},
      {"malformed after the 1000th element", Records(1001, "{\"id\":}"), {""}, false},
      {"malformed member after the records", R"({"data":[{"a":1}],"x":[1 2]})", {"data"}, false},
      {"text after the document", "[{\"a\":1}] x", {""}, false},
      {"trailing commas", R"([{"a":1,},{"a":2},])", {""}, true},
      {"objects separated by commas", R"({"a":1},{"a":2,"b":3})", {""}, true},
      {"byte 0 ends the text", std::string("[{\"a\":1}]\0 garbage", 18), {""}, true},
      {"byte 0 inside", std::string("[{\"a\":1},\0{\"a\":2}]", 18), {""}, false},
      {"line ends in an error's line", "[\r\n{\"a\":1},\r{\"a\":2}\n,\r\n x]", {""}, false},
      {"nesting at the limit", "[{\"a\":" + Nested(998) + "}]", {""}, true},
      {"nesting past the limit", "[{\"a\":" + Nested(999) + "}]", {""}, false},
      {"nesting past the limit on the path", "{\"d\":[{\"a\":" + Nested(998) + "}]}", {"d"}, false},
      {"root is no container", "\"text\"", {""}, false},
      {"objects over several lines", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", {""}, false},
  };
  for (const TShape& shape : shapes) {
    // Every shape reuses one file name. ReadAll clears both caches first, so the previous shape's
    // tree is not read in its place.
    const std::string file = File(std::string("shape.json"));
    test::WriteFile(file, shape.Text);
    bool streamed = false;
    // The streamed run goes first, then the tree run of the same file. Their whole texts must
    // match, and the streamed flag must equal the shape's expectation.
    const std::string actual = ReadAll(file, shape.Settings, true, &streamed);
    const std::string expected = ReadAll(file, shape.Settings, false);
    EXPECT_EQ(actual, expected) << shape.Name << ", " << Describe(shape.Settings);
    EXPECT_EQ(streamed, shape.Streams) << shape.Name;
  }
}

// Malformed text fails with the parser's message and the line where it stopped.
TEST_F(JsonArrayStreamTest, MalformedDocumentNamesTheLine) {
  const std::string file = File("bad.json");
  test::WriteFile(file, Records(1001, "{\"id\":}"));
  const std::string error = ReadAll(file, {}, true);
  EXPECT_NE(error.find("error: Error while parsing text\r\nCan not parse JSON file: " + file + " at line 1003"),
            std::string::npos)
      << error;
  test::WriteFile(file, "[{\"a\":" + Nested(999) + "}]");
  EXPECT_NE(ReadAll(file, {}, true).find("nesting deeper than 1000 levels"), std::string::npos);
}

// The engine opens a reader twice (a sample, then the run): the second Open of an unchanged
// file reads as the first; a file changed in between is read again.
TEST_F(JsonArrayStreamTest, ReopenedReaderFollowsTheFile) {
  const std::string file = File("reopen.json");
  test::WriteFile(file, R"({"d":[{"a":1},{"a":2}]})");
  TJsonReader reader;
  Configure(reader, file, {"d"});
  // Each call reopens the same reader object, as a sample followed by a run does. The rows lambda
  // expects the reader to stream every time.
  auto rows = [&] {
    reader.Open();
    EXPECT_TRUE(reader.IsStreamed());
    std::string out = std::to_string(reader.GetRecordCount()) + ":";
    reader.GotoIndex(0);
    while (reader.HasNext()) {
      reader.Next();
      for (int i = 0; i < reader.GetColumnCount(); ++i) out += std::string(reader.FilteredValue(i)) + ",";
    }
    reader.Close();
    return out;
  };
  EXPECT_EQ(rows(), "2:1,2,");
  EXPECT_EQ(rows(), "2:1,2,");
  test::WriteFile(file, R"({"d":[{"a":1},{"a":2},{"a":3,"b":4}],"e":0})");
  // The file gained a record with a second column, so three records of two columns read as "1,,"
  // "2,," "3,4,".
  EXPECT_EQ(rows(), "3:1,,2,,3,4,");
  // "d/2" is an index into d, choosing {"a":3,"b":4}. The tree and streamed readings of that
  // element must agree.
  EXPECT_EQ(ReadAll(file, {"d/2"}, false), ReadAll(file, {"d/2"}, true));
  test::WriteFile(file, R"({"d":[{"a":1},{"a":}]})");
  // The reopened reader must report the new file's parse error, not rows of the earlier text.
  EXPECT_NE(ErrorOfOpen(reader).find("Error while parsing text"), std::string::npos);
}

// A folder run checks each file's path first: a path to records is checked by the scan, so the
// run streams the file instead of finding a tree the check left behind; other paths are
// checked on the tree as before.
TEST_F(JsonArrayStreamTest, PathCheckLeavesNoTree) {
  const std::string file = File("check.json");
  test::WriteFile(file, R"({"d":[{"a":1},{"a":2}],"o":{"x":1}})");
  TJsonReader reader;
  Configure(reader, file, {});
  // "d" leads to an array of records. Checking it must not leave the file's tree in the cache,
  // which is what lets the Open below stream.
  EXPECT_TRUE(reader.CheckDataItem("d"));
  EXPECT_FALSE(TJsonNodeCache::IsCached(file, reader.Encoding));
  reader.Open();
  EXPECT_TRUE(reader.IsStreamed());
  EXPECT_EQ(reader.GetRecordCount(), 2);
  reader.Close();
  // "o" leads to an object, not records, so it is checked on the tree.
  EXPECT_TRUE(reader.CheckDataItem("o"));
  EXPECT_FALSE(reader.CheckDataItem("missing"));
  test::WriteFile(file, R"({"d":[{"a":1},{"a":}]})");
  // A records path in a file that does not parse fails the check instead of passing on an earlier
  // result.
  EXPECT_FALSE(reader.CheckDataItem("d"));
}

// Every JSON file of the repository, with the paths its structure offers and a few settings.
TEST_F(JsonArrayStreamTest, RepositoryFilesReadAsTheirTree) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(QUARLEN_TEST_DATA))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  // More than 300 files are required, so a misplaced or empty data folder fails the test instead
  // of checking nothing.
  ASSERT_GT(files.size(), 300u);
  int streamedFiles = 0;
  for (const fs::path& path : files) {
    const std::string file = File("input.json");
    test::WriteFile(file, test::ReadFile(path.string()));
    // The paths offered: the document and the members of its root and of theirs.
    std::vector<std::string> items = {"", "{}"};
    std::string recordOn;
    {
      TJsonNodeCache::Clear();
      TJsonReader structure;
      // A file whose structure cannot be opened keeps just "" and "{}" as items and an empty
      // Record On; the exception is swallowed.
      try {
        Configure(structure, file, {"{}"});
        structure.OpenStructure();
        // Up to three root members, skipping "{}", each with up to two of its own members as
        // "name/child".
        for (int i = 0; i < std::min(structure.ChildItems.Count(), 3); ++i) {
          const std::string name = structure.ChildItems[i];
          if (name == "{}") continue;
          items.push_back(name);
          TJsonReader inner;
          Configure(inner, file, {name});
          inner.OpenStructure();
          for (int k = 0; k < std::min(inner.ChildItems.Count(), 2); ++k) items.push_back(name + "/" + inner.ChildItems[k]);
        }
        // The last Record On choice the structure offered is used for the sublevel-2 settings
        // below.
        recordOn = structure.RecordOnChoices[structure.RecordOnChoices.Count() - 1];
      } catch (const Exception&) {
      }
    }
    bool any = false;
    for (const std::string& item : items) {
      // Each item is read three ways: plain, sublevel 3 flat whole text, and sublevel 2 with the
      // chosen Record On.
      for (const TSettings& settings : {TSettings{item}, TSettings{item, 3, "", true, true}, TSettings{item, 2, recordOn}}) {
        bool streamed = false;
        const std::string actual = ReadAll(file, settings, true, &streamed);
        EXPECT_EQ(actual, ReadAll(file, settings, false)) << path << ", " << Describe(settings);
        // Notes whether any setting streamed this file.
        any = any || streamed;
      }
    }
    streamedFiles += any ? 1 : 0;
  }
  // At least ten files must stream under some setting, so the comparison covers the streaming path
  // and not only the tree.
  EXPECT_GE(streamedFiles, 10);
}

}  // namespace
}  // namespace quarlen
