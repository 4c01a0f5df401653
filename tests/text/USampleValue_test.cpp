/*
 * Checks how sample text values are classified: one string as float text, and one column of sample
 * rows as numeric, integer, large integer or float, or as holding a value that is too long. Every
 * case table is walked in a loop, with the text or the first value as the failure label.
 */
#include "text/USampleValue.h"

#include <gtest/gtest.h>

#include "app/UExceptions.h"

using namespace quarlen;

namespace {

// One column of values as sample rows of one value each.
std::vector<TStringList> Column(std::initializer_list<std::string> values) {
  // Each value becomes a row of its own, so the column cases always read index 0; an empty list
  // gives no rows at all.
  std::vector<TStringList> rows;
  for (const std::string& v : values) rows.push_back(TStringList{v});
  return rows;
}

}  // namespace

TEST(SampleValue, FloatText) {
  struct Case {
    std::string text;
    bool isFloat;
  } cases[] = {
      {"12", true},    {"-1.5", true},  {"+3", true},     {".5", true},     {"1.", true},
      {"1e10", true},  {"2.5E-3", true}, {" 7 ", true},   {"", false},      {"1,5", false},
      {"abc", false},  {"1e", false},   {"inf", false},   {"NaN", false},   {"0x1A", false},
      {"1.2.3", false}, {"-", false},   {"1e999", false}, {std::string(255, '1'), true},
      {std::string(256, '1'), false},
  };
  // The limit sits at 255 characters: 255 digits pass and 256 fail. Blanks around " 7 " are
  // accepted, while "1e999" is rejected.
  for (const auto& c : cases) EXPECT_EQ(IsFloatText(c.text), c.isFloat) << c.text;
}

TEST(SampleValue, ColumnTests) {
  struct Case {
    std::vector<TStringList> rows;
    bool numeric, integer, largeInt, isFloat;
  } cases[] = {
      {Column({"12", "N/A", "", "-3"}), true, true, true, true},
      {Column({"12", "1.5"}), true, false, false, true},
      {Column({"n/a", "N/A"}), false, false, false, false},
      {Column({}), false, false, false, false},
      {Column({"007"}), true, false, false, true},
      {Column({"+5"}), true, false, false, true},
      {Column({" 5"}), true, false, false, true},
      {Column({"3000000000"}), true, false, true, true},
      {Column({"-9223372036854775808"}), true, false, true, true},
      {Column({"9223372036854775808"}), true, false, false, true},
      {Column({"1e5", "x"}), false, false, false, false},
  };
  // Empty values and "N/A" are passed over beside numbers, but a column holding only "n/a" forms
  // is not numeric. "007", "+5" and " 5" are numeric but not integer. Both 3000000000 and
  // -9223372036854775808 count as large integers, but 9223372036854775808, one above the 64-bit
  // maximum, does not.
  for (const auto& c : cases) {
    // With no rows, c.rows[0] does not exist, so a fixed label is used instead.
    std::string label = c.rows.empty() ? "(no rows)" : c.rows[0][0];
    EXPECT_EQ(IsNumericColumn(c.rows, 0), c.numeric) << label;
    EXPECT_EQ(IsIntegerColumn(c.rows, 0), c.integer) << label;
    EXPECT_EQ(IsLargeIntColumn(c.rows, 0), c.largeInt) << label;
    EXPECT_EQ(IsFloatColumn(c.rows, 0), c.isFloat) << label;
  }
}

TEST(SampleValue, ColumnBeyondTheFirstRowAndLongValues) {
  std::vector<TStringList> rows = {TStringList{"1", "a"}, TStringList{"2", std::string(256, 'x')}};
  // Index 2 lies beyond both two-value rows: every check gives false here rather than throwing,
  // unlike the ragged case below.
  EXPECT_FALSE(IsNumericColumn(rows, 2));
  EXPECT_FALSE(HasLongValue(rows, 2));
  EXPECT_TRUE(HasLongValue(rows, 1));
  EXPECT_FALSE(HasLongValue(rows, 0));
  EXPECT_FALSE(HasLongValue(Column({std::string(255, 'x'), ""}), 0));
  // 255 characters of two bytes each are not longer than 255 characters.
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";
  EXPECT_FALSE(HasLongValue(Column({wide}), 0));
  // Appending "x" makes 256 characters, and the leading "N/A" row does not hide it.
  EXPECT_TRUE(HasLongValue(Column({"N/A", wide + "x"}), 0));
  // A later row shorter than the first is a list-index error.
  std::vector<TStringList> ragged = {TStringList{"1", "2"}, TStringList{"3"}};
  EXPECT_THROW(IsIntegerColumn(ragged, 1), Exception);
}
