/*
 * Checks the date-format parsers that the database object factory hands out by database type name.
 * Each table test makes a fresh parser per row through ParserOf and compares NormalizeFormat,
 * TranslateFormat or ConvertValue with the expected text, streaming the row's inputs so a failure
 * names its case. The remaining tests pin that normalizing gives the same text after a conversion,
 * that Oracle expands SYSDATE, that the MySQL format list is in MySQL notation, that a table
 * structure takes its parser from its database type once the factory hook is installed, and the
 * specifiers of FormatDateTimeText.
 */
#include "writers/UDBDateFormatParsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/UTableStruct.h"
#include "text/UDateFormatParser.h"
#include "writers/UDBConvertObjectFactory.h"

namespace quarlen {
namespace {

// The pointer is dereferenced by every caller without a check, so each name used in these tables
// is expected to yield a parser.
std::unique_ptr<TDateFormatParser> ParserOf(const std::string& dbType) {
  return TDBConvertObjectFactory::CreateDateFormatParser(dbType);
}

// One row: database type name, a format in the generic lower-case notation, and the text expected
// in that database's own notation.
struct FormatCase {
  const char* DB;
  const char* Format;
  const char* Expected;
};

// Expected mappings include PostgreSQL turning "ffffff" into US and "fff" into MS and wrapping a
// literal T in double quotes, Oracle adding TZH:TZM for TZR, SQLite and Azure SQL keeping the
// format unchanged, and Oracle's "detect per record" only changing case.
TEST(DBDateFormatParsers, NormalizeFormatInEachNotation) {
  const FormatCase cases[] = {
      {"MySQL", "yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
      {"MySQL", "dd mon yyyy hh:mi:ss AM", "%d %M %Y %h:%i:%s %p"},
      {"PostgreSQL", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.US"},
      {"PostgreSQL", "yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD HH24:MI:SS.MS"},
      {"PostgreSQL", "yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},
      {"Redshift", "yyyy-mm-dd hh24:mi:ss.ff", "YYYY-MM-DD HH24:MI:SS.MS"},
      {"Oracle", "yyyy-mm-ddThh24:mi:ss.fffTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM"},
      {"Oracle", "yyyy-mm-ddThh24:mi:ssZ", "YYYY-MM-DD\"T\"HH24:MI:SS\"Z\""},
      {"Oracle", "detect per record", "DETECT PER RECORD"},
      {"DB2", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
      {"Access", "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"},
      {"DBF", "dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy hh:mi:ss"},
      {"SQL Server", "yyyy-mm-dd hh24:mi:ss.f", "yyyy-mm-dd hh:mi:ss.n"},
      {"SQLite", "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh24:mi:ss.fff"},
      {"Azure SQL", "yyyy-mm-dd hh24:mi", "yyyy-mm-dd hh24:mi"},
  };
  // All rows share this one EXPECT, so the streamed database and format are what identify a
  // failing row.
  for (const auto& c : cases) EXPECT_EQ(ParserOf(c.DB)->NormalizeFormat(c.Format), c.Expected) << c.DB << " " << c.Format;
}

// Like FormatCase plus the field type, because the translation depends on it: Oracle with "ffffff"
// gives the plain FF6 mask for ftTimeStamp but a TO_DATE wrapper for ftDateTime.
struct TranslateCase {
  const char* DB;
  const char* Format;
  TFieldType Type;
  const char* Expected;
};

TEST(DBDateFormatParsers, TranslateFormatForTheStringToDateFunction) {
  // The shared tail of the Oracle ftDateTime expectations: the outer TO_DATE reads the to_char
  // result back with the same whole-second mask, so tz and ff differ only in their inner parse
  // call.
  const std::string toDate = ",'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')";
  const std::string tz = "TO_DATE(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM')" + toDate;
  // For ftTimeStamp the wrapper keeps the fraction: the outer call is TO_TIMESTAMP with the FF6
  // mask rather than TO_DATE with whole seconds.
  const std::string tzStamp =
      "TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM'),"
      "'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')";
  const std::string ff = "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF6')" + toDate;
  // The c_str pointers taken from tz, tzStamp and ff stay valid because those strings live until
  // the end of this test, past every use of the array.
  const TranslateCase cases[] = {
      {"MySQL", "Excel DateTime", ftDateTime, "%Y-%m-%d %H:%i:%s"},
      {"MySQL", "Excel Time", ftTime, "%H:%i:%s"},
      {"MySQL", "yyyy-mm-dd AM hh:mi:ss", ftDateTime, "%Y-%m-%d %h:%i:%s %p"},
      {"MySQL", "dy, dd mon yyyy hh24:mi:ss TZR", ftDateTime, "%d %M %Y %H:%i:%s"},
      {"MySQL", "ISODate", ftDateTime, "%Y-%m-%dT%H:%i:%s.%f"},
      {"PostgreSQL", "Excel Date", ftDate, "YYYY-MM-DD"},
      {"PostgreSQL", "yyyy-mm-dd hh24:mi:ssTZR", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"DB2", "yyyy-mm-ddThh24:mi:ss", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"DB2", "yyyy-mm-ddThh24:mi:ssZ", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"Oracle", "yyyy-mm-ddThh24:mi:ss.fffTZR", ftDateTime, tz.c_str()},
      {"Oracle", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM", ftDateTime, tz.c_str()},
      {"Oracle", "yyyy-mm-ddThh24:mi:ss.fffTZR", ftTimeStamp, tzStamp.c_str()},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.ffffff", ftDateTime, ff.c_str()},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.ffffff", ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF6"},
      {"Oracle", "Excel DateTime", ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"Access", "dd.mm.yyyy", ftDate, "dd.mm.yyyy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParserOf(c.DB)->TranslateFormat(c.Format, c.Type), c.Expected) << c.DB << " " << c.Format;
}

// One row: database, format, raw value, and the text that should reach the database.
struct ValueCase {
  const char* DB;
  const char* Format;
  const char* Value;
  const char* Expected;
};

// Expectations span Access rewriting to ISO order, DBF lacking three of those rewrites, SQL Server
// swapping day and month ("17/05/20" gives "05-17-2020"), MySQL and Oracle cutting fractions to
// six digits with only Oracle keeping the offset, and SQLite padding and going to 24 hours
// ("3:04:05 PM" gives "15:04:05") while trimming a text that is no date.
TEST(DBDateFormatParsers, ConvertValueRewritesWhatTheDatabaseCannotRead) {
  const ValueCase cases[] = {
      // Access and DBF: table A, then chain A.
      {"Access", "yyyymmdd", "20200517", "2020-05-17"},
      {"Access", "yyyymm", "202005", "2020-05-01"},
      {"Access", "dd.mm.yyyy", "17.05.2020", "17-05-2020"},
      {"Access", "dd/mm/yy", "17/05/20", "20-05-17"},
      {"Access", "dd.mm.yyyy hh24:mi:ss", "17.05.2020 10:20:30", "2020-05-17 10:20:30"},
      {"Access", "yyyymmddhh24miss", "20200517102030", "2020-05-17 10:20:30"},
      {"Access", "yyyy_mm_dd hh24_mi_ss", "2020_05_17 10_20_30", "2020-05-17 10:20:30"},
      {"Access", "yyyy-mm-ddThh24:mi:ss.fff", "2020-05-17T10:20:30.123", "2020-05-17 10:20:30"},
      {"Access", "yyyy:mm:dd hh24:mi:ss", "2020:05:17 10:20:30", "2020-05-17 10:20:30"},
      {"Access", "yyyy-mm-dd hh24:mi:ss UTC", "2020-05-17 10:20:30 UTC", "2020-05-17 10:20:30"},
      {"Access", "dy mon dd hh24:mi:ss TZR yyyy", "Mon May 17 10:20:30 +0000 2020", "may 17  2020 10:20:30"},
      {"Access", "dd/mon/yyyy:hh24:mi:ss TZR", "17/May/2020:10:20:30 +0200", "17/may/2020 10:20:30"},
      // DBF lacks three of Access' conversions: the value reaches the chain as it is.
      {"DBF", "dd/mon/yyyy:hh24:mi:ss TZR", "17/May/2020:10:20:30 +0200", "17/may/2020:10:20:30"},
      // SQL Server: table B, then chain B.
      {"SQL Server", "dd/mm/yy", "17/05/20", "05-17-2020"},
      {"SQL Server", "dd/mm/yy", "7/5/20", "5-7-2020"},
      {"SQL Server", "dd mon yyyy", "17 May 2020", "2020-5-17"},
      {"SQL Server", "dd/mm/yyyy", "17/05/2020", "2020-05-17"},
      {"SQL Server", "yyyy-mm", "2020-05", "2020-05-01"},
      {"SQL Server", "dd-mon-yy", "17-May-20", "2020-5-17"},
      {"SQL Server", "yyyy/mm/dd AM hh:mi:ss", "2020/05/17 PM 10:20:30", "2020/05/17 10:20:30 PM"},
      {"SQL Server", "dy, dd mon yyyy", "Sun, 17 May 2020", "2020-5-17"},
      {"SQL Server", "dy, dd mon yyyy hh24:mi:ss TZR", "Sun, 17 May 2020 10:20:30 +0000", "2020-5-17 10:20:30"},
      {"SQL Server", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Sun May 17 2020 10:20:30 GMT+0000", "2020-5-17 10:20:30"},
      {"SQL Server", "dy mon dd hh24:mi:ss TZR yyyy", "Sun May 17 10:20:30 +0000 2020", "2020-5-17 10:20:30"},
      {"SQL Server", "dd-mon-yy hh.mi.ss.ffffff AM", "17-May-20 10.20.30.123456 PM", "2020-5-17 10:20:30.123456 pm"},
      {"SQL Server", "yyyy-mm-dd hh24:mi:ss UTC", "2020-05-17 10:20:30 UTC", "2020-05-17 10:20:30"},
      // MySQL
      {"MySQL", "yyyy-mm-dd hh24:mi:ss.fffffff", "2020-05-17 10:20:30.1234567", "2020-05-17 10:20:30.123456"},
      {"MySQL", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-05-17 10:20:30.1234567 +02:00",
       "2020-05-17 10:20:30.123456"},
      {"MySQL", "yyyy-mm-dd AM hh:mi:ss", "2020-05-17 PM 10:20:30", "2020-05-17 10:20:30 PM"},
      {"MySQL", "dy mon dd hh24:mi:ss TZR yyyy", "Mon May 17 10:20:30 +0000 2020", "may 17 10:20:30 2020"},
      {"MySQL", "yyyy-mm-ddThh24:mi:ssTZR", "2020-05-17T10:20:30+02:00", "2020-05-17T10:20:30"},
      // Oracle
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.fffffff", "2020-05-17 10:20:30.1234567", "2020-05-17 10:20:30.123456"},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-05-17 10:20:30.1234567 +02:00",
       "2020-05-17 10:20:30.123456 +02:00"},
      {"Oracle", "ISODate", "ISODate(\"2020-05-17T10:20:30.000Z\")", "2020-05-17T10:20:30.000Z"},
      // PostgreSQL and DB2
      {"PostgreSQL", "yyyy-mm-ddThh24:mi:ssTZR", "2020-05-17T10:20:30+02:00", "2020-05-17T10:20:30"},
      {"DB2", "yyyy-mm-ddThh24:mi:ssZ", "2020-05-17T10:20:30Z", "2020-05-17 10:20:30"},
      // SQLite: ISO texts with two-digit parts.
      {"SQLite", "mm/dd/yyyy hh:mi:ss AM", "5/7/2020 3:04:05 PM", "2020-05-07 15:04:05"},
      {"SQLite", "mm/dd/yyyy hh:mi:ss AM", "5/7/2020 12:04:05 AM", "2020-05-07 00:04:05"},
      {"SQLite", "dd.mm.yyyy", "7.5.2020", "2020-05-07"},
      {"SQLite", "dd mon yyyy", "17 May 2020", "2020-05-17"},
      {"SQLite", "yyyy-mm-dd hh24:mi:ss.fff", "2020-05-17 10:20:30.123", "2020-05-17 10:20:30.123"},
      {"SQLite", "hh24:mi:ss", "9:05:00", "09:05:00"},
      {"SQLite", "yyyymm", "202005", "202005"},
      {"SQLite", "Excel Date", "45000", "2023-03-15"},
      {"SQLite", "yyyy-mm-dd", " not a date ", "not a date"},
      // The base parser for the names without one of their own.
      {"Azure SQL", "Excel DateTime", "45000.25", "2023-03-15 06:00:00"},
  };
  for (const auto& c : cases) {
    // A new parser per row, so no row can depend on state a previous conversion left behind.
    auto parser = ParserOf(c.DB);
    EXPECT_EQ(parser->ConvertValue(c.Value, c.Format), c.Expected) << c.DB << " " << c.Format << " " << c.Value;
  }
}

// ConvertValue must also accept a format already in PostgreSQL notation as NormalizeFormat returns
// it; the -05:00 offset is still removed.
TEST(DBDateFormatParsers, ConvertValueAcceptsTheFormatInTheDatabaseNotation) {
  auto parser = ParserOf("PostgreSQL");
  std::string format = parser->NormalizeFormat("yyyy-mm-ddThh24:mi:ssTZR");
  EXPECT_EQ(parser->ConvertValue("2020-05-17T10:20:30-05:00", format), "2020-05-17T10:20:30");
}

// SYSDATE, in either letter case, becomes the current moment in the requested mask, so only the
// shape is checked; with FF6 the six fraction digits are expected to be zeros.
TEST(DBDateFormatParsers, OracleSysdateIsTheMomentInTheRequestedFormat) {
  auto parser = ParserOf("Oracle");
  EXPECT_THAT(parser->ConvertValue("SYSDATE", "YYYY-MM-DD HH24:MI:SS"),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_THAT(parser->ConvertValue("sysdate", "YYYY-MM-DD HH24:MI:SS.FF6"),
              testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}.000000"));
}

// Normalizes the same format before and after an Auto Detect conversion and expects identical
// text, for both Oracle and PostgreSQL.
TEST(DBDateFormatParsers, NormalizingNeverDependsOnAnEarlierConversion) {
  for (const char* db : {"Oracle", "PostgreSQL"}) {
    auto parser = ParserOf(db);
    std::string before = parser->NormalizeFormat("yyyy-mm-ddThh24:mi:ss");
    parser->ConvertValue("2020-05-17", "Auto Detect");
    EXPECT_EQ(parser->NormalizeFormat("yyyy-mm-ddThh24:mi:ss"), before) << db;
  }
}

// Index 0 is Auto Detect, so finding the MySQL-notation default at index 1 or later shows the list
// entries themselves are in MySQL notation.
TEST(DBDateFormatParsers, TheFormatListIsInTheDatabaseNotation) {
  auto parser = ParserOf("MySQL");
  EXPECT_EQ(parser->FormatList()[0], "Auto Detect");
  EXPECT_GE(parser->FormatList().IndexOf("%Y-%m-%d %H:%i:%s"), 1);
  EXPECT_EQ(parser->GetDefaultFormat(), "%Y-%m-%d %H:%i:%s");
}

// The static CreateDateFormatParser hook is replaced by the factory's and restored at the end;
// EXPECT failures do not leave the test, so the restore still runs after them.
TEST(DBDateFormatParsers, TableStructureTakesTheParserOfItsDatabaseType) {
  auto saved = TTableStruct::CreateDateFormatParser;
  TTableStruct::CreateDateFormatParser = TDBConvertObjectFactory::CreateDateFormatParser;
  TTableStruct table;
  table.SetDBType("Oracle");
  EXPECT_NE(dynamic_cast<TOracleDateFormatParser*>(&table.GetDateFormatParser()), nullptr);
  // Changing the type to ODBC must replace the Oracle parser rather than keep the one made for the
  // earlier type.
  table.SetDBType("ODBC");
  EXPECT_EQ(dynamic_cast<TOracleDateFormatParser*>(&table.GetDateFormatParser()), nullptr);
  TTableStruct::CreateDateFormatParser = saved;
}

// The outputs show the fields of t as year, month, day, hour, minute, second and millisecond (7
// prints as ".007"); AM/PM turns hh to 12 hours ("15" gives "03"), mm after hh gives minutes, and
// double-quoted text is copied literally.
TEST(FormatDateTimeText, PlatformSpecifiers) {
  TLocalTime t{2020, 5, 17, 15, 4, 5, 7};
  EXPECT_EQ(FormatDateTimeText("YYYY-MM-DD HH:NN:SS", t), "2020-05-17 15:04:05");
  EXPECT_EQ(FormatDateTimeText("d/m/yy h:nn:ss.zzz", t), "17/5/20 15:04:05.007");
  EXPECT_EQ(FormatDateTimeText("ddd, dd mmm yyyy hh:nn AM/PM", t), "Sun, 17 May 2020 03:04 PM");
  EXPECT_EQ(FormatDateTimeText("hh:mm \"hh\"", t), "15:04 hh");
}

}  // namespace
}  // namespace quarlen
