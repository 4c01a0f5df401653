/*
 * Exercises the string helpers: splitting and dequoting, search and slicing, regular-expression
 * wrappers, elapsed-time texts and estimates, date macros and set-type names. Calls that fill a
 * TStringList reuse one list that starts with "old", so each expected result also shows that the
 * call replaces the list's contents instead of appending to them.
 */
#include "text/UStrUtils.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"

#include <string>
#include <vector>

namespace quarlen {
namespace {

// Returns the list's strings as a vector, so EXPECT_EQ can compare them with a braced expected
// vector.
std::vector<std::string> Items(const TStringList& list) { return list.Items(); }

TEST(SplitString, TrimsTheTextButNotTheParts) {
  struct Case { const char* text; const char* delimiter; std::vector<std::string> parts; };
  const Case cases[] = {
      {"  a;b  ", ";", {"a", "b"}},
      {"a;;b", ";", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b", ""}},
      {"", ",", {""}},
      {"a , b", ",", {"a ", " b"}},
      {"a<>b<>c", "<>", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
  };
  TStringList list{"old"};
  for (const auto& c : cases) {
    // The cases show that outer blanks are trimmed ("  a;b  ") while blanks next to a delimiter
    // stay. Empty text gives one empty part, an empty delimiter leaves the text whole, and a
    // two-character delimiter "<>" splits like a single one.
    SplitString(c.text, c.delimiter, list);
    EXPECT_EQ(Items(list), c.parts) << c.text;
  }
}

TEST(DequoteString, Cases) {
  struct Case { const char* value; char quote; const char* result; };
  const Case cases[] = {
      {R"("ab""c")", '"', R"(ab"c)"},
      {R"("abc)", '"', "abc"},
      {R"(abc")", '"', "abc"},
      {R"("")", '"', ""},
      {"''", '\'', ""},
      {"'it''s'", '\'', "it's"},
      {R"("ab"cd)", '"', "ab"},
      {"plain", '"', "plain"},
      {"", '"', ""},
      {R"("""")", '"', R"(")"},
      {R"("""""")", '"', ""},  // inner result is "" which collapses to empty
  };
  // Doubled quotes collapse to one, and a missing opening or closing quote is tolerated. Text
  // after the closing quote is dropped: "ab"cd gives ab. Four quotes give a single quote.
  for (const auto& c : cases) EXPECT_EQ(DequoteString(c.value, c.quote), c.result) << c.value;
}

TEST(StrRoutines, SearchAndSlice) {
  // Matches are counted without overlap: "aa" occurs twice in "aaaa" and once in "aaa", and an
  // empty needle counts 0.
  EXPECT_EQ(CountOccurrences("aa", "aaaa"), 2);
  EXPECT_EQ(CountOccurrences("aa", "aaa"), 1);
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
  // Positions are zero-based: the last '/' in "a/b/c" is at 4, and -1 means absent.
  EXPECT_EQ(LastCharPos('/', "a/b/c"), 4);
  EXPECT_EQ(LastCharPos('/', "abc"), -1);
  EXPECT_EQ(LastCharPos('/', ""), -1);
  EXPECT_TRUE(StrContains("abc", "bc"));
  EXPECT_FALSE(StrContains("abc", "cb"));
  EXPECT_EQ(StrAfterLastChar("a.b.c", '.'), "c");
  EXPECT_EQ(StrAfterLastChar("abc", '.'), "abc");
  // StrAfter and StrBefore split at the first "=" and give "" when it is missing, whereas
  // StrAfterLastChar returns the whole text.
  EXPECT_EQ(StrAfter("k=v=w", "="), "v=w");
  EXPECT_EQ(StrAfter("kv", "="), "");
  EXPECT_EQ(StrBefore("k=v=w", "="), "k");
  EXPECT_EQ(StrBefore("kv", "="), "");
  EXPECT_EQ(StrBetween("key=[v]", "[", "]"), "v");
  EXPECT_EQ(StrBetween("key=[v", "[", "]"), "");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
  // CR LF turns into two spaces, and a lone LF or CR into one space each.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc\rd"), "a  b c d");
  EXPECT_EQ(StrRight("abcdef", 2), "ef");
  EXPECT_EQ(StrRight("ab", 5), "ab");
  EXPECT_EQ(StrDropRight("abcdef", 2), "abcd");
  EXPECT_EQ(StrDropRight("ab", 5), "");
  EXPECT_EQ(RemoveTrailingChar("a,b,", ','), "a,b");
  EXPECT_EQ(RemoveTrailingChar("a,b", ','), "a,b");
  EXPECT_EQ(RemoveTrailingChar("", ','), "");
}

TEST(Regex, SharedRoutines) {
  TStringList list{"old"};
  // A match anywhere in the text is enough; the pattern need not cover the whole text.
  EXPECT_TRUE(RegexMatch("abc123", R"(\d+)"));
  EXPECT_FALSE(RegexMatch("", ".*"));  // an empty text never matches
  EXPECT_EQ(RegexFirstMatch("ab12cd345", R"(\d+)"), "12");
  EXPECT_EQ(RegexFirstMatch("abc", R"(\d+)"), "");
  RegexAllMatches("ab12cd345e6", R"(\d+)", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"12", "345", "6"}));
  // No match leaves the reused list empty, so the call clears it first.
  RegexAllMatches("abc", R"(\d+)", list);
  EXPECT_TRUE(list.Empty());
  // Only the capture groups are listed, not the whole match.
  RegexGroups("2020-05-17", R"((\d{4})-(\d\d)-(\d\d))", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"2020", "05", "17"}));
  RegexGroups("x", R"((\d))", list);
  EXPECT_TRUE(list.Empty());
  // A group that took no part keeps its place, so group numbers stay aligned.
  RegexGroups("12", R"((\d)(x)?(\d))", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"1", "", "2"}));
  // UTF-8 text counts characters in UTF mode; invalid UTF-8 does not fail the call.
  EXPECT_EQ(RegexFirstMatch("\xC3\xA9t\xC3\xA9", "^.."), "\xC3\xA9t");
  // Invalid bytes give false, whereas a malformed pattern throws.
  EXPECT_FALSE(RegexMatch("\xFF\xFE", "a"));
  EXPECT_THROW(RegexMatch("abc", "(unclosed"), Exception);
}

TEST(Regex, IsEmail) {
  EXPECT_TRUE(IsEmail("john.o'neil@mail.example.com"));
  EXPECT_TRUE(IsEmail("write to a-b@x.org now"));  // matches somewhere in the text
  // A domain without a dot is not accepted.
  EXPECT_FALSE(IsEmail("john@localhost"));
  EXPECT_FALSE(IsEmail("not an address"));
}

TEST(TimeTexts, FormatElapsedTime) {
  struct Case { double ms; bool withMs; const char* text; };
  const Case cases[] = {
      {3723004, false, "01:02:03"},
      {3723004, true, "01:02:03.004"},
      {119600, false, "00:01:59"},
      {0, true, "00:00:00.000"},
      {360000000, false, "100:00:00"},
      {59999.6, true, "00:01:00.000"},
      {59999.6, false, "00:00:59"},
  };
  // 3723004 ms is 1 h 2 min 3 s 4 ms, giving "01:02:03.004". Hours do not wrap at 100. 59999.6 ms
  // shows as a full minute with milliseconds but as 59 s without them.
  for (const auto& c : cases) EXPECT_EQ(FormatElapsedTime(c.ms, c.withMs), c.text) << c.ms;
}

TEST(TimeTexts, EstimateRemainingTime) {
  // 60 s spent on 25 of 100 gives 60/25*100 - 60 = 180. No progress, a zero total or a finished
  // job each give 0.
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(60, 25, 100), 180);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(60, 0, 100), 0);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(60, 25, 0), 0);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(60, 100, 100), 0);
}

TEST(TimeTexts, ExpandDateMacros) {
  TLocalTime t{2024, 3, 5, 7, 8, 9, 0};
  // Each macro becomes a zero-padded field of t, in lower or upper case and at every occurrence;
  // an unknown macro stays as written.
  EXPECT_EQ(ExpandDateMacros("out_#yyyy##mm##dd#.csv", t), "out_20240305.csv");
  EXPECT_EQ(ExpandDateMacros("#YYYY#-#Hh#.#mi#.#SS#", t), "2024-07.08.09");
  EXPECT_EQ(ExpandDateMacros("a#mi#b#mi#", t), "a08b08");
  EXPECT_EQ(ExpandDateMacros("no_macro.csv", t), "no_macro.csv");
  EXPECT_EQ(ExpandDateMacros("#other#", t), "#other#");
  EXPECT_EQ(ExpandDateMacros("plain"), "plain");
  // Without a time passed in, #yyyy# still expands to four characters.
  EXPECT_EQ(ExpandDateMacros("#yyyy#").size(), 4u);
}

TEST(SetTypes, Names) {
  EXPECT_TRUE(IsSetType("TxtSet"));
  EXPECT_FALSE(IsSetType("Txt"));
  EXPECT_EQ(RemoveSetSuffix("ExcelSet"), "Excel");
  EXPECT_EQ(RemoveSetSuffix("Txt"), "Txt");
  EXPECT_EQ(GetSetItemNoun("TxtSet"), "files");
  EXPECT_EQ(GetSetItemNoun("TableSet"), "tables");
  EXPECT_EQ(GetSetItemNoun("MongoCollectionSet"), "collections");
  EXPECT_TRUE(IsFileSetType("CsvSet"));
  EXPECT_FALSE(IsFileSetType("TableSet"));
}

}  // namespace
}  // namespace quarlen
