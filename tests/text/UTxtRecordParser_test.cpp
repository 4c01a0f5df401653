// Record splitting and record grouping of delimited text, independent of files.
#include "text/UTxtRecordParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/ULineTextParser.h"
#include "text/UTxtDelimiter.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

Values Split(TTxtRecordParser& parser) {
  Values values;
  for (int i = 0; i < parser.FieldCount(); ++i) values.emplace_back(parser.Field(i));
  return values;
}

Values Split(std::string_view text, std::string_view delimiter, std::string_view quote) {
  TTxtRecordParser parser;
  parser.SetDelimiter(delimiter);
  parser.SetQuote(quote);
  parser.Begin(text);
  return Split(parser);
}

struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  std::string quote;
  Values expected;
};

TEST(TxtRecordParser, SplitsByTheRules) {
  using namespace std::string_literals;
  const std::vector<SplitCase> cases = {
      {"empty value between delimiters", "a,,b", ",", "\"", {"a", "", "b"}},
      {"leading delimiter", ",a", ",", "\"", {"", "a"}},
      {"trailing delimiter ends an empty last value", "a,b,", ",", "\"", {"a", "b", ""}},
      {"two trailing delimiters", "a,,", ",", "\"", {"a", "", ""}},
      {"only a delimiter", ",", ",", "\"", {"", ""}},
      {"blanks after a trailing delimiter", "a,  ", ",", "\"", {"a", ""}},
      {"trailing delimiter after a quoted value", "\"a\",", ",", "\"", {"a", ""}},
      {"trailing tab", "a\tb\t", "\t", "\"", {"a", "b", ""}},
      {"trailing two-byte delimiter", "a\xc2\xa7", "\xc2\xa7", "\"", {"a", ""}},
      {"trailing blanks with the blank as delimiter", "a b   ", " ", "\"", {"a", "b"}},
      {"run of blanks separates once", "a   b", " ", "\"", {"a", "b"}},
      {"two tabs enclose an empty value", "a\t\tb", "\t", "\"", {"a", "", "b"}},
      {"text after closing quote", "\"a\"b,c", ",", "\"", {"a", "b", "c"}},
      {"delimiter inside quotes", "1,\"x, y\"", ",", "\"", {"1", "x, y"}},
      {"doubled quotes", "2,\"say \"\"hi\"\"\"", ",", "\"", {"2", "say \"hi\""}},
      {"blanks before go, blanks after stay", "  a , b ", ",", "\"", {"a ", "b "}},
      {"blanks after closing quote", "a,\"b\"  ,c", ",", "\"", {"a", "b", "c"}},
      {"unterminated quote runs to the end", "\"open,x", ",", "\"", {"open,x"}},
      {"quote inside a value is literal", "a\"b,c", ",", "\"", {"a\"b", "c"}},
      {"no quote character", "\"a\",b", ",", "", {"\"a\"", "b"}},
      {"empty quoted values", "\"\",\"\"", ",", "\"", {"", ""}},
      {"empty text", "", ",", "\"", {}},
      {"only blanks", "   ", ",", "\"", {}},
      {"single quote as quote", "'it''s',\"x\"", ",", "'", {"it's", "\"x\""}},
      {"control character ends a value", "a\x01" "b", ",", "\"", {"a", "b"}},
      {"NUL ends a value and is skipped", "a\0b\0,c"s, ",", "\"", {"a", "b", "c"}},
      {"NUL before a quote", "\0\"x\"\0,\0y"s, ",", "\"", {"x", "y"}},
      {"UTF-16 text read as bytes", "i\0d\0,\0n\0"s, ",", "\"", {"i", "d", "n"}},
      {"binary bytes stay", "\x80\xff,\xfe", ",", "\"", {"\x80\xff", "\xfe"}},
      {"two-byte delimiter", "a\xc2\xa7" "b\xc2\xa7\xc2\xa7" "c", "\xc2\xa7", "\"", {"a", "b", "", "c"}},
      {"broken bar delimiter, quote guards it", "\"a\xc2\xa6" "b\"\xc2\xa6" "c", "\xc2\xa6", "\"",
       {"a\xc2\xa6" "b", "c"}},
      {"two-byte quote", "\xc2\xab" "a,b\xc2\xab,c", ",", "\xc2\xab", {"a,b", "c"}},
      {"lead byte of the delimiter alone is text", "a\xc2\xa8" "b\xc2\xa7" "c", "\xc2\xa7", "",
       {"a\xc2\xa8" "b", "c"}},
      {"decimal commas with semicolons", "1,5;2,3", ";", "\"", {"1,5", "2,3"}},
      {"CR LF inside an unquoted value stays", "a,b\r\nc", ",", "\"", {"a", "b\r\nc"}},
      {"no delimiter at all", "a,b c", "", "\"", {"a,b c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiter, c.quote), c.expected) << c.name;
  }
}

TEST(TxtRecordParser, BracketQuotesTakeTheTimeStampAsOneValue) {
  TTxtRecordParser parser;
  parser.SetDelimiter(" ");
  parser.SetQuote("\"");
  parser.SetBracketQuotes(true);
  parser.Begin("1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 [x]");
  EXPECT_EQ(Split(parser), (Values{"1.2.3.4", "-", "-", "10/Oct/2000:13:55:36 -0700",
                                   "GET / HTTP/1.0", "200", "[x]"}));
  // Without a quote character there is nothing to stand for: the brackets stay text.
  parser.SetQuote("");
  parser.Begin("[10/Oct/2000:13:55:36 -0700] x");
  EXPECT_EQ(Split(parser), (Values{"[10/Oct/2000:13:55:36", "-0700]", "x"}));
}

// A record given line by line must split exactly like its joined text.
TEST(TxtRecordParser, LineByLineEqualsJoinedText) {
  std::mt19937 random(12345);
  const std::string alphabet[] = {"a", "b", ",", "\"", " ", "\t", std::string(1, '\0'), "\x01",
                                  "\xc2\xa7", "[", "]", "\r\n", "\r\n", "\"\""};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    for (const char* delimiter : {",", "\xc2\xa7", " "}) {
      for (bool brackets : {false, true}) {
        TTxtRecordParser whole, parts;
        for (auto* p : {&whole, &parts}) {
          p->SetDelimiter(delimiter);
          p->SetQuote("\"");
          p->SetBracketQuotes(brackets);
        }
        std::vector<std::string> lines;
        size_t from = 0;
        for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
          lines.push_back(text.substr(from, at - from));
        }
        lines.push_back(text.substr(from));
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
        whole.Begin(joined);
        parts.Begin(lines[0]);
        for (size_t i = 1; i < lines.size(); ++i) parts.Append(lines[i]);
        ASSERT_EQ(Split(parts), Split(whole)) << "text: " << testing::PrintToString(text);
        ASSERT_EQ(parts.InQuotedValue(), whole.InQuotedValue());
      }
    }
  }
}

class LinesInMemory : public TTxtLineSource {
 public:
  explicit LinesInMemory(std::vector<std::string> lines) : FLines(std::move(lines)) {}
  bool HasNextLine() override { return FNext < FLines.size(); }
  std::string_view ReadLine() override {
    FCurrent = FLines[FNext++];  // a copy that the next read overwrites, like a real source
    return FCurrent;
  }

 private:
  std::vector<std::string> FLines;
  size_t FNext = 0;
  std::string FCurrent;
};

struct GroupCase {
  const char* name;
  bool multiLine;
  int columnCount;
  std::vector<std::string> lines;
  std::vector<Values> records;
  bool lastComplete = true;
  int64_t unterminatedLine = -1;  // of the last record
};

TEST(TxtRecordReader, GroupsLinesIntoRecords) {
  const std::vector<GroupCase> cases = {
      {"quoted line break, single-line mode", false, 2, {"1,\"a", "b\""},
       {{"1", "a"}, {"b\"", ""}}},
      {"quoted line break, multi-line mode", true, 2, {"1,\"a", "b\",c", "2,d"},
       {{"1", "a\r\nb", "c"}, {"2", "d"}}},
      {"short records padded", false, 3, {"a", "", "a,b,c,d"},
       {{"a", "", ""}, {"", "", ""}, {"a", "b", "c", "d"}}},
      {"short record joins the next line", true, 3, {"a,b", "c,d", "e,f,g"},
       {{"a", "b\r\nc", "d"}, {"e", "f", "g"}}},
      {"short last record padded", true, 3, {"a,b,c", "d"}, {{"a", "b", "c"}, {"d", "", ""}}},
      {"doubled quotes close nothing", true, 2, {"\"x\"\"y\",1", "2,3"},
       {{"x\"y", "1"}, {"2", "3"}}},
      // An export's empty last column: each row ends in a delimiter and stays a row.
      {"empty last value keeps rows apart", true, 3, {"1,a,", "2,b,", "3,,"},
       {{"1", "a", ""}, {"2", "b", ""}, {"3", "", ""}}},
      {"quote inside an unquoted value opens nothing", true, 2, {"1,27\" monitor", "2,x\"", "3,y"},
       {{"1", "27\" monitor"}, {"2", "x\""}, {"3", "y"}}},
      {"empty lines at the end are no records", false, 2, {"a,b", "", ""}, {{"a", "b"}}},
      {"empty lines at the end join no record", true, 3, {"a,b,c", "d", "", ""},
       {{"a", "b", "c"}, {"d", "", ""}}},
      {"empty line before more text, single-line mode", false, 2, {"a,b", "", "c,d"},
       {{"a", "b"}, {"", ""}, {"c", "d"}}},
      {"empty line before more text, multi-line mode", true, 2, {"a,b", "", "c,d"},
       {{"a", "b"}, {"c", "d"}}},
      {"empty lines inside a quoted value", true, 2, {"1,\"a", "", "b\"", ""},
       {{"1", "a\r\n\r\nb"}}},
      {"only empty lines", true, 2, {"", ""}, {}},
      {"quote left open at the end", true, 2, {"a,b", "\"c,d", "e"},
       {{"a", "b"}, {"c,d\r\ne"}}, false, 1},
      // The short record goes on: the empty value after its last delimiter takes the quoted
      // value that opens on the next line, as in the joined text.
      {"quote opened on a later line of the record", true, 4, {"h,i,j,k", "1,2,", "\"x", "y", ""},
       {{"h", "i", "j", "k"}, {"1", "2", "x\r\ny"}}, false, 2},
  };
  for (const auto& c : cases) {
    LinesInMemory source(c.lines);
    TTxtRecordReader reader;
    reader.Parser().SetDelimiter(",");
    reader.Parser().SetQuote("\"");
    reader.SetMultiLine(c.multiLine);
    reader.SetColumnCount(c.columnCount);
    std::vector<Values> records;
    bool complete = true;
    while (reader.HasNextRecord(source)) {
      complete = reader.Next(source);
      records.push_back(Split(reader.Parser()));
    }
    EXPECT_EQ(records, c.records) << c.name;
    EXPECT_EQ(complete, c.lastComplete) << c.name;
    EXPECT_EQ(reader.UnterminatedLine(), c.unterminatedLine) << c.name;
    EXPECT_EQ(reader.RecordsRead, static_cast<int>(records.size()) - (c.lastComplete ? 0 : 1))
        << c.name;
    EXPECT_FALSE(reader.HasNextRecord(source)) << c.name;
    EXPECT_FALSE(reader.Next(source)) << c.name;
    EXPECT_EQ(reader.Parser().FieldCount(), 0) << c.name;
    EXPECT_EQ(reader.UnterminatedLine(), -1) << c.name;
  }
}

TEST(TxtRecordReader, BracketTestSeesOnlyTheFirstLineAfterARestart) {
  LinesInMemory source({"[a b] c", "[d e] f"});
  TTxtRecordReader reader;
  reader.Restart();
  reader.Parser().SetDelimiter(" ");
  reader.Parser().SetQuote("\"");
  int asked = 0;
  reader.BracketTest = [&](std::string_view line) {
    ++asked;
    return line == "[a b] c";
  };
  ASSERT_TRUE(reader.Next(source));
  EXPECT_EQ(Split(reader.Parser()), (Values{"a b", "c"}));
  ASSERT_TRUE(reader.Next(source));
  EXPECT_EQ(Split(reader.Parser()), (Values{"d e", "f"}));
  EXPECT_EQ(asked, 1);
}

TEST(LineTextParser, FillsItsList) {
  TLineTextParser parser;
  parser.SetDelimiter(";");
  parser.SetQuote("'");
  parser.SetLine("'a;b';c");
  parser.Parse();
  EXPECT_EQ(parser.Fields().Items(), (Values{"a;b", "c"}));
  parser.SetLine("");
  parser.Parse();
  EXPECT_TRUE(parser.Fields().Empty());
}

TEST(TxtDelimiter, NamesAndCharacters) {
  EXPECT_EQ(DelimiterNameToChar("TAB"), "\t");
  EXPECT_EQ(DelimiterNameToChar("WHITESPACE"), " ");
  EXPECT_EQ(DelimiterNameToChar("tab"), "t");
  EXPECT_EQ(DelimiterNameToChar(";x"), ";");
  EXPECT_EQ(DelimiterNameToChar("\xc2\xa7rest"), "\xc2\xa7");
  EXPECT_EQ(DelimiterNameToChar(""), "");
  EXPECT_EQ(DelimiterNameToChar("\xff" "a"), "\xff");  // no valid sequence: the byte alone
  EXPECT_EQ(DelimiterCharToName("\t"), "TAB");
  EXPECT_EQ(DelimiterCharToName(" "), "WHITESPACE");
  EXPECT_EQ(DelimiterCharToName("\xc2\xa6"), "\xc2\xa6");
  EXPECT_EQ(QuoteTextToChar(""), "");
  EXPECT_EQ(QuoteTextToChar("'x"), "'");
}

}  // namespace
}  // namespace quarlen
