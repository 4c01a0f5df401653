// Rendering through number formats: the table of Excel's en-US display in
// tests/data/numformat/render.tsv, the table of fraction formats beside LibreOffice's display in
// tests/data/numformat/fractions.tsv, and the routines around it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "spreadsheet/vqmNumFormat.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

struct TCase {
  int Line;
  std::string Format, Value, Mode, Expected, Note, Peer;
};

std::vector<TCase> ReadCases(const char* table = "render.tsv") {
  std::string path = std::string(QUARLEN_TEST_DATA) + "/numformat/" + table;
  std::ifstream in(path);
  std::vector<TCase> cases;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A comment is a "#" line without a tab: formats such as "# ?/?" begin with "#" too.
    if (line.empty() || (line[0] == '#' && line.find('\t') == std::string::npos)) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    fields.resize(6);
    std::string expected = fields[3];
    if (expected.size() < 2 || expected.front() != '|' || expected.back() != '|')
      ADD_FAILURE() << path << ":" << number << ": expected text not between bars";
    else
      expected = expected.substr(1, expected.size() - 2);
    cases.push_back({number, fields[0], fields[1], fields[2], expected, fields[4], fields[5]});
  }
  return cases;
}

std::string Render(const std::string& format, double value) {
  TsNumFormatParams params = ParseNumFormat(format, DefaultFormatSettings());
  return RenderValue(value, &params, DefaultFormatSettings());
}

}  // namespace

TEST(RenderTable, EveryCaseShowsAsExcelDoes) {
  std::vector<TCase> cases = ReadCases();
  ASSERT_GE(cases.size(), 80u) << "tests/data/numformat/render.tsv missing or cut";
  for (const TCase& c : cases) {
    double value = std::stod(c.Value);
    if (!c.Mode.empty()) value = ConvertExcelDateTimeToDateTime(value, std::stoi(c.Mode));
    TsNumFormatParams params = ParseNumFormat(c.Format, DefaultFormatSettings());
    EXPECT_EQ(params.Status, pstOK) << "line " << c.Line << ": \"" << c.Format << "\"";
    EXPECT_EQ(RenderValue(value, &params, DefaultFormatSettings()), c.Expected)
        << "line " << c.Line << ": \"" << c.Format << "\" with " << c.Value << (c.Note.empty() ? "" : " (" + c.Note + ")");
  }
}

// The best fraction the digits allow, the closest one of the continued fraction's convergents
// and the semiconvergents between them: 0.1 is 1/9 under "?/?", 0.7 is 5/7, pi is 3 14/99 under
// "# ??/??" and 0.333 is 332/997 under "# ???/???". Where LibreOffice shows a case otherwise the
// table says how.
TEST(RenderTable, FractionsShowTheBestFractionTheirDigitsAllow) {
  std::vector<TCase> cases = ReadCases("fractions.tsv");
  ASSERT_GE(cases.size(), 270u) << "tests/data/numformat/fractions.tsv missing or cut";
  for (const TCase& c : cases) {
    TsNumFormatParams params = ParseNumFormat(c.Format, DefaultFormatSettings());
    EXPECT_EQ(params.Status, pstOK) << "line " << c.Line << ": \"" << c.Format << "\"";
    EXPECT_EQ(RenderValue(std::stod(c.Value), &params, DefaultFormatSettings()), c.Expected)
        << "line " << c.Line << ": \"" << c.Format << "\" with " << c.Value;
    EXPECT_EQ(c.Peer.empty(), c.Note.empty()) << "line " << c.Line << ": a difference from LibreOffice needs its note";
  }
}

TEST(RenderValue, NaNNoFormatAndRefusedFormats) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  TsNumFormatParams params = ParseNumFormat("0.00", DefaultFormatSettings());
  EXPECT_EQ(RenderValue(nan, &params, DefaultFormatSettings()), "");
  EXPECT_EQ(RenderValue(2.5, nullptr, DefaultFormatSettings()), "2.5");
  // A refused format keeps its string and shows General, never an empty text.
  for (const char* refused : {"[DBNum1]0.00", "\"abc", "Gx", "0.00% dd"}) {
    TsNumFormatParams bad = ParseNumFormat(refused, DefaultFormatSettings());
    EXPECT_NE(bad.Status, pstOK) << refused;
    EXPECT_EQ(bad.GetNumFormatStr(), refused);
    EXPECT_EQ(RenderValue(-2.5, &bad, DefaultFormatSettings()), "-2.5") << refused;
  }
}

TEST(RenderValue, SettingsSeparatorsAndNames) {
  TFormatSettings german = DefaultFormatSettings();
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  german.DateSeparator = '.';
  german.ShortMonthNames[0] = "Jän";
  TsNumFormatParams grouped = ParseNumFormat("#,##0.00", german);
  EXPECT_EQ(RenderValue(1234567.891, &grouped, german), "1.234.567,89");
  TsNumFormatParams date = ParseNumFormat("dd/mmm/yyyy", german);
  EXPECT_EQ(RenderValue(45292, &date, german), "01.Jän.2024");
  EXPECT_EQ(RenderGeneral(0.5, german), "0,5");
}

TEST(RenderValue, ExtremeValuesNeverFail) {
  // Every format of the table with values at the edges: no exception, and the text is General
  // where the format cannot show the value.
  const double values[] = {0, -0.0, 1E-300, -1E-300, 1E300, -1E300, 9.3E18, -9.3E18, 2958465.99999999,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  for (const TCase& c : ReadCases())
    for (double v : values) EXPECT_NO_THROW(Render(c.Format, v)) << c.Format << " " << v;
  EXPECT_EQ(Render("yyyy-mm-dd hh:mm", 2958465.9999999), "2958465.9999999");
  EXPECT_EQ(Render("0", 1E20), "100000000000000000000");
  EXPECT_EQ(Render("0.00", 1E-300), "0.00");
}

TEST(RenderGeneral, FifteenDigitsAndSwitchToScientific) {
  const TFormatSettings& s = DefaultFormatSettings();
  EXPECT_EQ(RenderGeneral(1E15, s), "1E15");
  EXPECT_EQ(RenderGeneral(999999999999999, s), "999999999999999");
  EXPECT_EQ(RenderGeneral(123456789.123456789, s), "123456789.123457");
  EXPECT_EQ(RenderGeneral(0.00001, s), "0.00001");
  EXPECT_EQ(RenderGeneral(0.000001, s), "1E-6");
  EXPECT_EQ(RenderGeneral(-2.5E-10, s), "-2.5E-10");
  EXPECT_EQ(RenderGeneral(-0.0, s), "0");
}

TEST(RenderGeneral, QuickRoutesGiveTheRoundedText) {
  // Whole numbers and short decimals skip the 15-digit rounding; the text must not change.
  const TFormatSettings& s = DefaultFormatSettings();
  const double table[] = {0, -0.0, 1, -1, 7, 10, 100, 120, 999999999999999, -999999999999999, 1E15, -1E15,
                          1E15 + 2, 1E16, 123456789012345678.0, 9007199254740993.0, 1E300, 0.37, 4.37, -16.37,
                          0.1, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, -2.0 / 3, 0.00001, 0.000001, 1.5E-7, 1E-300,
                          123456789.123456789, 99999999999999.95, 0.999999999999999, 0.9999999999999999,
                          9.99999999999999E14, 1234567890.12345, 12345678901234.5, 2.2250738585072014E-308,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(), 4.94065645841247E-320,
                          // 16 digits ending in 5, exactly: ties of the 15-digit rounding
                          1234567890123455.0, 1234567890123445.0, -9999999999999995.0,
                          // 17 digits, the 16th a 5
                          1.1099999999999999, 0.30000000000000004, 12345678901234.567};
  for (double v : table) EXPECT_EQ(RenderGeneral(v, s), RenderGeneralRounded(v, s)) << v;
  // Values spread over every magnitude, with 1 to 17 significant digits, and their neighbours.
  uint64_t seed = 42;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(next() >> 60) % 17;
    const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
    const double v = std::round(mantissa * std::pow(10, digits)) * std::pow(10, static_cast<int>(next() >> 58) - 40);
    for (double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1E308)})
      ASSERT_EQ(RenderGeneral(w, s), RenderGeneralRounded(w, s)) << w;
  }
  // Sums and products as a sheet holds them (most with 16 or 17 digits), the powers of ten
  // and their neighbours, and 15-digit values a hair off the half of their last digit.
  for (int i = 0; i < 200000; ++i) {
    const double v = (i % 7919) * 0.37 + (i % 13) / 7.0 * std::pow(10, i % 23 - 8);
    ASSERT_EQ(RenderGeneral(v, s), RenderGeneralRounded(v, s)) << v;
  }
  for (int e = -6; e <= 15; ++e) {
    const double p = std::pow(10, e);
    for (double w : {p, std::nextafter(p, 0.0), std::nextafter(p, 1E308), p * (1 - 1E-15), p * (1 + 1E-15)})
      ASSERT_EQ(RenderGeneral(w, s), RenderGeneralRounded(w, s)) << w;
  }
  for (int i = 0; i < 20000; ++i) {
    const double whole = static_cast<double>(100000000000000ULL + next() % 900000000000000ULL);
    const double v = (whole + 0.5) / std::pow(10, static_cast<int>(next() % 20));
    for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1E308)})
      ASSERT_EQ(RenderGeneral(w, s), RenderGeneralRounded(w, s)) << w;
  }
}

TEST(RenderValue, GeneralFormatAsGeneralText) {
  TsNumFormatParams general = ParseNumFormat("General", DefaultFormatSettings());
  for (double v : {0.0, -0.0, -3.0, 0.37, -1E-300, 1E20, -2.5E-10})
    EXPECT_EQ(RenderValue(v, &general, DefaultFormatSettings()), RenderGeneralRounded(v, DefaultFormatSettings())) << v;
}

TEST(FloatToFraction, BestApproximationsAndRange) {
  int64_t num = 0, den = 0;
  FloatToFraction(0.75, 10, num, den);
  EXPECT_EQ(num * 10 + den, 34);
  FloatToFraction(3.14159265358979, 1000, num, den);
  EXPECT_EQ(num, 355);
  EXPECT_EQ(den, 113);
  FloatToFraction(0.0001, 10, num, den);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(den, 10);
  EXPECT_EQ(test::ErrorOf([&] { FloatToFraction(1E19, 10, num, den); }), "Range error");
}

// Against a search of every denominator: no fraction with a smaller denominator bound comes
// closer, for values spread over [0, 3) and their negatives, and huge values stay in range.
TEST(FloatToFraction, NoDenominatorComesCloser) {
  uint64_t seed = 7;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  for (int64_t maxDen : {2, 10, 100, 1000}) {
    for (int i = 0; i < 3000; ++i) {
      double x = static_cast<double>(next() >> 11) / 9007199254740992.0 * 3;
      if (i % 2) x = -x;
      int64_t num = 0, den = 0;
      FloatToFraction(x, maxDen, num, den);
      const long double error = std::fabs(static_cast<long double>(num) / den - x);
      for (int64_t d = 1; d < maxDen; ++d) {
        const long double n = std::round(static_cast<long double>(x) * d);
        ASSERT_LE(error, std::fabs(n / d - x)) << x << " under " << maxDen << ": " << num << "/" << den
                                               << " against " << n << "/" << d;
      }
    }
  }
  int64_t num = 0, den = 0;
  FloatToFraction(9E18, 1000, num, den);
  EXPECT_EQ(num, 9000000000000000000);
  EXPECT_EQ(den, 1);
  FloatToFraction(1E17 + 0.5, 1000, num, den);
  EXPECT_EQ(den, 1);
}
