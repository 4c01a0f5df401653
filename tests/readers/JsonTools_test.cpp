#include "readers/JsonTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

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

// The error, or the compact text, of parsing a text the node takes over.
std::string OwnedOutcome(std::string_view text) {
  try {
    TJsonNode node;
    node.ParseOwned(std::string(text));
    return node.ToJson();
  } catch (const EJsonException& e) {
    return e.what();
  }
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
    EXPECT_EQ(OwnedOutcome(c.text), c.error.empty() ? c.compact : c.error);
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

// A text the node takes over is used up as it is parsed: scalar texts move to its front (the
// short ones into the nodes) and the pages behind go back to the system. The tree must be
// the one the same text gives when it is copied, across many release steps.
TEST(JsonToolsTest, OwnedTextGivesTheSameTree) {
  std::string text = "[\n";
  for (int i = 0; i < 25000; ++i) {  // 4.7 MiB
    // Scalars of every length around what fits into a node, escapes, repeated names.
    const std::string n = std::to_string(i);
    text += "{\"id\":" + n + ",\"s10\":\"abcdefg" + n.substr(0, 1) + "\",\"s11\":\"abcdefgh" + n.substr(0, 1) +
            "\",\"s12\":\"abcdefghi" + n.substr(0, 1) + "\",\"long\":\"" + std::string(40 + i % 50, 'x') + n +
            "\",\"e\\u0073c\":\"a\\\"b\",\"n\":null,\"t\":true,\"f\":-0.5e+10,\"id\":" + n + "0,\"o\":{\"l\":[1,\"2\",[]]}},\r\n";
  }
  text += "{}]";
  TJsonNode copied;
  copied.Parse(text);
  TJsonNode owned;
  owned.ParseOwned(std::string(text));
  ASSERT_EQ(owned.ToJson(), copied.ToJson());
  ASSERT_EQ(owned.Count(), 25001);
  const TJsonNode* first = owned.At(0);
  EXPECT_EQ(first->ToJson(),
            R"({"id":00,"s10":"abcdefg0","s11":"abcdefgh0","s12":"abcdefghi0","long":")" + std::string(40, 'x') +
                R"(0","esc":"a\"b","n":null,"t":true,"f":-0.5e+10,"o":{"l":[1,"2",[]]}})");
  const TJsonNode* last = owned.At(24999);
  EXPECT_EQ(last->ChildByName("s12")->Text(), "\"abcdefghi2\"");
  EXPECT_EQ(owned.Find("/24999/long")->AsString(), std::string(40 + 24999 % 50, 'x') + "24999");
  EXPECT_EQ(last->Find("o/l/1")->Name(), "1");
  EXPECT_EQ(last->Find("o/l/1")->Parent()->Parent()->Parent(), last);
  EXPECT_EQ(owned.Find("/24999/esc")->AsString(), "a\"b");
}

// The line of an error in a text taken over, counted before that part of the text was
// overwritten: LF, CR LF and a lone CR are one line each.
TEST(JsonToolsTest, OwnedTextErrorLines) {
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "\"" + std::string(20, 'v') + "\",\r\n";  // 4.6 MiB of kept texts
  const struct {
    std::string text;
    int64_t line;
  } cases[] = {
      {"[1,\n2,\r\n3,\r4 5]", 4},
      {"[\"a\",\n\"bbbbbbbbbbbbbbbbbbbbbbbbbbbb\",\n\"c\nd\"]", 3},
      {"{\"a\":\n\n\n}", 4},
      {"[" + many + "x]", 200001},
      {"[" + many + "1,\n\r\n\r" + many + "]]", 400004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    for (bool owned : {false, true}) {
      TJsonNode node;
      try {
        if (owned) {
          node.ParseOwned(std::string(c.text));
        } else {
          node.Parse(c.text);
        }
        ADD_FAILURE() << "parsed";
      } catch (const EJsonException& e) {
        EXPECT_EQ(e.Line, c.line) << (owned ? "taken over" : "copied");
      }
      EXPECT_EQ(node.Count(), 0);
    }
  }
}

// An escape of half a surrogate pair without its other half decodes to U+FFFD; the parse
// counts such escapes (in values and in names) and finds the first as written and its line,
// whether the text is copied, taken over or only scanned for an array.
TEST(JsonToolsTest, LoneSurrogateEscapesAreCountedWithTheirLine) {
  std::string far;
  for (int i = 0; i < 30000; ++i) far += "\"" + std::string(30, 'v') + "\",\n";  // kept texts move while taken over
  const struct {
    std::string text;
    int64_t count, line;
    std::string first;  // as written
  } cases[] = {
      {R"(["\ud800"])", 1, 1, R"(\ud800)"},
      {"[\"a\",\r\n\"\\udc00 \\ud83d\\ude00\"]", 1, 2, R"(\udc00)"},  // a lone low half, then a pair
      {R"(["\ud83d\ude00", "\u00e9"])", 0, 0, ""},
      {R"(["\\ud800"])", 0, 0, ""},  // an escaped backslash, then plain letters
      {"{\"k\\uDBFF\":\n[\"\\ud800\\ud800\"]}", 3, 1, R"(\uDBFF)"},
      {R"(["\ud800\u0041"])", 1, 1, R"(\ud800)"},
      {"[" + far + "\"\\udfff\"]", 1, 30001, R"(\udfff)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    TJsonNode copied, owned;
    copied.Parse(c.text);
    owned.ParseOwned(std::string(c.text));
    const TJsonArraySpan span = ScanJsonArray(c.text, {});
    for (auto [count, line, first] :
         {std::tuple(copied.LoneSurrogates(), copied.FirstLoneSurrogateLine(), copied.FirstLoneSurrogate()),
          std::tuple(owned.LoneSurrogates(), owned.FirstLoneSurrogateLine(), owned.FirstLoneSurrogate()),
          std::tuple(span.LoneSurrogates, span.FirstLoneSurrogateLine, std::string_view(span.FirstLoneSurrogate))}) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(first, c.first);
    }
  }
  TJsonNode node;
  node.Parse(R"(["\ud800x", "\udc00"])");
  EXPECT_EQ(node.At(0)->Text(), R"("\ud800x")");
  EXPECT_EQ(node.Child(0)->AsString(), "\xEF\xBF\xBDx");
  node.Parse("[1]");  // a new text, new counts
  EXPECT_EQ(node.LoneSurrogates(), 0);
}

// Nodes handed out by Add stay where they are while their parent takes more children, parsed
// children included.
TEST(JsonToolsTest, AddedNodesStayPut) {
  TJsonNode node;
  node.Parse(R"({"a":1,"b":[true]})");
  const TJsonNode* a = node.ChildByName("a");
  TJsonNode* b = node.ChildByName("b");
  const TJsonNode* element = b->At(0);
  std::vector<const TJsonNode*> added;
  for (int i = 0; i < 1000; ++i) added.push_back(node.Add(nkNumber, "m" + std::to_string(i), std::to_string(i)));
  for (int i = 0; i < 100; ++i) b->Add(nkNull);
  EXPECT_EQ(node.ChildByName("a"), a);
  EXPECT_EQ(a->Value(), "1");
  EXPECT_EQ(b->At(0), element);
  EXPECT_EQ(element->Parent(), b);
  EXPECT_EQ(b->At(100)->Name(), "100");
  for (int i = 0; i < 1000; i += 111) {
    EXPECT_EQ(node.Child(2 + i), added[static_cast<size_t>(i)]);
    EXPECT_EQ(added[static_cast<size_t>(i)]->Parent(), &node);
    EXPECT_EQ(added[static_cast<size_t>(i)]->Name(), "m" + std::to_string(i));
  }
  EXPECT_EQ(node.Add(nkString, "m5", "\"x\""), added[5]);  // the same name: the same node
  EXPECT_EQ(node.Find("/m5")->AsString(), "x");
  EXPECT_EQ(node.Count(), 1002);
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
    const std::string text = test::ReadFile(entry.path().string());
    std::string error = ParseError(text);
    bool parses = error.empty();
    if (parses) {
      EXPECT_EQ(OwnedOutcome(text), Compact(text)) << name;
    } else {
      EXPECT_EQ(OwnedOutcome(text), error) << name;
    }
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
