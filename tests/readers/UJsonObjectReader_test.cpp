#include "readers/UJsonObjectReader.h"

#include <gtest/gtest.h>

#include "readers/UJsonFormatDetector.h"
#include "readers/UMultipleLineJsonObjectReader.h"
#include "readers/UOneLineJsonObjectReader.h"
#include "readers/UWholeJsonObjectReader.h"
#include "support/TestSupport.h"
#include "text/ULineCount.h"

namespace quarlen {
namespace {

class JsonObjectReaderTest : public test::HomeTest {
 protected:
  std::string Write(const std::string& text, const std::string& name = "data.json") {
    std::string path = File(name);
    test::WriteFile(path, text);
    TFileLineCountCache::Clear();
    return path;
  }
  // The compact text of every object, or "!" + the error for one that does not parse.
  static std::vector<std::string> ReadAll(TJsonObjectReader& reader) {
    std::vector<std::string> objects;
    reader.Reset();
    while (reader.HasNext()) {
      try {
        reader.Next();
        objects.push_back(reader.Node().ToJson());
      } catch (const EJsonException& e) {
        objects.push_back(std::string("!") + e.what() + "@" + std::to_string(reader.GetLineNumber()));
      }
    }
    return objects;
  }
  const char* Kind(const std::string& path) {
    TJsonFormatDetector detector;
    if (detector.IsOneLine(path, "")) return "one-line";
    if (detector.IsMultipleLine(path, "")) return "multiple-line";
    return "whole";
  }
};

TEST_F(JsonObjectReaderTest, DetectorChoosesLayout) {
  struct Case {
    const char* text;
    const char* kind;
  };
  const Case cases[] = {
      {"{\"a\":1}\n{\"a\":2}\n", "one-line"},
      {"# head\n// note\n{\"a\":1},\n  {\"a\":2}  \n", "one-line"},
      {"{\"a\":1}\n", "whole"},                       // a single line is a document
      {"[{\"a\":1},\n{\"a\":2}]\n", "whole"},
      {"{\n \"a\": 1\n}\n{\n \"a\": 2\n}\n", "multiple-line"},
      {"# c\n{\n \"a\": 1\n},\n\n/* x */\n{\n \"a\": 2\n}\n", "multiple-line"},
      {"{\n \"a\": 1\n  }\n{\n \"a\": 2\n  }\n", "whole"},  // indented braces are no object ends
      {"{\n \"a\": {\n}\n}\n", "whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(Kind(Write(c.text)), c.kind);
  }
  auto reader = TJsonObjectReader::CreateReader(Write("{\n\"a\": 1\n}\n{\n\"a\": 2\n}\n"), "");
  EXPECT_NE(dynamic_cast<TMultipleLineJsonObjectReader*>(reader.get()), nullptr);
  EXPECT_EQ(reader->Node().ToJson(), "{\"a\":1}");
}

TEST_F(JsonObjectReaderTest, OneLineReaderCountsSkipsHeadCommentsAndKeepsBadLines) {
  std::string path = Write("# one\n#two\n{\"a\":1}\n{\"a\":2},\n\n{\"a\":\n{\"a\":5}\n");
  TOneLineJsonObjectReader reader(path, "");
  reader.Init();
  EXPECT_EQ(reader.CommentLineCount, 2);
  EXPECT_EQ(reader.Count, 5);
  EXPECT_FALSE(reader.CountEstimated);
  EXPECT_EQ(reader.Index, 0);
  EXPECT_EQ(reader.Node().ToJson(), "{\"a\":1}");  // object 0 parsed at creation
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{
                                 "{\"a\":1}", "{\"a\":2}",  // "}," at the end of a line parses
                                 "!Root node must be an array or object@5",
                                 "!Error while parsing text@6", "{\"a\":5}"}));
  EXPECT_EQ(reader.Index, 5);  // a bad line still counts, so reading goes on
  reader.GotoObject(1);
  EXPECT_EQ(reader.Node().ToJson(), "{\"a\":2}");
}

TEST_F(JsonObjectReaderTest, MultipleLineReaderKeepsEveryLine) {
  std::string path = Write(
      "// list\n"
      "{\n  \"a\": 1\n},\n"
      "{\n  \"b\": {\n}\n,\"c\": 3\n}\n"  // a column-0 brace inside the object
      "\n# between\n"
      "{\n  \"d\": 4\n}");
  TMultipleLineJsonObjectReader reader(path, "");
  reader.Init();
  EXPECT_EQ(reader.Index, 1);
  EXPECT_EQ(reader.ObjectLineCount, 3);
  EXPECT_TRUE(reader.CountEstimated);
  EXPECT_EQ(reader.Count, 14 / 3);
  EXPECT_EQ(ReadAll(reader),
            (std::vector<std::string>{"{\"a\":1}", "{\"b\":{},\"c\":3}", "{\"d\":4}"}));
}

// An object that does not parse is placed in the file: the line where the fault is, and its
// column counted from the start of that line (the blanks a line reader trims included).
TEST_F(JsonObjectReaderTest, AnObjectsFaultIsPlacedInTheFile) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> objects;
  } cases[] = {
      {"lines", "{\"a\":1}\n   {\"a\":tru}\n\t{\"a\":1 \"b\":2}\n",
       {"{\"a\":1}", "Error while parsing text@2:9", "Error while parsing text@3:9"}},
      {"several lines", "{\n\"a\": 1\n}\n\n{\n\"a\": 2,\n\"b\" 3\n}\n{\n\"c\": [1,\n}\n",
       {"{\"a\":1}", "Error while parsing text@7:5", "Error while parsing text@11:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = TJsonObjectReader::CreateReader(Write(c.text), "");
    ASSERT_TRUE(reader->IsMultiObject());
    std::vector<std::string> objects;
    reader->Reset();
    while (reader->HasNext()) {
      try {
        reader->Next();
        objects.push_back(reader->Node().ToJson());
      } catch (const EJsonException& e) {
        objects.push_back(std::string(e.what()) + "@" + std::to_string(e.Line) + ":" + std::to_string(e.Column));
      }
    }
    EXPECT_EQ(objects, c.objects);
  }
}

// Lines that only look like objects of their own, in a document whose inner objects begin
// and end lines, or objects whose braces do not stand on lines of their own: the first such
// object does not close where its lines end, or something follows it, so the file is read as
// the document it is, and a fault in it is named where the document has it.
TEST_F(JsonObjectReaderTest, ADocumentWhoseObjectsFillLinesIsReadAsOne) {
  const struct {
    const char* name;
    std::string text;
    std::string compact, error;
  } cases[] = {
      {"braces on lines of their own", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": 2\n}\n]\n}\n",
       R"({"rows":[{"a":1},{"a":2}]})", ""},
      {"an object on each line", "{\"rows\":[{\"a\":1},\n{\"a\":2},\n{\"a\":3}]}\n", R"({"rows":[{"a":1},{"a":2},{"a":3}]})",
       ""},
      {"a bad word further on", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": tru\n}\n]\n}\n", "",
       "Error while parsing text@7:6"},
      {"cut short", "{\"rows\":[{\"a\":1},\n{\"a\":2},\n", "", "Error while parsing text@3:1"},
      // The first object closes on a line of its own, the second begins at once and closes
      // on a "}" line: no layout of objects, but two documents, refused where the second begins.
      {"objects over lines without lines of their braces", "{\n\"a\"\n:\n1}\n{\n\"b\": 2\n}\n{\n\"c\": 3\n}\n", "",
       "Error while parsing text@5:1"},
      // A comma on a line of its own joins the first two into one text: read as the list it
      // starts, which the missing comma before the third breaks.
      {"a comma between the first two objects", "{\n\"a\": 1\n}\n,\n{\n\"a\": 2\n}\n{\n\"a\": 3\n}\n", "",
       "Error while parsing text@8:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(c.text);
    EXPECT_STRNE(Kind(file), "whole");
    try {
      auto reader = TJsonObjectReader::CreateReader(file, "");
      EXPECT_FALSE(reader->IsMultiObject());
      EXPECT_EQ(reader->Node().ToJson(), c.compact);
    } catch (const EJsonException& e) {
      EXPECT_EQ(std::string(e.what()) + "@" + std::to_string(e.Line) + ":" + std::to_string(e.Column), c.error);
    }
  }
}

TEST_F(JsonObjectReaderTest, WholeReaderWrapsCommaSeparatedObjects) {
  TWholeJsonObjectReader list(Write("{\"x\":1},\r\n{\"x\":2}"), "");
  list.Init();
  EXPECT_EQ(list.Node().ToJson(), "[{\"x\":1},{\"x\":2}]");
  EXPECT_EQ(list.Count, 1);
  EXPECT_FALSE(list.IsMultiObject());
  list.Next();
  EXPECT_EQ(list.Index, 1);
  EXPECT_FALSE(list.HasNext());

  TWholeJsonObjectReader bad(Write("{\"x\":1}\n{\"x\":2}\n  }\n"), "");
  EXPECT_EQ(test::ErrorOf([&] { bad.Init(); }), SJsonParsingError);

  // A UTF-16 file is decoded before it is parsed.
  std::string utf16 = "\xFF\xFE";
  for (unsigned char c : std::string("{\"k\":\"\xE9\"}")) utf16 += std::string(1, static_cast<char>(c)) + '\0';
  TWholeJsonObjectReader wide(Write(utf16), "");
  wide.Init();
  EXPECT_EQ(wide.Node().ChildByName("k")->Value(), "\"\xC3\xA9\"");
}

// A UTF-8 document is read as it is, with no second copy: its byte-order mark is dropped,
// any line ends are white space, and invalid bytes still become U+FFFD, also when the objects
// are read inside brackets.
TEST_F(JsonObjectReaderTest, WholeReaderTakesUtf8AsItIs) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    std::string compact;
  } cases[] = {
      {"\xEF\xBB\xBF[\r\n{\"k\":\"a\"}\r\n]\r\n", R"([{"k":"a"}])"},
      {"[{\"k\":\"a\xFF" "b\"},\r{\"k\":\"\xC3\xA9\"}]", "[{\"k\":\"a" + fffd + "b\"},{\"k\":\"\xC3\xA9\"}]"},
      {"\xEF\xBB\xBF{\"x\":1},\n{\"x\":2}", R"([{"x":1},{"x":2}])"},
      {"{\"x\":\"\xFE\"},{\"x\":2}\n", "[{\"x\":\"" + fffd + "\"},{\"x\":2}]"},
      {"[]", "[]"},
      {"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TWholeJsonObjectReader reader(Write(c.text), "UTF-8");
    reader.Init();
    EXPECT_EQ(reader.Node().ToJson(), c.compact);
    EXPECT_TRUE(reader.Text.empty());
  }
}

TEST_F(JsonObjectReaderTest, TextTests) {
  EXPECT_TRUE(IsJsonArrayText("[1,2]"));
  EXPECT_FALSE(IsJsonArrayText(" [1]"));
  EXPECT_TRUE(IsJsonObjectText("{}"));
  EXPECT_FALSE(IsJsonObjectText(""));
  EXPECT_FALSE(IsJsonArrayText("["));
  for (const char* line : {"#x", "//x", "/* x */"}) EXPECT_TRUE(IsJsonCommentLine(line)) << line;
  for (const char* line : {" #x", "/* x", "{}"}) EXPECT_FALSE(IsJsonCommentLine(line)) << line;
  EXPECT_TRUE(IsJsonArrayFile(Write("  [\n1]"), ""));
  EXPECT_FALSE(IsJsonArrayFile(Write("{\"a\":[1]}"), ""));
}

}  // namespace
}  // namespace quarlen
