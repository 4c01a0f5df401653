#include "readers/JsonTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

std::string ParseError(std::string_view text) {
  try {
    TJsonNode node;
    node.Parse(text);
  } catch (const EJsonException& e) {
    return e.what();
  }
  return "";
}

std::string Compact(std::string_view text) {
  TJsonNode node;
  node.Parse(text);
  return node.ToJson();
}

TEST(JsonToolsTest, GrammarTable) {
  struct Case {
    std::string text;
    std::string error;    // "" when the text parses
    std::string compact;  // its compact text when it parses
  };
  const std::string parse = SJsonParsingError, root = SJsonRootNodeKind;
  const Case cases[] = {
      {R"({"a":1,})", "", R"({"a":1})"},
      {"[1,2,]", "", "[1,2]"},
      {"[,1]", parse, ""},
      {"{,}", parse, ""},
      {"[1,,2]", parse, ""},
      {R"({"a":1}{"b":2})", parse, ""},
      {"[1],", parse, ""},
      {R"("abc")", root, ""},
      {"5", root, ""},
      {"", root, ""},
      {"  \x01\x1f [ ] ", "", "[]"},
      {R"({"a":1,"a":{"b":2},"c":3})", "", R"({"a":{"b":2},"c":3})"},
      {"[007,-0.5e+10,1E5]", "", "[007,-0.5e+10,1E5]"},
      {"[1.]", parse, ""},
      {"[.5]", parse, ""},
      {"[-]", parse, ""},
      {"[1e]", parse, ""},
      {"[+1]", parse, ""},
      {"[\"a\tb\"]", "", "[\"a\tb\"]"},
      {"[\"a\nb\"]", parse, ""},
      {"[\"a\rb\"]", parse, ""},
      {R"(["\v\u00e9\/"])", "", R"(["\v\u00e9\/"])"},
      {R"(["\u00G0"])", parse, ""},
      {"[\"\\\x01\"]", parse, ""},
      {"[nullx]", parse, ""},
      {"[truefalse]", parse, ""},
      {"[nul]", parse, ""},
      {"[\"open", parse, ""},
      {"{\"a\" 1}", parse, ""},
      {"{1:2}", parse, ""},
      {"[1]\0garbage", "", "[1]"},  // a byte 0 ends the text
      {"['a']", parse, ""},
      {"[1] // note", parse, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseError(c.text), c.error);
    if (c.error.empty()) EXPECT_EQ(Compact(c.text), c.compact);
  }
}

TEST(JsonToolsTest, NestingLimitAndErrorLeavesNodeEmpty) {
  EXPECT_EQ(ParseError(std::string(1000, '[') + std::string(1000, ']')), "");
  EXPECT_EQ(ParseError(std::string(1001, '[') + std::string(1001, ']')),
            "Error while parsing text: nesting deeper than 1000 levels");
  // A million levels stop at the limit as well, with the line where parsing stopped.
  try {
    TJsonNode deep;
    deep.Parse("{\"a\":\n\r\n" + std::string(1000000, '['));
    ADD_FAILURE() << "parsed";
  } catch (const EJsonException& e) {
    EXPECT_STREQ(e.what(), SJsonNestingError);
    EXPECT_EQ(e.Line, 3);
  }

  TJsonNode node;
  node.Parse(R"({"a":[1,2]})");
  EXPECT_THROW(node.Parse(R"({"a":[1,2})"), EJsonException);
  EXPECT_EQ(node.Count(), 0);
  EXPECT_EQ(node.Depth(), 0);
  node.Parse(R"([true])");  // the same node parses again
  EXPECT_EQ(node.ToJson(), "[true]");
}

TEST(JsonToolsTest, KindsTextsAndRepeatedMembers) {
  TJsonNode node;
  node.Parse(R"({"n":null,"t":true,"f":false,"x":1.50e3,"s":"a\"b","o":{},"l":[],"a":1,"a":{"b":2}})");
  EXPECT_EQ(node.Kind(), nkObject);
  const std::map<std::string, std::pair<TJsonNodeKind, std::string>> expected = {
      {"n", {nkNull, "null"}}, {"t", {nkBool, "true"}}, {"f", {nkBool, "false"}},
      {"x", {nkNumber, "1.50e3"}}, {"s", {nkString, R"("a\"b")"}}, {"o", {nkObject, "{}"}},
      {"l", {nkArray, "[]"}}, {"a", {nkObject, R"({"b":2})"}}};
  for (const auto& [name, kindValue] : expected) {
    SCOPED_TRACE(name);
    const TJsonNode* child = node.ChildByName(name);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Kind(), kindValue.first);
    EXPECT_EQ(child->Value(), kindValue.second);
  }
  EXPECT_EQ(node.Count(), 8);  // "a" once, at its first position
  EXPECT_EQ(node.Child(7)->Name(), "a");
  EXPECT_EQ(node.ChildByName("A"), nullptr);  // names are exact
}

TEST(JsonToolsTest, ManyMembersKeepFirstPositionAndLastValue) {
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"m5\":\"again\"}";
  TJsonNode node;
  node.Parse(text);
  EXPECT_EQ(node.Count(), 100);
  EXPECT_EQ(node.Child(5)->Value(), "\"again\"");
  EXPECT_EQ(node.ChildByName("m99")->Value(), "99");
  EXPECT_EQ(node.ChildByName("m100"), nullptr);
}

TEST(JsonToolsTest, NamesChildrenAndPaths) {
  TJsonNode node;
  node.Parse(R"({"a":{"b":[10,20,30],"":{"x":1}},"c":"s"})");
  const TJsonNode* b = node.Find("a/b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Child(2)->Name(), "2");
  EXPECT_EQ(node.Name(), "0");
  EXPECT_EQ(b->Name(), "b");
  EXPECT_EQ(b->ChildByName("1")->Value(), "20");
  EXPECT_EQ(b->ChildByName("x"), nullptr);
  EXPECT_EQ(b->ChildByName("3"), nullptr);

  // "/..." starts at the root from any node; "/" alone is the root.
  const TJsonNode* twenty = b->Child(1);
  EXPECT_EQ(twenty->Find("/a/b"), b);
  EXPECT_EQ(twenty->Find("/"), &node);
  EXPECT_EQ(node.Find("a/b/"), b);
  EXPECT_EQ(node.Find("a//x")->Value(), "1");
  EXPECT_EQ(node.Find("a/missing/b"), nullptr);
  EXPECT_EQ(node.Find("c/x"), nullptr);

  EXPECT_EQ(test::ErrorOf([&] { node.Child(2); }), SJsonIndexOutOfBounds);
  EXPECT_EQ(test::ErrorOf([&] { node.Child(-1); }), SJsonIndexOutOfBounds);
  EXPECT_EQ(test::ErrorOf([&] { node.ChildByName("c")->Child(0); }), SJsonNodeNotCollection);
}

TEST(JsonToolsTest, AsStringDecodesOrTurnsIntoEmptyString) {
  TJsonNode node;
  node.Parse(R"({"s":"a\u00e9","n":5,"o":{"k":1}})");
  EXPECT_EQ(node.ChildByName("s")->AsString(), "a\xC3\xA9");
  TJsonNode* number = node.ChildByName("n");
  EXPECT_EQ(number->AsString(), "");
  EXPECT_EQ(number->Kind(), nkString);
  EXPECT_EQ(number->Value(), "\"\"");
  TJsonNode* object = node.ChildByName("o");
  EXPECT_EQ(object->AsString(), "");
  EXPECT_EQ(object->Count(), 0);
  EXPECT_EQ(test::ErrorOf([&] { node.AsString(); }), SJsonRootNodeKind);
}

TEST(JsonToolsTest, StringDecodeTable) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},   // a surrogate pair is one character
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},           // a lone high surrogate
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\b\f\n\r\t\v\"\\\/\x")", "\b\f\n\r\t\v\"\\/x"},
      {R"("\u0041\u07FF\uFFFF")", "A\xDF\xBF\xEF\xBF\xBF"},
      {"plain", ""},
      {R"("\u12")", ""},
      {std::string("\"a\0b\"", 5), ""},
  };
  for (const auto& [token, text] : cases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(JsonStringDecode(token), text);
  }
}

TEST(JsonToolsTest, StringEncodeRoundTrips) {
  EXPECT_EQ(JsonStringEncode(""), "\"\"");
  EXPECT_EQ(JsonStringEncode("\x0B\x01"), R"("\u000B\u0001")");
  EXPECT_EQ(JsonStringEncode("\b\t\n\f\r\"\\/\xC3\xA9"), R"("\b\t\n\f\r\"\\/)" "\xC3\xA9\"");
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(JsonStringDecode(JsonStringEncode(all)), all);
  TJsonNode node;
  node.Parse("[" + JsonStringEncode(all) + "]");  // what we write, we read back
}

TEST(JsonToolsTest, CompactAndFormattedText) {
  TJsonNode node;
  node.Parse(R"( { "a" : 1 , "b" : [ true , null , "x" ] , "e\n" : { } } )");
  EXPECT_EQ(node.ToJson(), R"({"a":1,"b":[true,null,"x"],"e\n":{}})");
  EXPECT_EQ(node.Value(), node.ToJson());
  node.Parse(R"({"a":1,"b":[2]})");
  EXPECT_EQ(node.ToString(), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t2\n\t]\n}");
  node.Parse("[]");
  EXPECT_EQ(node.ToString(), "[ ]");
  node.Parse("{}");
  EXPECT_EQ(node.ToString(), "{ }");
}

TEST(JsonToolsTest, AddBuildsAndReplaces) {
  TJsonNode node;
  node.Add(nkNumber, "a", "1");
  TJsonNode* list = node.Add(nkArray, "l");
  list->Add(nkString, "", "\"x\"");
  list->Add(nkNull);
  EXPECT_EQ(list->Child(1)->Name(), "1");
  node.Add(nkBool, "a", "true");  // the same name: the first position, the new value
  EXPECT_EQ(node.ToJson(), R"({"a":true,"l":["x",null]})");
  TJsonNode* scalar = node.ChildByName("a");
  scalar->Add(nkNumber, "k", "2");  // a scalar taking a named child becomes an object
  EXPECT_EQ(node.ToJson(), R"({"a":{"k":2},"l":["x",null]})");
  node.ChildByName("l")->AsObject();
  EXPECT_EQ(node.ToJson(), R"({"a":{"k":2},"l":{}})");
  node.Clear();
  EXPECT_EQ(node.ToJson(), "{}");
}

TEST(JsonToolsTest, ChildParsesScalar) {
  TJsonNode node;
  node.Parse(R"({"a":[1]})");
  TJsonNode* a = node.ChildByName("a");
  a->Parse(R"( "text" )");
  EXPECT_EQ(a->Kind(), nkString);
  EXPECT_EQ(node.ToJson(), R"({"a":"text"})");
  a->Parse("[2,3]");
  EXPECT_EQ(node.ToJson(), R"({"a":[2,3]})");
  EXPECT_THROW(a->Parse("1 2"), EJsonException);
}

// JSONTestSuite: every y_ file parses and every n_ file is rejected, except the listed files
// whose outcome our grammar changes on purpose; the i_ files only must not crash.
TEST(JsonToolsTest, JsonTestSuiteConformance) {
  namespace fs = std::filesystem;
  const fs::path suite =
      fs::path(QUARLEN_TEST_DATA) / "conformance" / "JSONTestSuite" / "test_parsing";
  ASSERT_TRUE(fs::is_directory(suite))
      << "JSONTestSuite is missing: expected its test_parsing folder at " << suite.string();
  std::map<std::string, std::string> differences;
  std::istringstream list(test::ReadFile(std::string(QUARLEN_TEST_DATA) + "/../readers/JsonTestSuite-differences.txt"));
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    differences[line.substr(0, blank)] = line.substr(blank + 1);
  }
  ASSERT_FALSE(differences.empty());

  int files = 0;
  std::map<std::string, std::string> differencesSeen;
  for (const auto& entry : fs::directory_iterator(suite)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    ++files;
    std::string error = ParseError(test::ReadFile(entry.path().string()));
    bool parses = error.empty();
    bool expected = name[0] == 'y' ? true : name[0] == 'n' ? false : parses;
    if (parses != expected) {
      EXPECT_TRUE(differences.count(name)) << name << (parses ? " parses" : " is rejected: " + error);
      differencesSeen[name] = differences[name];
    }
  }
  EXPECT_EQ(files, 318);
  for (const auto& [name, reason] : differences) {
    EXPECT_TRUE(differencesSeen.count(name)) << name << " is listed but behaves as the suite expects";
  }
}

}  // namespace
}  // namespace quarlen
