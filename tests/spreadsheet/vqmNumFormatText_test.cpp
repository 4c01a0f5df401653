// Recognition of values typed as text: booleans, numbers with their kind, fractions and dates.
#include <gtest/gtest.h>

#include "spreadsheet/vqmNumFormat.h"

using namespace quarlen;

// TryTextToBool compares the text with the given true and false words regardless of case: "TRUE"
// and "False" match "true" and "false", and any other word is refused. HasCharTwice is true for
// "1/2/3", which has two slashes, and false for "1/2", which has one.
TEST(ValueRecognition, Booleans) {
  bool value = false;
  EXPECT_TRUE(TryTextToBool("TRUE", "true", "false", value));
  EXPECT_TRUE(value);
  EXPECT_TRUE(TryTextToBool("False", "true", "false", value));
  EXPECT_FALSE(value);
  EXPECT_FALSE(TryTextToBool("yes", "true", "false", value));
  EXPECT_TRUE(HasCharTwice("1/2/3", '/'));
  EXPECT_FALSE(HasCharTwice("1/2", '/'));
}

// TryTextToFloatAuto works out the separators from the text and reports them. 0 in both means the
// text had neither, as with "42" and "12%". "1,234" is ambiguous, since a single comma is followed
// by exactly three digits. It is read as a decimal comma, giving 1.234, with a warning.
TEST(ValueRecognition, SeparatorsDecidedFromTheText) {
  struct {
    const char* Text;
    bool Ok;
    double Value;
    char Decimal, Thousand;
    bool Warning;
  } const cases[] = {
      {"1,234,567", true, 1234567, '.', ',', false}, {"1.234,5", true, 1234.5, ',', '.', false},
      {"1,234.5", true, 1234.5, '.', ',', false},    {"1,23", true, 1.23, ',', '.', false},
      {"1,234", true, 1.234, ',', '.', true},        {"12%", true, 0.12, 0, 0, false},
      {"-1.5E3", true, -1500, '.', ',', false},      {"42", true, 42, 0, 0, false},
      {"1 234", false, 0, 0, 0, false},              {"1,23,4", false, 0, 0, 0, false},
      {"1.234.5", false, 0, 0, 0, false},            {"abc", false, 0, 0, 0, false},
      {"", false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    double value = 0;
    // Starting both outputs at 'x' shows that every accepted case writes them, even when it writes
    // 0.
    char decimal = 'x', thousand = 'x';
    std::string warning;
    ASSERT_EQ(TryTextToFloatAuto(c.Text, value, decimal, thousand, warning), c.Ok) << c.Text;
    // For refused texts only the return value is checked.
    if (!c.Ok) continue;
    EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
    EXPECT_EQ(decimal, c.Decimal) << c.Text;
    EXPECT_EQ(thousand, c.Thousand) << c.Text;
    EXPECT_EQ(!warning.empty(), c.Warning) << c.Text;
  }
  double value = 0;
  char decimal = 0, thousand = 0;
  std::string warning;
  TryTextToFloatAuto("1,234", value, decimal, thousand, warning);
  EXPECT_EQ(warning, "Assuming usage of decimal separator in \"1,234\".");
}

// TryTextToNumberKind reports the kind, the decimal count and the currency symbol. "1.50" is
// nfFixed with 2 decimals, a grouped integer is nfFixedTh, and a plain integer stays nfGeneral.
// Parentheses as in "($12)" make the value negative. "1.123456789" stays nfGeneral, but Decimals
// still reports 9.
TEST(ValueRecognition, NumberKinds) {
  struct {
    const char* Text;
    bool AutoDetect;
    double Value;
    TsNumberFormat Kind;
    int Decimals;
    const char* Symbol;
  } const cases[] = {
      {"1.50", true, 1.5, nfFixed, 2, ""},        {"1.5E3", true, 1500, nfExp, 1, ""},
      {"25%", true, 0.25, nfPercentage, 0, ""},   {"1,234,567", true, 1234567, nfFixedTh, 0, ""},
      {"42", true, 42, nfGeneral, 0, ""},         {"$ 12.50", true, 12.5, nfFixed, 2, "$"},
      {"($12)", true, -12, nfGeneral, 0, "$"},    {"3.25", false, 3.25, nfFixed, 2, ""},
      {"1.123456789", true, 1.123456789, nfGeneral, 9, ""},
  };
  for (const auto& c : cases) {
    double value = 0;
    TsNumberFormat kind = nfCustom;
    // Each output starts at a value no case expects, so every check proves the call wrote it.
    int decimals = -1;
    std::string symbol = "x", warning;
    ASSERT_TRUE(TryTextToNumberKind(c.Text, c.AutoDetect, DefaultFormatSettings(), value, kind, decimals, symbol, warning))
        << c.Text;
    EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.Kind)) << c.Text;
    EXPECT_EQ(decimals, c.Decimals) << c.Text;
    EXPECT_EQ(symbol, c.Symbol) << c.Text;
  }
  double value = 0;
  TsNumberFormat kind = nfCustom;
  int decimals = 0;
  std::string symbol, warning;
  EXPECT_FALSE(TryTextToNumberKind("$", true, DefaultFormatSettings(), value, kind, decimals, symbol, warning));
  // Without auto-detection the default settings decide the separators, so "1,5" is refused. After
  // the refused calls the symbol output is empty.
  EXPECT_FALSE(TryTextToNumberKind("1,5", false, DefaultFormatSettings(), value, kind, decimals, symbol, warning));
  EXPECT_EQ(symbol, "");
}

// The digits output counts the denominator's digits: "4" gives 1 and "16" gives 2. The mixed
// output tells whether a whole part came first. The refused texts are a zero denominator, two
// slashes, a blank before the slash, a letter, a missing numerator or denominator, and no slash at
// all.
TEST(ValueRecognition, Fractions) {
  double value = 0;
  bool mixed = false;
  int digits = 0;
  ASSERT_TRUE(TryFractionTextToFloat("1 3/4", value, mixed, digits));
  EXPECT_DOUBLE_EQ(value, 1.75);
  EXPECT_TRUE(mixed);
  EXPECT_EQ(digits, 1);
  ASSERT_TRUE(TryFractionTextToFloat("5/16", value, mixed, digits));
  EXPECT_DOUBLE_EQ(value, 0.3125);
  EXPECT_FALSE(mixed);
  EXPECT_EQ(digits, 2);
  for (const char* bad : {"3/0", "1/2/3", "1 /2", "a/2", "1 2", "/2", "1/"})
    EXPECT_FALSE(TryFractionTextToFloat(bad, value, mixed, digits)) << bad;
}

// The value is the serial day with the time as a fraction: 1/1/2024 is 45292, 6 PM adds 0.75, and
// 18:30 is 18.5/24, about 0.77083. Leading zeros as in "01/01/2024" give nfCustom rather than
// nfShortDate.
TEST(ValueRecognition, DatesAndTimesWithTheirKinds) {
  struct {
    const char* Text;
    double Value;
    TsNumberFormat Kind;
  } const cases[] = {
      {"1/1/2024", 45292, nfShortDate},
      {"1/1/2024 6:00 PM", 45292.75, nfShortDateTime},
      {"6:30 PM", 0.7708333333333334, nfShortTimeAM},
      {"6:30:15 AM", 0.27100694444444445, nfLongTimeAM},
      {"18:30", 0.7708333333333334, nfShortTime},
      {"18:30:15", 0.7710069444444445, nfLongTime},
      {"01/01/2024", 45292, nfCustom},
  };
  for (const auto& c : cases) {
    double value = 0;
    TsNumberFormat kind = nfGeneral;
    ASSERT_TRUE(TryTextToDateTimeKind(c.Text, value, kind, DefaultFormatSettings())) << c.Text;
    EXPECT_NEAR(value, c.Value, 1E-9) << c.Text;
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.Kind)) << c.Text;
  }
  double value = 0;
  TsNumberFormat kind = nfGeneral;
  // Refused: month 13, 30 February 2024, hour 25, a word, empty text and a date without a year.
  for (const char* bad : {"13/1/2024", "2/30/2024", "25:00", "noon", "", "1/1"})
    EXPECT_FALSE(TryTextToDateTimeKind(bad, value, kind, DefaultFormatSettings())) << bad;
}
