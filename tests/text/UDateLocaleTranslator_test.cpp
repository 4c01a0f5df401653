/*
 * Checks the locale translator: month names become numbers and the rest of the text is
 * lower-cased. The locale's AM/PM and month words are recognised only in the case the locale
 * writes them.
 */
#include "text/UDateLocaleTranslator.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

// Full, short and "Sept" forms all map, even with no separator around them as in "17may2020". A
// weekday such as "Mon" or an unknown word such as "Foo" is only lower-cased.
TEST(TDateLocaleTranslator, MonthNamesToNumbers) {
  TDateLocaleTranslator translator;
  struct Case { const char* value; const char* result; };
  const Case cases[] = {
      {"17-May-2020", "17-5-2020"},
      {"17 September 2020", "17 9 2020"},
      {"Sept 17, 2020", "9 17, 2020"},
      {"17-DEC-20 10.20 PM", "17-12-20 10.20 pm"},
      {"Mon, 17 Mar 2020", "mon, 17 3 2020"},  // a weekday is no month
      {"17may2020", "1752020"},
      {"17 Foo 2020", "17 foo 2020"},
  };
  for (const auto& c : cases) EXPECT_EQ(translator.MonthNamesToNumbers(c.value), c.result) << c.value;
}

// The Has… checks match "PM" and "May" but miss other cases of them. TranslateAmPm leaves "AM"
// untouched, while TranslateMonthNames lower-cases month words. MonthNumber accepts a trailing dot
// but rejects a two-letter prefix and a longer word.
TEST(TDateLocaleTranslator, LocaleWords) {
  TDateLocaleTranslator translator;
  EXPECT_TRUE(translator.HasLocaleAmPm("10:20 PM"));
  EXPECT_FALSE(translator.HasLocaleAmPm("10:20 pm"));
  EXPECT_EQ(translator.TranslateAmPm("10:20 AM"), "10:20 AM");
  EXPECT_TRUE(translator.HasLocaleMonthName("17 May 2020"));
  EXPECT_FALSE(translator.HasLocaleMonthName("17 MAY 2020"));
  EXPECT_EQ(translator.TranslateMonthNames("May 17, Jan 3"), "may 17, jan 3");
  EXPECT_EQ(TDateLocaleTranslator::MonthNumber("AUG."), 8);
  EXPECT_EQ(TDateLocaleTranslator::MonthNumber("ju"), 0);
  EXPECT_EQ(TDateLocaleTranslator::MonthNumber("Septembers"), 0);
}

}  // namespace
}  // namespace quarlen
