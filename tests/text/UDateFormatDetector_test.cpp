#include "text/UDateFormatDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The rows are tried as one expression: the answer must be the first row that matches on its
// own, for dates of many rows and for texts built from the pieces dates are made of.
TEST(TDateFormatDetector, OneExpressionAgreesWithRowByRow) {
  const auto& table = DateDetectionTable();
  std::vector<std::unique_ptr<TRegex>> rows;
  for (const TDatePattern& row : table) rows.push_back(std::make_unique<TRegex>(row.Pattern));
  auto rowByRow = [&](std::string_view text) -> std::string {
    const std::string prepared = PrepareDateText(text);
    if (prepared.empty()) return "Cannot Detect";
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->IsMatch(prepared)) return table[i].Format;
    return "Cannot Detect";
  };
  std::vector<std::string> texts = {
      "2020-05-17 10:00:00.123", "20200517", "17/05/2020", "05/17/20 10:00:00 PM", "20200517103000", "10:00:00",
      "0.5", "12345", "12345.5", "123456", "2020-05-17T10:00:00.123Z", "17/May/2020:10:00:00 +0100",
      "2020-05-17 10:00:00 UTC", "2020.05.17", "17.05.2020.", "2020:05:17 10:00:00+01:00", "202005",
      "2020_05_17_10:00:00", "05.17.2020 10.00.00", "17-May-20 10.00.00.123456 AM", "2020/05/17 AM 10:00:00",
      "2020-05-17 10:00:00.1234567 +01:00", "10:00:00:123", "17 May 2020 10:00:00:123", "customer 17",
      "1.5e3", "-12", "2020-13-45", "99999.99", "2020-05-17\n", "2020-05-17 ", "٢٠٢٠-٠٥-١٧", "\xFF" "2020"};
  // Texts of digit runs, separators and words in a fixed pseudo-random mix.
  const char* const pieces[] = {"1", "05", "17", "20", "2020", "123", "0", "31", "12", "99999", "/", "-", ".",
                                ":", " ", "T", ", ", "_", "Z", "+", "MAY", "THU", "AM", "PM", "GMT", "UTC", "|"};
  uint32_t seed = 12345;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    const int count = 1 + static_cast<int>((seed >> 16) % 9);
    for (int k = 0; k < count; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % (sizeof(pieces) / sizeof(pieces[0]))];
    }
    texts.push_back(text);
  }
  // An example of every row's format, and the same with a character dropped or doubled.
  auto example = [](std::string_view format) {
    const std::pair<const char*, const char*> tokens[] = {
        {"yyyy", "2020"}, {"yy", "20"}, {"mon", "MAY"}, {"mm", "05"}, {"mi", "30"}, {"dd", "17"}, {"dy", "THU"},
        {"hh24", "10"}, {"hh", "10"}, {"ss", "45"}, {"f", "1"}, {"AM", "PM"}, {"TZR", "+01:00"}};
    std::string text;
    for (size_t i = 0; i < format.size();) {
      bool replaced = false;
      for (const auto& [token, value] : tokens) {
        if (format.substr(i, std::strlen(token)) == token) {
          text += value;
          i += std::strlen(token);
          replaced = true;
          break;
        }
      }
      if (!replaced) text += format[i++];
    }
    return text;
  };
  for (const TDatePattern& row : table) {
    const std::string text = example(row.Format);
    texts.push_back(text);
    for (size_t at : {size_t{0}, text.size() / 2, text.size() - 1}) {
      texts.push_back(std::string(text).erase(at, 1));
      texts.push_back(std::string(text).insert(at, 1, text[at]));
    }
  }
  TDateFormatDetector detector;
  std::set<std::string> formatsSeen;
  for (const std::string& text : texts) {
    const std::string expected = rowByRow(text);
    formatsSeen.insert(expected);
    EXPECT_EQ(detector.Detect(text), expected) << text;
  }
  EXPECT_GT(formatsSeen.size(), 70u);  // the texts reach many rows, not only "Cannot Detect"
}

}  // namespace
}  // namespace quarlen
