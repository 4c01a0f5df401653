/*
 * Checks the date-format matchers over a column of sample rows. The file matcher offers a detected
 * format, gives "" for empty, unknown or Excel-serial values, and lists its formats with "Auto
 * Detect" first. The base matcher built on a parser only detects.
 */
#include "text/UDateFormatMatcher.h"

#include <gtest/gtest.h>

#include "app/URtl.h"
#include "text/UDateFormatParser.h"

namespace quarlen {
namespace {

// Each row has two fields, "id" and the value, so the tests read column 1.
TSampleRows Column(std::initializer_list<const char*> values) {
  TSampleRows rows;
  for (const char* v : values) rows.push_back(TStringList{"id", v});
  return rows;
}

TEST(TFileDateFormatMatcher, MatchesOverTheTableStructure) {
  TTableStruct table;
  TFileDateFormatMatcher matcher(&table);
  EXPECT_EQ(matcher.MatchDateFormat("d", 1, Column({"2020-05-17", "2020-05-18"})), "yyyy-mm-dd");
  EXPECT_EQ(matcher.MatchDateFormat("d", 1, Column({"", ""})), "");
  EXPECT_EQ(matcher.MatchDateFormat("d", 1, Column({"45000"})), "");  // Excel serials are never offered
  EXPECT_EQ(matcher.MatchDateFormat("d", 1, Column({"hello"})), "");
  TStringList formats = matcher.GetDateFormats();
  EXPECT_EQ(formats[0], "Auto Detect");
  EXPECT_GE(formats.IndexOf("yyyy-mm-dd hh24:mi:ss"), 1);
}

TEST(TDateFormatMatcher, BaseTakesNoPart) {
  auto parser = TDateFormatParser::Create();
  TDateFormatMatcher matcher(parser.get());
  // The base matcher's MatchDateFormat answers "" even for a date its DetectDateFormat recognises.
  EXPECT_EQ(matcher.MatchDateFormat("d", 1, Column({"2020-05-17"})), "");
  EXPECT_EQ(matcher.DetectDateFormat(1, Column({"2020-05-17"})), "yyyy-mm-dd");
  TDateFormatMatcher empty;
  EXPECT_TRUE(empty.GetDateFormats().Empty());

  // ClearDestItemInfo must reset all four fields, the flag included.
  TDestItemInfo info{"name", "yyyy", "null", true};
  ClearDestItemInfo(info);
  EXPECT_TRUE(info.Name.empty() && info.DateFormat.empty() && info.NullIf.empty() && !info.IsNumeric);
}

}  // namespace
}  // namespace quarlen
