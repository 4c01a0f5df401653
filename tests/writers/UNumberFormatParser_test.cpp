/*
 * Tests the number-format parser, which works in two steps. Detect picks a format for a text, and
 * the system decimal separator can decide between readings. Normalize turns a text of a given
 * format into plain number text for an "SQL" or "DB" context, using the system and import
 * separators. Hex that does not parse raises an error. The last test writes config.ini and reloads
 * the import settings, showing that the default-constructed parser takes its separator from them.
 */
#include "writers/UNumberFormatParser.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "app/UAppSettings.h"
#include "writers/UDBImportSettings.h"

namespace quarlen {
namespace {

// One Detect expectation: the text, the system decimal separator the parser is built with, and the
// format it must report.
struct DetectCase {
  const char* Value;
  char SystemSeparator;
  TNumberFormat Expected;
};

// The cases fix the order of the checks. "1,234" is Normal with '.' but Nethedland with ','.
// Upper-case "FF" is Hex while "ff" is Normal. "1E5" is a Normal exponent while "E5" is Hex. The
// NumberInt wrapper is only recognised in its exact case.
TEST(NumberFormatParser, DetectTakesTheFirstFormThatHolds) {
  const DetectCase cases[] = {
      {"1,5", '.', nfNethedland},       {"0,125", '.', nfNethedland},   {"12-", '.', nfNethedland},
      {"-", '.', nfNethedland},         {"1,234", '.', nfNormal},       {"1,234", ',', nfNethedland},
      {"1,234,567", '.', nfNormal},     {"3.14", '.', nfNormal},        {"123", '.', nfNormal},
      {"1A", '.', nfHex},               {"FF", '.', nfHex},             {"ff", '.', nfNormal},
      {"1E5", '.', nfNormal},           {"2.5E3", '.', nfNormal},       {"E5", '.', nfHex},
      {" TRUE ", '.', nfBoolean},       {"no", '.', nfBoolean},         {"是", '.', nfBoolean},
      {"否", '.', nfBoolean},           {"$1,234.50", '.', nfDollar},   {"1,234.50", '.', nfNormal},
      {"US$5", '.', nfDollar},          {"NumberInt(7)", '.', nfNumberInt},
      {"NumberLong(42)", '.', nfNumberLong}, {"numberint(7)", '.', nfNormal},
  };
  for (const auto& c : cases) {
    // The import separator stays '.', so only the system separator varies here; the names are
    // compared rather than the enum values so a failure prints readable formats.
    TNumberFormatParser parser(c.SystemSeparator, '.');
    EXPECT_EQ(NumberFormatName(parser.Detect(c.Value)), std::string(NumberFormatName(c.Expected)))
        << "'" << c.Value << "' with separator " << c.SystemSeparator;
  }
}

// One Normalize expectation: the input text, the format it is read as, the context passed through,
// both separators and the exact output text.
struct NormalizeCase {
  const char* Value;
  TNumberFormat Format;
  const char* Context;
  char SystemSeparator, ImportSeparator;
  const char* Expected;
};

// With nfNormal, "1,5" gives "1.5" when ',' is the import separator and "15" when it is '.',
// because the comma is then dropped as a grouping mark. Only the wrapper is stripped, so
// "NumberInt(7))" keeps its extra ")". An empty quoted "''" stays as it is. In the "DB" context
// the decimal mark is written as the system separator, so "1.5" becomes "1,5" with ',' and
// "1000#5" with '#'.
TEST(NumberFormatParser, NormalizeGivesAPlainNumberText) {
  const NormalizeCase cases[] = {
      {"1.234,56-", nfNethedland, "SQL", '.', '.', "-1234.56"},
      {"1,5", nfNethedland, "SQL", '.', '.', "1.5"},
      {"-", nfNethedland, "SQL", '.', '.', "-"},
      {"是", nfBoolean, "SQL", '.', '.', "1"},
      {"否", nfBoolean, "SQL", '.', '.', "0"},
      {" Yes", nfBoolean, "SQL", '.', '.', "1"},
      {"1A", nfHex, "SQL", '.', '.', "26"},
      {"FFFFFFFFFFFFFFFF", nfHex, "SQL", '.', '.', "18446744073709551615"},
      {"$1,234.50", nfDollar, "SQL", '.', '.', "1234.50"},
      {"1,234.50", nfNormal, "SQL", '.', '.', "1234.50"},
      {"US$ 12", nfDollar, "SQL", '.', '.', "12"},
      {"NumberLong(42)", nfNumberLong, "SQL", '.', '.', "42"},
      {"NumberInt(7))", nfNumberInt, "SQL", '.', '.', "7)"},
      {"1,5", nfNormal, "SQL", '.', ',', "1.5"},
      {"1,5", nfNormal, "SQL", '.', '.', "15"},
      {"1,234,567.5", nfNormal, "SQL", '.', '.', "1234567.5"},
      {"'12'", nfNormal, "SQL", '.', '.', "12"},
      {"\"1,000\"", nfNormal, "SQL", '.', '.', "1000"},
      {"''", nfNormal, "SQL", '.', '.', "''"},
      {" 42 ", nfNormal, "SQL", '.', '.', "42"},
      // The database side.
      {"1,5", nfNethedland, "DB", ',', '.', "1,5"},
      {"1,5", nfNethedland, "DB", '.', '.', "1.5"},
      {"1.5", nfNormal, "DB", ',', '.', "1,5"},
      {"1,000.5", nfNormal, "DB", '.', '.', "1000.5"},
      {"1,000.5", nfNormal, "DB", '#', '.', "1000#5"},
      {"1,000.5", nfNormal, "DB", ' ', ',', "1.000.5"},
  };
  for (const auto& c : cases) {
    TNumberFormatParser parser(c.SystemSeparator, c.ImportSeparator);
    EXPECT_EQ(parser.Normalize(c.Value, c.Format, c.Context), c.Expected)
        << "'" << c.Value << "' as " << NumberFormatName(c.Format) << " in " << c.Context;
  }
}

// The values are a non-hex digit, an empty text, seventeen hex digits (one more than the 16 that
// give 18446744073709551615 above) and a signed value. Each must raise rather than yield a number.
TEST(NumberFormatParser, HexThatIsNoHexFailsTheValue) {
  TNumberFormatParser parser('.', '.');
  for (const char* value : {"12G", "", "1FFFFFFFFFFFFFFFF", "-1A"})
    EXPECT_NE(test::ErrorOf([&] { parser.Normalize(value, nfHex, "SQL"); }), "") << value;
}

class DBImportSettingsTest : public test::HomeTest {};

// The first Load runs before any config.ini entry is written and yields the platform separator
// from GetDecimalSeparator().
TEST_F(DBImportSettingsTest, DecimalSeparatorComesFromConfigIni) {
  TDBImportSettings::Load();
  EXPECT_EQ(TDBImportSettings::DecimalSeparator, GetDecimalSeparator());
  // The written value ",;" loads as ','.
  test::WriteFile(GetConfigIniFileName(), "[DBImport]\nDecimalSeparator=,;\n");
  TDBImportSettings::Load();
  EXPECT_EQ(TDBImportSettings::DecimalSeparator, ',');
  // A parser built without arguments uses the loaded setting, so with ',' the text "1,5" reads as
  // a decimal.
  EXPECT_EQ(TNumberFormatParser().Normalize("1,5", nfNormal, "SQL"), "1.5");
  // An empty entry loads as '.', not as the platform separator.
  test::WriteFile(GetConfigIniFileName(), "[DBImport]\nDecimalSeparator=\n");
  TDBImportSettings::Load();
  EXPECT_EQ(TDBImportSettings::DecimalSeparator, '.');
}

}  // namespace
}  // namespace quarlen
