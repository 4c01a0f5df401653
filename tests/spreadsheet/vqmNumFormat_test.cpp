// The number-format parser (token streams, kinds, statuses), the composition back into a format
// string, the format list, the builders, Excel's built-in formats, serial dates (judged by
// openpyxl) and error codes.
#include "spreadsheet/vqmNumFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"
#include "text/UDateTime.h"

using namespace quarlen;

namespace {

// Tokens() indexes this array with e.Token directly, so its order must follow the token values
// declared in vqmNumFormat.h.
const char* const kTokenNames[] = {
    "General",  "Literal",   "ThousandSep", "DecimalSep", "Year",     "Month",     "Day",       "Hour",
    "Minute",   "Second",    "MilliSec",    "AmPm",       "MonthOrMinute", "DateTimeSep", "Sign", "Paren",
    "IntHash",  "IntZero",   "IntQuest",    "IntGroup",   "DecZero",  "DecHash",   "DecQuest",  "ExpChar",
    "ExpSign",  "ExpDigits", "Percent",     "ScaleCommas", "FracSymbol", "NumHash", "NumQuest", "NumZero",
    "DenHash",  "DenQuest",  "DenZero",     "DenFixed",   "Currency", "Locale",    "Color",     "Condition",
    "Space",    "Escaped",   "Repeat",      "SpaceOf",    "TextPlaceholder"};

// The elements of every section as "Name:count/text", sections separated by " ; ".
std::string Tokens(const TsNumFormatSections& sections) {
  std::string out;
  for (size_t s = 0; s < sections.size(); ++s) {
    if (s > 0) out += " ; ";
    for (size_t i = 0; i < sections[s].Elements.size(); ++i) {
      const TsNumFormatElement& e = sections[s].Elements[i];
      if (i > 0) out += ' ';
      out += kTokenNames[e.Token];
      // Tokens whose Count means something print ":count". Most of the others print their text in
      // parentheses. The exception is text the token itself fixes, such as separators, a space,
      // percent, the fraction bar or "@". For example, "0.00E+00" gives "IntZero:1 DecimalSep
      // DecZero:2 ExpChar(E) ExpSign(+) ExpDigits:2".
      bool counted = !(e.Token == tkLiteral || e.Token == tkThousandSep || e.Token == tkDecimalSep ||
                       e.Token == tkAmPm || e.Token == tkDateTimeSep || e.Token == tkSign || e.Token == tkParen ||
                       e.Token == tkExpChar || e.Token == tkExpSign || e.Token == tkPercent ||
                       e.Token == tkFracSymbol || e.Token == tkCurrency || e.Token == tkLocale ||
                       e.Token == tkSpace || e.Token == tkEscaped || e.Token == tkRepeat || e.Token == tkSpaceOf ||
                       e.Token == tkTextPlaceholder || e.Token == tkGeneral || e.Token == tkCondition);
      if (counted) out += ":" + std::to_string(e.Count);
      else if (e.Token != tkCondition && !e.Text.empty() && e.Token != tkSpace && e.Token != tkPercent && e.Token != tkThousandSep &&
               e.Token != tkDecimalSep && e.Token != tkFracSymbol && e.Token != tkTextPlaceholder)
        out += "(" + e.Text + ")";
      // A condition is left out of both branches above and prints only here, as operator plus %g
      // bound: "[>=-1.5]" shows as "Condition(>=-1.5)".
      if (e.Token == tkCondition) {
        char number[32];
        std::snprintf(number, sizeof(number), "%g", e.Number);
        out += "(" + e.Text + number + ")";
      }
    }
  }
  return out;
}

// Each of these helpers builds a fresh parser with the default settings.
std::string Tokens(std::string_view format) {
  return Tokens(TsNumFormatParser(format, DefaultFormatSettings()).Sections());
}

TsNumFormatParserStatus StatusOf(std::string_view format) {
  return TsNumFormatParser(format, DefaultFormatSettings()).Status();
}

TsNumberFormat KindOf(std::string_view format) {
  return TsNumFormatParser(format, DefaultFormatSettings()).GetNumFormat();
}

}  // namespace

// The count carries several meanings in these cases. It is the length of a run ("DecZero:2") and
// the zeros of a grouped integer ("#,###" is IntGroup:0, "#,##0" is IntGroup:1). Bracketed elapsed
// units are negative: "[h]" is Hour:-1 and "[mm]" is Minute:-2. It also holds a fixed denominator
// ("DenFixed:4"), a colour value (Magenta is 16711935, 0xFF00FF) or a palette number ("[Color10]"
// gives 10). "mm" is Month alone but Minute beside ":ss" or after "hh:". A quoted "$" becomes
// Currency.
TEST(NumFormatParser, TokenStreams) {
  struct {
    const char* Format;
    const char* Tokens;
  } const cases[] = {
      {"", "General"},
      {"general", "General"},
      {"#,###", "IntGroup:0"},
      {"#,###.00", "IntGroup:0 DecimalSep DecZero:2"},
      {"#,##0.00;[Red]-#,##0.00", "IntGroup:1 DecimalSep DecZero:2 ; Color:255 Sign(-) IntGroup:1 DecimalSep DecZero:2"},
      {"0,,", "IntZero:1 ScaleCommas:2"},
      {"# ?/4;0", "IntHash:1 Space NumQuest:1 FracSymbol DenFixed:4 ; IntZero:1"},
      {"# ?\?/??", "IntHash:1 Space NumQuest:2 FracSymbol DenQuest:2"},
      {"0.00E+00", "IntZero:1 DecimalSep DecZero:2 ExpChar(E) ExpSign(+) ExpDigits:2"},
      {"0%", "IntZero:1 Percent"},
      {"hh:mm", "Hour:2 DateTimeSep(:) Minute:2"},
      {"mm/dd/yyyy", "Month:2 DateTimeSep(/) Day:2 DateTimeSep(/) Year:4"},
      {"mm:ss", "Minute:2 DateTimeSep(:) Second:2"},
      {"mm", "Month:2"},
      {"[h]:mm:ss", "Hour:-1 DateTimeSep(:) Minute:2 DateTimeSep(:) Second:2"},
      {"[mm]:ss", "Minute:-2 DateTimeSep(:) Second:2"},
      {"mm:ss.00", "Minute:2 DateTimeSep(:) Second:2 DecimalSep MilliSec:2"},
      {"d-mmm-yy", "Day:1 Literal(-) Month:3 Literal(-) Year:2"},
      {"hh:mm AM/PM", "Hour:2 DateTimeSep(:) Minute:2 Space AmPm(AM/PM)"},
      {"[Magenta]0", "Color:16711935 IntZero:1"},
      {"[Color10]0", "Color:10 IntZero:1"},
      {"[Yellow]0", "Color:65535 IntZero:1"},
      {"[$€-407] #,##0.00", "Currency(€) Locale(407) Space IntGroup:1 DecimalSep DecZero:2"},
      {"\"$\"0", "Currency($) IntZero:1"},
      {"[<100]0;0.00", "Condition(<100) IntZero:1 ; IntZero:1 DecimalSep DecZero:2"},
      {"[>=-1.5]0", "Condition(>=-1.5) IntZero:1"},
      {"_(* #,##0_)", "SpaceOf(() Repeat( ) IntGroup:1 SpaceOf())"},
      {"\\#0 \"kg\"@", "Literal(#) IntZero:1 Space Literal(kg) TextPlaceholder"},
      {"yyyy\\-mm", "Year:4 Escaped(-) Month:2"},
      {"0.00 dd", "IntZero:1 DecimalSep DecZero:2 Space Day:2"},
      // A trailing "\", "*" or "_" ends the string.
      {"0\\", "IntZero:1"},
      {"0*", "IntZero:1"},
      {"0_", "IntZero:1"},
      {"0_€", "IntZero:1 SpaceOf(€)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(c.Format), pstOK) << c.Format;
    EXPECT_EQ(Tokens(c.Format), c.Tokens) << c.Format;
  }
  // Tokens() never prints an hour's text, so the 12-hour marker is checked on the element itself.
  TsNumFormatParser ampm("hh:mm AM/PM", DefaultFormatSettings());
  EXPECT_EQ(ampm.GetSection(0).Elements[0].Text, "AM");  // the hour is on the 12-hour clock
}

// Each refused format ends with its own status instead of a token stream. Two currencies, two
// fractions or two exponents are refused, and a percent beside a day code is a mixed date and
// number. A fixed denominator of ten digits is refused, while nine digits parse.
TEST(NumFormatParser, RefusedFormatsStopWithAStatus) {
  struct {
    const char* Format;
    TsNumFormatParserStatus Status;
  } const cases[] = {
      {"Gx", pstBadGeneral},          {"Genera", pstBadGeneral},      {"[Hidden]", pstBadBracket},
      {"[DBNum1]0", pstBadBracket},   {"[<abc]0", pstBadBracket},     {"[<1", pstBadBracket},
      {"[$€", pstBadBracket},         {"[Red", pstBadBracket},        {"[ColorX]0", pstBadColorIndex},
      {"\"abc", pstOpenQuote},        {"0.00% dd", pstMixedDateNumber}, {"[$$]0 \"USD\"0", pstTwoCurrencies},
      {"?/? ?/?", pstTwoFractions},   {"0E+0 0E+0", pstTwoExponents}, {"# ?/1234567890", pstBadDenominator},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusOf(c.Format), c.Status) << c.Format;
  EXPECT_EQ(StatusOf("# ?/123456789"), pstOK);
}

// The kind is judged from the whole format. Grouping turns nfFixed into nfFixedTh, and an optional
// digit as in "0.0#" makes nfCustom. Both "M/d/yyyy" and "m/d/yyyy" are short dates, and "nn"
// counts as minutes. A red negative section gives nfCurrencyRed only when a currency is present.
TEST(NumFormatParser, KindsAndSectionAnalysis) {
  struct {
    const char* Format;
    TsNumberFormat Kind;
  } const cases[] = {
      {"General", nfGeneral},   {"0.00", nfFixed},          {"#,##0.00", nfFixedTh},     {"0.00E+00", nfExp},
      {"0.00%", nfPercentage},  {"# ?/?", nfFraction},      {"# ?\?/??", nfFraction},     {"@", nfText},
      {"0.0#", nfCustom},       {"[h]:mm:ss", nfTimeInterval}, {"M/d/yyyy", nfShortDate}, {"m/d/yyyy", nfShortDate},
      {"h:nn", nfShortTime},    {"h:nn:ss", nfLongTime},    {"h:nn AMPM", nfShortTimeAM},
      {"[$€-407] #,##0.00", nfCurrency},
      {"[$$]#,##0.00;[red]([$$]#,##0.00);[$$]0.00", nfCurrencyRed},
      {"0.00;[Red]-0.00", nfCustom},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<int>(KindOf(c.Format)), static_cast<int>(c.Kind)) << c.Format;

  // DecimalCount counts only the required zeros, so "0.0#" gives 1.
  TsNumFormatParser fixed("0.0#", DefaultFormatSettings());
  EXPECT_EQ(fixed.GetSection(0).DecimalCount, 1);
  // Each trailing comma divides by 1000, so two give a ScaleFactor of 1E-6.
  TsNumFormatParser scaled("0,,", DefaultFormatSettings());
  EXPECT_DOUBLE_EQ(scaled.GetSection(0).ScaleFactor, 1E-6);
  EXPECT_TRUE(scaled.GetSection(0).Kinds.Has(skHasFactor));
  // A fixed denominator is stored negated, so "?/4" gives -4. BuildFractionFormatString below
  // takes the same sign rule. FractionIntDigits counts the "#" before the fraction.
  TsNumFormatParser fraction("# ?/4;0", DefaultFormatSettings());
  EXPECT_EQ(fraction.GetSection(0).DenominatorDigits, -4);
  EXPECT_EQ(fraction.GetSection(0).FractionIntDigits, 1);
  TsNumFormatParser red("0.00;[Red]-0.00", DefaultFormatSettings());
  // Red sits in the lowest byte of the colour value: [Red] is 0x0000FF.
  EXPECT_EQ(red.GetSection(1).ColorValue, 0x0000FFu);
  EXPECT_EQ(red.GetSection(1).FormatKind, nfCustom);  // no currency, so nothing turns red
  EXPECT_EQ(red.GetNumFormat(), nfCustom);
  TsNumFormatParser interval("[h]:mm:ss", DefaultFormatSettings());
  EXPECT_TRUE(interval.GetSection(0).Kinds.Has(skTimeInterval));
  EXPECT_TRUE(interval.IsTimeFormat());
  // Codes inside quotes do not count, so "0.00 \"dd\"" is no date format.
  EXPECT_TRUE(IsDateTimeFormatString("yyyy-mm-dd"));
  EXPECT_FALSE(IsDateTimeFormatString("0.00 \"dd\""));
  TsNumFormatParams text = ParseNumFormat("@", DefaultFormatSettings());
  EXPECT_TRUE(IsTextParams(&text));
  TsNumFormatParams time = ParseNumFormat("hh:mm", DefaultFormatSettings());
  EXPECT_TRUE(IsTimeParams(&time));
  EXPECT_TRUE(IsDateTimeParams(&time));
  EXPECT_FALSE(IsTimeIntervalParams(&time));
  // These helpers take a pointer and return false for nullptr.
  EXPECT_FALSE(IsDateTimeParams(nullptr));
}

// Composing normalises the text. Colour names become lower case, a quoted "$" becomes "[$$]" and
// "GENERAL" becomes "General". The Excel parser writes "nn" as "mm" and AMPM as "AM/PM"; the base
// parser keeps both as given.
TEST(NumFormatComposer, WritesTheDialectBack) {
  auto composed = [](std::string_view format) { return ParseNumFormat(format, DefaultFormatSettings()).GetNumFormatStr(); };
  EXPECT_EQ(composed("#,##0.00;[Red]-#,##0.00"), "#,##0.00;[red]-#,##0.00");
  EXPECT_EQ(composed("[$€-407] #,##0.00"), "[$€-407] #,##0.00");
  EXPECT_EQ(composed("[Yellow]0"), "[yellow]0");
  EXPECT_EQ(composed("[<100]0;[>=1000]#,##0"), "[<100]0;[>=1000]#,##0");
  EXPECT_EQ(composed("_(\"$\"* #,##0_)"), "_([$$]* #,##0_)");
  EXPECT_EQ(composed("h:mm AM/PM"), "h:mm AM/PM");
  EXPECT_EQ(composed("GENERAL"), "General");
  EXPECT_EQ(TsExcelNumFormatParser("h:nn:ss AMPM", DefaultFormatSettings()).GetFormatString(), "h:mm:ss AM/PM");
  EXPECT_EQ(TsNumFormatParser("h:nn:ss AMPM", DefaultFormatSettings()).GetFormatString(), "h:mm:ss AMPM");

  // Every format of the rendering table and every built-in one reads back as itself.
  std::vector<std::string> formats;
  // Built-ins 0 to 49 join the odd formats below and every format of render.tsv in the round trip.
  AddBuiltinExcelNumFormats(formats, DefaultFormatSettings(), 49);
  for (const char* f : {"0.0[$]0", "dd[$]dd", "hh.[$]00", "AM/PM[$]m", "0[$],", "#,###[$]#", "yyyy\\-mm-dd",
                        "\"$\"0 $0 \\$0", "s.0 0", "[h] \\h", "d,mmm", "\"1\"#", "0.#\"5\"#", "?/2\"3\"",
                        "#,#,", "General 0 General", "@;@", "\"\"", "0\"\"0", "hh:mmaaa-[Yellow]/", "d-[Red]0"})
    formats.push_back(f);
  std::ifstream table(std::string(QUARLEN_TEST_DATA) + "/numformat/render.tsv");
  // In render.tsv the format is the text before the first tab. Lines without a tab are comments
  // and are skipped.
  for (std::string line; std::getline(table, line);)
    if (line.find('\t') != std::string::npos) formats.push_back(line.substr(0, line.find('\t')));
  // Each format that parses is composed and parsed again, and the sections must come out equal.
  // Sections are compared rather than strings, because composing normalises the text. Refused
  // formats are skipped.
  for (const std::string& f : formats) {
    TsNumFormatParams first = ParseNumFormat(f, DefaultFormatSettings());
    if (first.Status != pstOK) continue;
    std::string again = first.GetNumFormatStr();
    TsNumFormatParams second = ParseNumFormat(again, DefaultFormatSettings());
    EXPECT_EQ(second.Status, pstOK) << f << " -> " << again;
    EXPECT_TRUE(first.SectionsEqual(second.Sections))
        << f << " -> " << again << "\n" << Tokens(first.Sections) << "\n" << Tokens(second.Sections);
  }
}

// AddFormatString returns the index of an equal format already held. So adding "0.00" twice gives
// one index, and formats differing only in colour-name case share one index.
TEST(NumFormatList, KeepsEachFormatOnce) {
  TsNumFormatList list(DefaultFormatSettings(), true);
  int a = list.AddFormatString("0.00");
  EXPECT_EQ(list.AddFormatString("0.00"), a);
  int b = list.AddFormatString("0.000");
  EXPECT_NE(b, a);
  EXPECT_EQ(list.AddFormatString("[RED]0.00"), list.AddFormatString("[red]0.00"));
  // Refused formats are kept by their string, with their status.
  int bad = list.AddFormatString("[DBNum1]0");
  EXPECT_EQ(list.AddFormatString("[DBNum1]0"), bad);
  EXPECT_NE(list.AddFormatString("[DBNum2]0"), bad);
  EXPECT_EQ(list.Items(bad)->Status, pstBadBracket);
  EXPECT_EQ(list.Items(bad)->GetNumFormatStr(), "[DBNum1]0");
  EXPECT_EQ(list.Find(ParseNumFormat("0.000", DefaultFormatSettings()).Sections), b);
  // Find compares parsed sections and gives -1 when none matches.
  EXPECT_EQ(list.Find(ParseNumFormat("0.0000", DefaultFormatSettings()).Sections), -1);
  int count = list.Count();
  // Delete removes one entry, and Clear empties the list.
  list.Delete(a);
  EXPECT_EQ(list.Count(), count - 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);

  TsNumFormatParams params = ParseNumFormat("#,##0.00;[Red]-#,##0.00", DefaultFormatSettings());
  EXPECT_EQ(params.GetNumFormat(), nfCustom);
  EXPECT_EQ(ParseNumFormat("0%", DefaultFormatSettings()).GetNumFormat(), nfPercentage);
}

// The decimals argument sets decimals, or the denominator's "?" count for fractions, where 0 gives
// two. The last argument shapes the integer part: for nfFixedTh, 1 gives "#,##0" and 4 gives
// "0,000". Date kinds throw an error that names the date/time builder.
TEST(NumFormatBuilders, BuildFromKindAndSettings) {
  const TFormatSettings& s = DefaultFormatSettings();
  EXPECT_EQ(BuildNumberFormatString(nfFixed, s, 2, 1), "0.00");
  EXPECT_EQ(BuildNumberFormatString(nfFixedTh, s, 2, 1), "#,##0.00");
  EXPECT_EQ(BuildNumberFormatString(nfFixedTh, s, 0, 4), "0,000");
  EXPECT_EQ(BuildNumberFormatString(nfExp, s, 2, 1), "0.00E+00");
  EXPECT_EQ(BuildNumberFormatString(nfPercentage, s, 0, 0), "#%");
  EXPECT_EQ(BuildNumberFormatString(nfFraction, s, 0, 1), "# ?\?/??");
  EXPECT_EQ(BuildNumberFormatString(nfFraction, s, 3, 1), "# ??\?/???");
  EXPECT_EQ(BuildNumberFormatString(nfText, s, 0, 1), "@");
  EXPECT_EQ(BuildNumberFormatString(nfCurrency, s, -1, 1), "[$$]#,##0.00;([$$]#,##0.00);[$$]0.00");
  EXPECT_EQ(test::ErrorOf([&] { BuildNumberFormatString(nfShortDate, s, 0, 1); }),
            "BuildNumberFormatString: Use BuildDateTimeFormatSstring to create a format string for date/time values.");
  // The two numbers after the decimals choose the positive and negative layouts. For negatives, 0
  // uses parentheses, 1 a leading minus and 3 a trailing minus. An empty symbol leaves out the
  // "[$…]" part.
  EXPECT_EQ(BuildCurrencyFormatString(nfCurrencyRed, s, 2, 0, 0, "$", false),
            "[$$]#,##0.00;[red]([$$]#,##0.00);[$$]0.00");
  EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, s, 0, 0, 1, "", false), "#,##0;-#,##0;0");
  EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, s, 2, 3, 8, "€", true), "_-#,##0.00 [$€];-#,##0.00 [$€];_-0.00 [$€]");
  EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, s, 0, 0, 3, "", false), "#,##0;#,##0-;0");

  // Day-month and month-year formats take their order and separator from ShortDateFormat. Time
  // intervals bracket the hour, so "hh" becomes "[hh]". A kind that is not date or time gives an
  // empty string.
  TFormatSettings dmy = s;
  dmy.ShortDateFormat = "dd/mm/yyyy";
  EXPECT_EQ(BuildDateTimeFormatString(nfDayMonth, dmy), "dd/mmm");
  EXPECT_EQ(BuildDateTimeFormatString(nfMonthYear, dmy), "mmm/yyyy");
  EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, s, "hh:mm"), "[hh]:mm");
  EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, s), "[h]:nn:ss");
  EXPECT_EQ(BuildDateTimeFormatString(nfShortDateTime, s), "M/d/yyyy h:nn AMPM");
  EXPECT_EQ(BuildDateTimeFormatString(nfShortTime, s), "h:nn");  // no blank left behind
  EXPECT_EQ(BuildDateTimeFormatString(nfLongTimeAM, s), "h:nn:ss AMPM");
  EXPECT_EQ(BuildDateTimeFormatString(nfText, s), "");
  // StripAmPm also removes the blank before the marker. BracketElapsedHours leaves an hour that is
  // already bracketed alone.
  EXPECT_EQ(AppendAmPm("hh:nn", s), "hh:nn AM/PM");
  EXPECT_EQ(StripAmPm("h:nn:ss a/p"), "h:nn:ss");
  EXPECT_EQ(BracketElapsedHours("h"), "[h]");
  EXPECT_EQ(BracketElapsedHours("[h]:mm"), "[h]:mm");
  EXPECT_EQ(BuildFractionFormatString(true, 1, -16), "# ?/16");
  EXPECT_EQ(BuildFractionFormatString(false, 2, 2), "?\?/??");
}

// The list is filled up to the given last id, so 163 gives 164 entries. Id 0, General, is empty,
// and so are ids 36 and 50. Ids 41 and 43 carry no "$", while 42 and 44 quote it. Every entry, the
// empty ones included, must parse.
TEST(NumFormatBuiltins, ExcelEnUsTable) {
  std::vector<std::string> list;
  AddBuiltinExcelNumFormats(list, DefaultFormatSettings(), 163);
  ASSERT_EQ(list.size(), 164u);
  EXPECT_EQ(list[0], "");
  EXPECT_EQ(list[5], "[$$]#,##0;([$$]#,##0);[$$]0");
  EXPECT_EQ(list[8], "[$$]#,##0.00;[red]([$$]#,##0.00);[$$]0.00");
  EXPECT_EQ(list[14], "m/d/yyyy");
  EXPECT_EQ(list[15], "d-mmm-yy");
  EXPECT_EQ(list[17], "mmm-yy");
  EXPECT_EQ(list[18], "h:mm AM/PM");
  EXPECT_EQ(list[22], "m/d/yyyy h:mm");
  EXPECT_EQ(list[36], "");
  EXPECT_EQ(list[41].find('$'), std::string::npos);
  EXPECT_NE(list[42].find("\"$\""), std::string::npos);
  EXPECT_EQ(list[43].find('$'), std::string::npos);
  EXPECT_NE(list[44].find("\"$\""), std::string::npos);
  EXPECT_EQ(list[47], "mm:ss.0");
  EXPECT_EQ(list[48], "##0.0E+0");
  EXPECT_EQ(list[49], "@");
  EXPECT_EQ(list[50], "");
  for (size_t id = 0; id < list.size(); ++id)
    EXPECT_EQ(StatusOf(list[id]), pstOK) << "built-in " << id << ": " << list[id];
}

// Mode 0 is the 1900 system: serial 1 gains a day, while 60.5, 61 and 100.25 stay. Mode 1 adds
// 1462 days, and converting back subtracts them. Any other mode throws with a message naming the
// routine and the mode.
TEST(SerialDates, ModesAndUnknownModes) {
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(61, 0), 61);  // 1 March 1900 stays 1 March
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(60.5, 0), 60.5);
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(1, 0), 2);
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(100.25, 0), 100.25);
  // Below day 1 the 1904 system still counts from 1904-01-01; the 1900 system keeps day 0.
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(0.5, 1), 1462.5);
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(0, 1), 1462);
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(0.5, 0), 0.5);
  EXPECT_EQ(ConvertDateTimeToExcelDateTime(1462.5, 1), 0.5);
  EXPECT_EQ(ConvertExcelDateTimeToDateTime(100, 1), 1562);
  EXPECT_EQ(ConvertDateTimeToExcelDateTime(1562, 1), 100);
  EXPECT_EQ(ConvertDateTimeToExcelDateTime(2, 0), 1);
  EXPECT_EQ(test::ErrorOf([] { ConvertExcelDateTimeToDateTime(5, 2); }),
            "[ConvertExcelDateTimeToDateTime] Unknown datemode 2. Please correct tarrowind source code. ");
  EXPECT_EQ(test::ErrorOf([] { ConvertDateTimeToExcelDateTime(5, -1); }),
            "ConvertDateTimeToExcelDateTime: unknown datemode -1. Please correct tarrowind source code. ");
}

// openpyxl's from_excel and to_excel judge both conversions for serials 0 to 70 (by halves) and
// a few large ones in both date systems.
TEST(SerialDates, AgreeWithOpenpyxl) {
  std::vector<double> serials;
  // Halves from 0 to 70 cover day 0 and the days around serial 60, and the large serials test both
  // systems far out.
  for (int half = 0; half <= 140; ++half) serials.push_back(half / 2.0);
  for (double s : {1000.25, 36526.0, 45292.75, 2000000.5, 2950000.0}) serials.push_back(s);
  std::string script =
      "import sys\n"
      "from openpyxl.utils.datetime import from_excel, to_excel, CALENDAR_MAC_1904, CALENDAR_WINDOWS_1900\n"
      "for arg in sys.argv[1:]:\n"
      "    s = float(arg)\n"
      "    for mode, epoch in ((0, CALENDAR_WINDOWS_1900), (1, CALENDAR_MAC_1904)):\n"
      "        d = from_excel(s, epoch)\n"
      "        back = to_excel(d, epoch) if hasattr(d, 'year') else s\n"
      "        print(arg, mode, d.strftime('%Y-%m-%d %H:%M:%S') if hasattr(d, 'year') else 'time', repr(float(back)))\n";
  // The script runs in a temporary directory under python3. For each serial it prints one line per
  // mode: the serial, the mode, a date and time or "time", and the serial converted back.
  test::TempDir dir;
  test::WriteFile(dir.File("dates.py"), script);
  std::string command = "/usr/bin/python3 " + dir.File("dates.py");
  for (double s : serials) command += " " + std::to_string(s);
  std::string output;
  ASSERT_EQ(test::RunCommand(command + " 2>&1", &output), 0) << "openpyxl (python3-openpyxl) is needed: " << output;
  std::istringstream lines(output);
  std::string arg, date, clock, back;
  int mode = 0, count = 0;
  // Reading stops when the output ends, so the count check below catches any missing line.
  while (lines >> arg >> mode >> date) {
    double serial = std::stod(arg);
    double value = ConvertExcelDateTimeToDateTime(serial, mode);
    if (date == "time") {
      // openpyxl gives a time of day alone below day 1 in both systems; in the 1904 system
      // Excel and LibreOffice show that time on 1904-01-01.
      lines >> back;
      EXPECT_EQ(value, mode == 1 ? serial + 1462 : serial) << arg << " mode " << mode;
      ++count;
      continue;
    }
    lines >> clock >> back;
    // Days count from 1899-12-30, and the fraction is rounded to whole seconds before the
    // comparison. For example, 45292.75 in mode 0 is 2024-01-01 18:00:00.
    int64_t days = static_cast<int64_t>(std::floor(value));
    int y = 0, m = 0, d = 0;
    CivilFromDays(days + DaysFromCivil(1899, 12, 30), y, m, d);
    int64_t seconds = static_cast<int64_t>(std::llround((value - days) * 86400));
    char ours[40];
    std::snprintf(ours, sizeof(ours), "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    EXPECT_EQ(ours, date + " " + clock) << "serial " << arg << " mode " << mode;
    // ConvertDateTimeToExcelDateTime must give back the serial that to_excel gives.
    EXPECT_DOUBLE_EQ(ConvertDateTimeToExcelDateTime(value, mode), std::stod(back)) << "serial " << arg << " mode " << mode;
    ++count;
  }
  EXPECT_EQ(count, static_cast<int>(serials.size()) * 2);
}

TEST(BiffErrorCodes, MapBothWays) {
  const std::pair<uint8_t, TsErrorValue> table[] = {{0, errEmptyIntersection}, {7, errDivideByZero},
                                                    {15, errWrongType},        {23, errIllegalRef},
                                                    {29, errWrongName},        {36, errOverflow},
                                                    {42, errArgError}};
  // Each BIFF code must map to its error value and back again.
  for (auto [code, value] : table) {
    EXPECT_EQ(BiffErrorCodeToErrorValue(code), value);
    EXPECT_EQ(ErrorValueToBiffErrorCode(value), code);
  }
}
