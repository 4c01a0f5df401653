/*
 * Tests the date-format parser first against a tab-separated table of values and expected results,
 * then through focused cases: error messages, zone offsets reaching UTC, Excel serials, column
 * detection, per-record detection and a variant with its own notation. Parsers are built through
 * TDateFormatParser::Create, optionally with a subclass type. A directly constructed parser throws
 * on ConvertValue. Subclasses hook in by overriding CleanValue, NormalizeFormat, InitOwnFormats
 * and ConvertOwnFormat.
 */
#include "text/UDateFormatParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {
namespace {

// Runs every cleaning step, in the order a database variant would, so the table shows what
// each step leaves of a value.
class TCleaningParser : public TDateFormatParser {
 public:
  // Overriding CleanValue makes the table's Normalised column record ConvertValue's output after
  // all nine steps, run in the order listed.
  void CleanValue() override {
    TranslateMonthNames();
    TranslateAmPm();
    RemoveISODateWrapper();
    RemoveTimeZone();
    RemoveTrailingZ();
    RemoveFraction();
    ReplaceTSeparator();
    RemoveWeekDay();
    MonthNamesToNumbers();
  }
};

// Line is the 1-based line in the file, used in traces. The other fields are the tab-separated
// columns in order. An Options value of "1904" turns on SetExcel1904 for that row.
struct TRow {
  int Line;
  std::string Value, Format, Detected, Normalised, Parsed, Options;
};

// Blank lines and lines starting with '#' are skipped, but n still counts them, so traces name the
// true file line. resize(6) turns missing trailing fields into empty strings and drops extra
// fields. If the file cannot be opened, the result is empty and the test's size assertion fails.
std::vector<TRow> ReadTable() {
  std::ifstream in(std::string(QUARLEN_TEST_DATA) + "/dates/formats.tsv");
  std::vector<TRow> rows;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, '\t');) f.push_back(field);
    f.resize(6);
    rows.push_back({n, f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return rows;
}

// Each row is checked three ways. DetectValueFormat must match Detected. ConvertValue must give
// Normalised, using the row's format or, for "Auto Detect", the detected one. ParseDateTime must
// give Parsed, written as ToText, "NULL" for an empty result or "ERROR" for an exception.
TEST(DateFormatTable, DetectNormaliseParse) {
  auto rows = ReadTable();
  ASSERT_GE(rows.size(), 60u);
  auto parser = TDateFormatParser::Create<TCleaningParser>();
  for (const auto& row : rows) {
    SCOPED_TRACE("formats.tsv line " + std::to_string(row.Line) + ": " + row.Value);
    // Set on every row, so a 1904 row does not carry its setting into the next one.
    parser->SetExcel1904(row.Options == "1904");
    EXPECT_EQ(parser->DetectValueFormat(row.Value), row.Detected);
    std::string format = row.Format == "Auto Detect" ? row.Detected : row.Format;
    EXPECT_EQ(parser->ConvertValue(row.Value, format), row.Normalised);
    std::string parsed;
    try {
      auto value = parser->ParseDateTime(row.Value, row.Format);
      parsed = value ? value->ToText() : "NULL";
    } catch (const Exception& e) {
      parsed = "ERROR";
      // An exception on a row that does not expect ERROR is reported with its message, besides the
      // mismatch below.
      if (row.Parsed != "ERROR") ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(parsed, row.Parsed);
  }
}

// Each case only checks that the message contains the given fragment; a value that parses without
// throwing is itself a failure.
TEST(DateFormatParser, FailuresNameTheValueAndFormat) {
  auto parser = TDateFormatParser::Create();
  struct Case { const char* value; const char* format; const char* part; };
  const Case cases[] = {
      {"hello", "yyyy-mm-dd", "'hello' does not match the date format 'yyyy-mm-dd'"},
      {"2020-02-30", "yyyy-mm-dd", "(day 30)"},
      {"17/05/2020", "dd/mm/yyyy hh24", "does not match the date format 'dd/mm/yyyy hh24'"},
      {"17 Foo 2020", "dd mon yyyy", "'FOO' is not a month name"},
      {"xyz", "Auto Detect", "date format of the value 'xyz' cannot be detected"},
      {"2020-05-17", "no tokens here", "'no tokens here' is not a date format"},
      {"2020-05-17", "", "No date format"},
      {"99999999999", "Excel Date", "is not a valid date/time value."},
  };
  for (const auto& c : cases) {
    try {
      parser->ParseDateTime(c.value, c.format);
      ADD_FAILURE() << c.value << " parsed";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
    }
  }
}

// Offsets are subtracted to reach UTC. For example, 01:20:30.5 at +05:30 becomes 19:50:30.5 on the
// previous day, and 23:30 at -0100 on Dec 31 crosses into 2021.
TEST(DateFormatParser, OffsetsReachUtcOutput) {
  auto parser = TDateFormatParser::Create();
  struct Case { const char* value; const char* format; const char* iso; };
  const Case cases[] = {
      {"2020-05-17T10:20:30+02:00", "Auto Detect", "2020-05-17T08:20:30.000Z"},
      {"2020-05-17T01:20:30.5+05:30", "yyyy-mm-ddThh24:mi:ss.fTZR", "2020-05-16T19:50:30.500Z"},
      {"2020-12-31 23:30:00-0100", "Auto Detect", "2021-01-01T00:30:00.000Z"},
      {"2020-05-17T10:20:30Z", "Auto Detect", "2020-05-17T10:20:30.000Z"},
      {"2020-05-17 10:20:30", "Auto Detect", "2020-05-17T10:20:30.000Z"},  // no zone: wall time as written
  };
  for (const auto& c : cases) EXPECT_EQ(parser->ParseDateTime(c.value, c.format)->ToIsoUtcText(), c.iso) << c.value;
}

TEST(DateFormatParser, ExcelSerials) {
  auto parser = TDateFormatParser::Create();
  EXPECT_EQ(parser->ConvertValue("45000", "Excel Date"), "2023-03-15");
  EXPECT_EQ(parser->ConvertValue("0.5", "Excel Time"), "12:00:00");
  EXPECT_EQ(parser->ConvertValue("45000.25", "Excel DateTime"), "2023-03-15 06:00:00");
  EXPECT_EQ(parser->ConvertValue("45000.999999999", "Excel DateTime"), "2023-03-16 00:00:00");  // rounds up
  EXPECT_THROW(parser->ConvertValue("3000000", "Excel Date"), Exception);
  EXPECT_EQ(parser->ConvertValue("", "Excel Date"), "");
  // For -1.25 the whole part picks 1899-12-29 and the .25 is added forward as 06:00, not
  // subtracted.
  EXPECT_EQ(TDateTime::FromSerial(-1.25).ToText(), "1899-12-29 06:00:00.000");
  TDateTime t{2023, 3, 15, 6, 0, 0, 0};
  EXPECT_DOUBLE_EQ(t.ToSerial(), 45000.25);
}

// The cases show three answers. "CANNOT DETECT" comes when there is nothing to read: no rows, all
// values empty, or a column index past the fields. "Cannot Detect" comes when the values disagree
// or are unknown. "" comes when a format fits but a value will not convert, as with month 00 in
// "990015" read as yymmdd. The table's "." matches any character, so "yyyy.mm.dd" covers both
// 2020-05-17 and 2020.05.17.
TEST(DateFormatParser, ColumnDetection) {
  auto parser = TDateFormatParser::Create();
  auto column = [](std::vector<std::string> values) {
    TSampleRows rows;
    for (auto& v : values) rows.push_back(TStringList{"x", v});
    return rows;
  };
  struct Case { std::vector<std::string> values; const char* format; const char* orDefault; };
  const Case cases[] = {
      {{"", ""}, "CANNOT DETECT", "yyyy-mm-dd hh24:mi:ss"},
      {{"20200517", "20200518"}, "yyyymmdd", "yyyymmdd"},
      {{"2020-05-17", "2020.05.17"}, "yyyy.mm.dd", "yyyy.mm.dd"},
      {{"3333.05.17"}, "", "yyyy.mm.dd"},
      {{"20200517", "33330517"}, "Cannot Detect", "yyyy-mm-dd hh24:mi:ss"},
      {{"990015"}, "", "yymmdd"},
      {{"2020-05-17", ""}, "yyyy-mm-dd", "yyyy-mm-dd"},
      {{"2020-05-17", "N/A"}, "Cannot Detect", "yyyy-mm-dd"},
      {{"hello"}, "Cannot Detect", "yyyy-mm-dd hh24:mi:ss"},
  };
  for (const auto& c : cases) {
    auto rows = column(c.values);
    EXPECT_EQ(parser->DetectColumnFormat(rows, 1), c.format) << c.values[0];
    EXPECT_EQ(parser->DetectColumnFormatOrDefault(rows, 1), c.orDefault) << c.values[0];
  }
  // With no readable value, DetectColumnFormatOrDefault and DetectFormat fall back to "yyyy-mm-dd
  // hh24:mi:ss".
  TSampleRows none;
  EXPECT_EQ(parser->DetectColumnFormat(none, 0), "CANNOT DETECT");
  EXPECT_EQ(parser->DetectColumnFormat(column({"2020-05-17"}), 2), "CANNOT DETECT");
  EXPECT_EQ(parser->DetectColumnFormatOrDefault(column({"2020-05-17"}), 5), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser->DetectFormat("nothing"), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser->ExpandAndNormalizeFormat("isodate"), "yyyy-mm-ddThh24:mi:ss.fffTZR");
}

// "detect per record", in any letter case, converts each value in the format detected for it, and
// EffectiveFormat reports that format afterwards. Through TCleaningParser, "May" becomes 5.
TEST(DateFormatParser, DetectPerRecordUsesEachValuesFormat) {
  auto parser = TDateFormatParser::Create<TCleaningParser>();
  EXPECT_EQ(parser->ConvertValue("2020-05-17T10:20:30", "detect per record"), "2020-05-17 10:20:30");
  EXPECT_EQ(parser->EffectiveFormat(), "yyyy-mm-ddThh24:mi:ss");
  EXPECT_EQ(parser->ConvertValue("17-May-2020", "Detect Per Record"), "17-5-2020");
  EXPECT_EQ(parser->EffectiveFormat(), "dd-mon-yyyy");
}

// A variant with its own notation: set-up must see the override (two-phase), and values in
// the variant's notation map back to the detector's formats.
class TUpperParser : public TDateFormatParser {
 public:
  // Upper-casing here is why FormatList shows "ISODATE" and why the default and detected formats
  // come out upper-case.
  std::string NormalizeFormat(std::string_view format) override { return UpperCase(format); }
  // Adds a format the detector lacks. Converting "202005" in it reaches ConvertOwnFormat, which
  // appends "-01", while EffectiveFormat still reports "yyyymm".
  void InitOwnFormats() override { OwnFormats.Add("yyyymm"); }
  void ConvertOwnFormat() override { FCurrentValue += "-01"; }
};

TEST(DateFormatParser, TwoPhaseSetUpAndVariantNotation) {
  TDateFormatParser bare;
  // Without Create's second phase the parser is not set up, so conversion throws.
  EXPECT_THROW(bare.ConvertValue("2020-05-17", "yyyy-mm-dd"), Exception);

  auto parser = TDateFormatParser::Create<TUpperParser>();
  const TStringList& list = parser->FormatList();
  ASSERT_GT(list.Count(), 80);
  EXPECT_EQ(list[0], "Auto Detect");
  EXPECT_EQ(list[1], "ISODATE");
  // A case-sensitive list passes outright; otherwise the upper-case default must be found after
  // the first entry.
  EXPECT_TRUE(list.CaseSensitive || list.IndexOf("YYYY-MM-DD HH24:MI:SS") > 0);
  EXPECT_EQ(parser->ConvertValue("202005", "YYYYMM"), "202005-01");
  EXPECT_EQ(parser->EffectiveFormat(), "yyyymm");
  // The upper-case format still parses, mapped back to the detector's tokens.
  EXPECT_EQ(parser->ParseDateTime("17/05/2020", "DD/MM/YYYY")->ToText(), "2020-05-17 00:00:00.000");
  EXPECT_EQ(parser->GetDefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(parser->DetectFormat("2020-05-17"), "YYYY-MM-DD");
}

}  // namespace
}  // namespace quarlen
