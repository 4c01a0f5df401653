#include "text/UDateFormatDetector.h"

#include <gtest/gtest.h>

#include "text/URegex.h"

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

// Texts without a digit, or opening with a letter, are answered without trying most rows: the
// answer is still the one the whole table gives, row by row.
TEST(TDateFormatDetector, ShortcutAgreesWithEveryRow) {
  TDateFormatDetector detector;
  const auto& table = DateDetectionTable();
  for (const char* text : {"ISODATE", "isodate x", "MAY", "Thu, May", "Thu May Jun", "AM", "GMT", "UTC", "-", ":",
                           "T", "Town, A", "2020-05-17", "17 May 2020", "May 17, 2020", "12345", "0.5", "x1",
                           "customer 12345", "|0/05/2020", "|1-12-20", "May 17 2020 10:00AM", "Jun 5 2020 1:02:03:456PM",
                           "Thu, 17 May 2020 10:00:00 +0100", "Thu May 17 2020 10:00:00 GMT+0100",
                           "Thu May 17 10:00:00 +01 2020", "-5", "+05:00", "T10:00", "\" 2020-05-17\"", "\"May 5, 2020\""}) {
    std::string expected = "Cannot Detect";
    const std::string prepared = PrepareDateText(text);
    for (const TDatePattern& row : table) {
      if (TRegex(row.Pattern).IsMatch(prepared)) {
        expected = row.Format;
        break;
      }
    }
    EXPECT_EQ(detector.Detect(text), expected) << text;
  }
}

}  // namespace
}  // namespace quarlen
