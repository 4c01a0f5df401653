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

// Copies each field into a std::string in index order so the lists can be compared with EXPECT_EQ
// and printed; with FieldCount zero the list is empty, which is what the empty-text and
// only-blanks cases expect.
Values Split(TTxtRecordParser& parser) {
  Values values;
  for (int i = 0; i < parser.FieldCount(); ++i) values.emplace_back(parser.Field(i));
  return values;
}

// Uses a fresh parser for each call, so no text or setting from an earlier case carries over; an
// empty quote turns quoting off and an empty delimiter leaves the whole text as one value, as the
// cases expect.
Values Split(std::string_view text, std::string_view delimiter, std::string_view quote) {
  TTxtRecordParser parser;
  parser.SetDelimiter(delimiter);
  parser.SetQuote(quote);
  parser.Begin(text);
  return Split(parser);
}

// One row of the rule table: the name is printed when the row fails, and expected lists every
// value the text should split into, empty ones included.
struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  std::string quote;
  Values expected;
};

// Each row fixes one splitting rule. Worked through, "  a , b " with a comma gives "a " and "b ":
// blanks before a value are dropped, blanks after it kept. A trailing delimiter adds an empty last
// value ("a,b," gives three), except with the blank as delimiter, where trailing blanks and runs
// of blanks add nothing. A quote opens a quoted value only at the start of a value, so a quote
// after a letter or NUL is plain text.
TEST(TxtRecordParser, SplitsByTheRules) {
  using namespace std::string_literals;
  // Multi-byte delimiters and quotes match only as whole byte sequences: a lead byte followed by
  // another byte stays in the value. An unterminated quote takes everything to the end, delimiters
  // included. Text right after a closing quote, a letter or a control byte, is expected as a value
  // of its own, so "a"b,c gives a, b and c, while blanks there are dropped.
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
      // Control characters and NUL are data wherever they stand: only the delimiter ends a value.
      {"control character inside a value", "id,na\x01me,note", ",", "\"", {"id", "na\x01me", "note"}},
      {"vertical tab and form feed inside values", "a\vb,c\fd", ",", "\"", {"a\vb", "c\fd"}},
      {"control characters at the edges of values", "\x1f" "a\x02,\x7f", ",", "\"", {"\x1f" "a\x02", "\x7f"}},
      {"NUL inside and after a value", "a\0b\0,c"s, ",", "\"", {"a\0b\0"s, "c"}},
      {"NUL before a quote opens no quoted value", "\0\"x\"\0,\0y"s, ",", "\"", {"\0\"x\"\0"s, "\0y"s}},
      {"control character after a closing quote is text of its own", "\"x\"\x01,y", ",", "\"",
       {"x", "\x01", "y"}},
      {"UTF-16 text read as bytes", "i\0d\0,\0n\0"s, ",", "\"", {"i\0d\0"s, "\0n\0"s}},
      {"control character as the delimiter", "a\x01" "b\x01" "\x02", "\x01", "\"", {"a", "b", "\x02"}},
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
  // EXPECT_EQ lets every row run, each failure labelled with its name.
  for (const auto& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiter, c.quote), c.expected) << c.name;
  }
}

// With bracket quotes and a quote character set, a value opening with [ runs to the closing ]
// across blank delimiters and loses its brackets, as the double-quoted request loses its quotes;
// the [x] at the end of the line is expected to keep its brackets.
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
  // The same parser is started again; the expected split shows that the quote change made before
  // this Begin takes effect.
  parser.Begin("[10/Oct/2000:13:55:36 -0700] x");
  EXPECT_EQ(Split(parser), (Values{"[10/Oct/2000:13:55:36", "-0700]", "x"}));
}

// Splits text at CR LF, LF and a lone CR as the block reader does: the lines with the line end
// that follows each (empty for a last line without one).
std::vector<std::pair<std::string, std::string>> SplitLines(const std::string& text) {
  // Each pair holds a line and the end that closed it; traced on "a\r\nb\rc" the result is (a, CR
  // LF), (b, CR), (c, empty).
  std::vector<std::pair<std::string, std::string>> lines;
  size_t from = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    // A CR is a two-byte end only when an LF follows it inside the text; a CR as the last byte, or
    // before anything else, ends a line on its own.
    const size_t endSize = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    lines.emplace_back(text.substr(from, at - from), text.substr(at, endSize));
    // Steps over the LF of a CR LF pair so it does not end an empty line of its own; the next line
    // starts right after the end.
    at += endSize - 1;
    from = at + 1;
  }
  // A last line is added only when text follows the last line end, so "a\n" yields one pair and
  // empty text yields none.
  if (from < text.size()) lines.emplace_back(text.substr(from), "");
  return lines;
}

// A record given line by line, each joined by its own line end, must split exactly like its
// joined text.
TEST(TxtRecordParser, LineByLineEqualsJoinedText) {
  // A fixed seed builds the same 3000 texts on every run, so a failure printed with its text can
  // be repeated.
  std::mt19937 random(12345);
  // Pieces cover the three line ends, quotes alone and doubled, brackets, NUL, a control byte, a
  // two-byte sequence also used as a delimiter, and a piece longer than sixteen bytes.
  const std::string alphabet[] = {"a", "b", ",", "\"", " ", "\t", std::string(1, '\0'), "\x01",
                                  "\xc2\xa7", "[", "]", "\r\n", "\n", "\r", "\"\"", "values beyond sixteen bytes"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Zero to 23 pieces; zero gives empty text, which SplitLines turns into no lines, so the round
    // is skipped below.
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    const auto lines = SplitLines(text);
    if (lines.empty()) continue;
    std::string joined;
    // The last line's end is left out because the line-by-line parser is never given it: for
    // "a\nb\n" the lines are (a, LF) and (b, LF), joined is "a\nb", and parts receives a, then LF
    // with b.
    for (size_t i = 0; i < lines.size(); ++i) joined += lines[i].first + (i + 1 < lines.size() ? lines[i].second : "");
    for (const char* delimiter : {",", "\xc2\xa7", " "}) {
      for (bool brackets : {false, true}) {
        // whole gets the joined text in one Begin; parts gets the first line through Begin and
        // each later line through Append together with the end of the line before it, so a record
        // is grown line by line.
        TTxtRecordParser whole, parts;
        for (auto* p : {&whole, &parts}) {
          p->SetDelimiter(delimiter);
          p->SetQuote("\"");
          p->SetBracketQuotes(brackets);
        }
        whole.Begin(joined);
        parts.Begin(lines[0].first);
        for (size_t i = 1; i < lines.size(); ++i) parts.Append(lines[i - 1].second, lines[i].first);
        // ASSERT stops at the first mismatch and prints the generated text, the one the lines were
        // split from.
        ASSERT_EQ(Split(parts), Split(whole)) << "text: " << testing::PrintToString(text);
        // Both must also agree on whether the text ends inside a quoted value still open.
        ASSERT_EQ(parts.InQuotedValue(), whole.InQuotedValue());
      }
    }
  }
}

// Serves lines from memory through the line-source interface: whether a line is left, the next
// line, the end of the line just read, and optionally the unread text ahead.
class LinesInMemory : public TTxtLineSource {
 public:
  explicit LinesInMemory(std::vector<std::string> lines) {
    // Each listed line gets CR LF as its end; FText stays empty, so Ahead shows nothing and the
    // reader has to read ahead itself.
    for (auto& line : lines) FLines.emplace_back(std::move(line), "\r\n");
  }
  // The lines of the text with their own line ends; with `showAhead` the source shows the rest
  // of the text as the block reader shows the rest of its block, else the reader reads ahead.
  LinesInMemory(const std::string& text, bool showAhead) : FLines(SplitLines(text)) {
    // Only with showAhead is the whole text kept; Ahead takes an empty FText as the sign that
    // nothing is shown.
    if (showAhead) FText = text;
  }
  bool HasNextLine() override { return FNext < FLines.size(); }
  // Must only be called while HasNextLine is true.
  std::string_view ReadLine() override {
    FCurrent = FLines[FNext].first;  // a copy that the next read overwrites, like a real source
    FCurrentEnd = FLines[FNext].second;
    // FOffset counts each line read together with its end, so Ahead starts at the first unread
    // byte: for "a,b\nc" it is 4 after the first read and Ahead is "c".
    FOffset += FLines[FNext].first.size() + FLines[FNext].second.size();
    ++FNext;
    return FCurrent;
  }
  // The end of the line last read: CR LF, LF or CR, or empty for a last line without one.
  std::string_view LineEnd() const override { return FCurrentEnd; }
  std::string_view Ahead() const override {
    // An empty view when nothing is shown ahead; otherwise the unread rest, empty once every line
    // has been read.
    return FText.empty() ? std::string_view() : std::string_view(FText).substr(FOffset);
  }

 private:
  std::vector<std::pair<std::string, std::string>> FLines;
  // Index of the line the next ReadLine returns.
  size_t FNext = 0;
  // FCurrent and FCurrentEnd are reassigned on each read, so a view returned by an earlier read
  // must not be used after the next one.
  std::string FCurrent, FCurrentEnd, FText;
  size_t FOffset = 0;
};

// line and open hold RecordLine and UnterminatedLine, zero-based line numbers; open defaults to
// -1, so a case that omits it expects no quote left open.
struct GroupedRecord {
  Values values;
  int64_t line;       // RecordLine
  int64_t open = -1;  // UnterminatedLine
};

// Compares every member so EXPECT_EQ can compare whole lists of records.
bool operator==(const GroupedRecord& a, const GroupedRecord& b) {
  return a.values == b.values && a.line == b.line && a.open == b.open;
}

// Lets gtest print a failing record as its values, line and open line.
void PrintTo(const GroupedRecord& r, std::ostream* os) {
  *os << testing::PrintToString(r.values) << " line " << r.line << " open " << r.open;
}

// One grouping case: multiLine and columnCount configure the reader, records lists what each Next
// should yield, and lastComplete is the expected return of the final Next.
struct GroupCase {
  const char* name;
  bool multiLine;
  int columnCount;
  std::string text;
  std::vector<GroupedRecord> records;
  bool lastComplete = true;
};

// Line breaks joined into a record stay as the file has them.
TEST(TxtRecordReader, GroupsLinesIntoRecords) {
  const std::vector<GroupCase> cases = {
      {"quoted line break, single-line mode: the open value is an error of its line", false, 2, "1,\"a\nb\"",
       {{{"1", "a"}, 0, 0}, {{"b\"", ""}, 1}}},
      {"doubled quote at the end leaves the value open, single-line mode", false, 2, "1,\"a\"\"\n2,b",
       {{{"1", "a\""}, 0, 0}, {{"2", "b"}, 1}}},
      {"quoted line break, multi-line mode", true, 2, "1,\"a\nb\",c\r\n2,d",
       {{{"1", "a\nb", "c"}, 0}, {{"2", "d"}, 2}}},
      {"lone CR and CR LF inside quotes", true, 2, "1,\"a\rb\r\nc\"\n2,d",
       {{{"1", "a\rb\r\nc"}, 0}, {{"2", "d"}, 3}}},
      {"short records padded", false, 3, "a\n\na,b,c,d", {{{"a", "", ""}, 0}, {{"", "", ""}, 1}, {{"a", "b", "c", "d"}, 2}}},
      {"short record joins the next line", true, 3, "a,b\rc,d\re,f,g", {{{"a", "b\rc", "d"}, 0}, {{"e", "f", "g"}, 2}}},
      {"short last record padded", true, 3, "a,b,c\nd", {{{"a", "b", "c"}, 0}, {{"d", "", ""}, 1}}},
      {"doubled quotes close nothing", true, 2, "\"x\"\"y\",1\n2,3", {{{"x\"y", "1"}, 0}, {{"2", "3"}, 1}}},
      // An export's empty last column: each row ends in a delimiter and stays a row.
      {"empty last value keeps rows apart", true, 3, "1,a,\r\n2,b,\r\n3,,\r\n",
       {{{"1", "a", ""}, 0}, {{"2", "b", ""}, 1}, {{"3", "", ""}, 2}}},
      {"quote inside an unquoted value opens nothing", true, 2, "1,27\" monitor\n2,x\"\n3,y",
       {{{"1", "27\" monitor"}, 0}, {{"2", "x\""}, 1}, {{"3", "y"}, 2}}},
      {"quote inside an unquoted value opens nothing, single-line mode", false, 2, "1,27\" monitor\n2,x",
       {{{"1", "27\" monitor"}, 0}, {{"2", "x"}, 1}}},
      {"empty lines at the end are no records", false, 2, "a,b\n\n\n", {{{"a", "b"}, 0}}},
      {"empty lines at the end join no record", true, 3, "a,b,c\nd\n\n", {{{"a", "b", "c"}, 0}, {{"d", "", ""}, 1}}},
      {"empty line before more text, single-line mode", false, 2, "a,b\n\nc,d",
       {{{"a", "b"}, 0}, {{"", ""}, 1}, {{"c", "d"}, 2}}},
      // The record begins where its text does.
      {"empty line before more text, multi-line mode", true, 2, "a,b\n\nc,d", {{{"a", "b"}, 0}, {{"c", "d"}, 2}}},
      {"empty lines with their own line ends inside a quoted value", true, 2, "1,\"a\n\r\n\rb\"\n\n",
       {{{"1", "a\n\r\n\rb"}, 0}}},
      {"only empty lines", true, 2, "\n\n", {}},
      {"quote left open at the end", true, 2, "a,b\n\"c,d\r\ne", {{{"a", "b"}, 0}, {{"c,d\r\ne"}, 1, 1}}, false},
      // The short record goes on: the empty value after its last delimiter takes the quoted
      // value that opens on the next line, as in the joined text.
      {"quote opened on a later line of the record", true, 4, "h,i,j,k\n1,2,\n\"x\ny\n",
       {{{"h", "i", "j", "k"}, 0}, {{"1", "2", "x\ny"}, 1, 2}}, false},
  };
  // Each case runs once with the reader reading ahead itself and once with the source showing the
  // rest; both must give the same records.
  for (const auto& c : cases) {
    for (bool showAhead : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (showAhead ? ", lines shown ahead" : ", lines read ahead"));
      LinesInMemory source(c.text, showAhead);
      TTxtRecordReader reader;
      // Delimiter and quote go on the reader's own parser, which holds the fields of the current
      // record.
      reader.Parser().SetDelimiter(",");
      reader.Parser().SetQuote("\"");
      reader.SetMultiLine(c.multiLine);
      reader.SetColumnCount(c.columnCount);
      std::vector<GroupedRecord> records;
      bool complete = true;
      // Next returns whether the record was complete; only the value from the last record is
      // checked against lastComplete.
      while (reader.HasNextRecord(source)) {
        complete = reader.Next(source);
        // RecordLine and UnterminatedLine are taken right after Next, for the record just read.
        records.push_back({Split(reader.Parser()), reader.RecordLine(), reader.UnterminatedLine()});
      }
      EXPECT_EQ(records, c.records);
      EXPECT_EQ(complete, c.lastComplete);
      // RecordsRead counts complete records only, so an unterminated last record is yielded but
      // not counted.
      EXPECT_EQ(reader.RecordsRead, static_cast<int>(records.size()) - (c.lastComplete ? 0 : 1));
      // Past the end, HasNextRecord and Next are false, the parser holds no fields and
      // UnterminatedLine is back at -1, whether or not the last record was open.
      EXPECT_FALSE(reader.HasNextRecord(source));
      EXPECT_FALSE(reader.Next(source));
      EXPECT_EQ(reader.Parser().FieldCount(), 0);
      EXPECT_EQ(reader.UnterminatedLine(), -1);
    }
  }
}

// The bracket test is asked once after Restart, on the first line; its answer holds for the later
// lines, so the second line splits with bracket quotes though the callback would reject it.
TEST(TxtRecordReader, BracketTestSeesOnlyTheFirstLineAfterARestart) {
  LinesInMemory source(std::vector<std::string>{"[a b] c", "[d e] f"});
  TTxtRecordReader reader;
  reader.Restart();
  reader.Parser().SetDelimiter(" ");
  reader.Parser().SetQuote("\"");
  int asked = 0;
  // Counts each call and accepts only the first line, so a second call would show in asked and in
  // the split.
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

// With ; as delimiter and ' as quote, 'a;b';c splits into a;b and c; parsing an empty line
// afterwards leaves the list empty, so fields of the line before are not kept.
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

// Only the exact upper-case names TAB and WHITESPACE map to tab and blank; other text yields its
// first character, as a whole multi-byte sequence when the bytes form a valid one and as one byte
// otherwise, and empty text yields empty. CharToName maps the two characters back and returns
// others unchanged; QuoteTextToChar keeps just the first character.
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
