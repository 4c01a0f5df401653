#include "text/UDateFormatDetector.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(TDateFormatDetector, TableAndPatterns) {
  const auto& table = DateDetectionTable();
  ASSERT_EQ(table.size(), 90u);
  EXPECT_EQ(table[0].Format, "ISODate");
  EXPECT_EQ(table[89].Format, "Excel DateTime");
  // Rows whose patterns differ from the construction rule.
  EXPECT_EQ(table[11].Pattern, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)");
  EXPECT_EQ(table[56].Pattern,
            R"(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)");
  EXPECT_EQ(table[21].Pattern, R"(^(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)");
  EXPECT_EQ(table[7].Pattern, R"(^([1|2][0-9]|3[0-1]|0?[0-9])-([^\d\s\-\\]*)-(\d{4})$)");
  // Day, month, year as the format says.
  EXPECT_EQ(table[44].Format, "dd-mm-yy hh24:mi");
  EXPECT_EQ(table[44].Groups[0], TDateToken::Day);
  EXPECT_EQ(table[44].Groups[2], TDateToken::Year2);
}

TEST(TDateFormatDetector, PreparesTheText) {
  TDateFormatDetector detector;
  EXPECT_EQ(detector.Detect("  2020-05-17 \t"), "yyyy-mm-dd");
  EXPECT_EQ(detector.Detect(R"("2020-05-17")"), "yyyy-mm-dd");
  EXPECT_EQ(detector.Detect("'2020-05-17'"), "yyyy-mm-dd");
  EXPECT_EQ(detector.Detect(R"("2020-05-17)"), "yyyy-mm-dd");  // unclosed quote
  EXPECT_EQ(detector.Detect(""), "Cannot Detect");
  EXPECT_EQ(detector.Detect(R"("")"), "Cannot Detect");
  EXPECT_EQ(detector.Detect("   "), "Cannot Detect");
  EXPECT_EQ(PrepareDateText(R"( "a""b" )"), R"(A"B)");
}

}  // namespace
}  // namespace quarlen
