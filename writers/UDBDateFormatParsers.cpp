// Date-format parsers of the target databases: notation rules, string-to-date texts,
// cleaning chains and the hand conversions of the formats each database cannot read.
#include "writers/UDBDateFormatParsers.h"

#include <cstdio>

#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

// ---- small text helpers -------------------------------------------------------------------

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  std::string result(text);
  size_t at = result.find(from);
  // Only the first occurrence is replaced; when from is absent, the text comes back unchanged.
  if (at != std::string::npos) result.replace(at, from.size(), to);
  return result;
}

// A run of n "f" (12 down to 1), first occurrence each, replaced by replacement(n).
template <class Fn>
std::string ReplaceFractionRuns(std::string text, Fn replacement) {
  // Longer runs go first so that a whole run is replaced in one piece. For example, with "FF"+n as
  // the replacement, "ss.ffffff" becomes "ss.FF6" rather than having its first "f" replaced alone.
  for (int n = 12; n >= 1; --n) {
    std::string run(static_cast<size_t>(n), 'f');
    if (text.find(run) != std::string::npos) text = ReplaceFirst(text, run, replacement(n));
  }
  return text;
}

// Every `letter` enclosed in double quotes, an enclosure already there kept single.
std::string QuoteLetter(const std::string& text, char letter) {
  std::string plain(1, letter);
  std::string quoted = "\"" + plain + "\"";
  std::string result = StringReplace(text, plain, quoted);
  // The plain letter is quoted everywhere first, so one that was already quoted ends up doubly
  // enclosed. The second replacement collapses that back, so "\"T\"" stays "\"T\"".
  return StringReplace(result, "\"" + quoted + "\"", quoted);
}

// The check is case-insensitive, so "Detect" and "DETECT" both count.
bool HasDetect(std::string_view format) { return StrContains(UpperCase(format), "DETECT"); }

std::string Mid(const std::string& text, size_t pos, size_t count = std::string::npos) {
  // A start at or past the end gives an empty string instead of letting substr throw.
  return pos >= text.size() ? std::string() : text.substr(pos, count);
}

// Only a single character is padded: "5" becomes "05", while "" stays "".
std::string TwoDigits(const std::string& part) { return part.size() == 1 ? "0" + part : part; }

// For example "2020" gives "20"; a year of two characters or fewer is kept as it is.
std::string LastTwo(const std::string& year) { return year.size() > 2 ? year.substr(year.size() - 2) : year; }

std::string AfterFirstBlank(const std::string& text) {
  size_t at = text.find(' ');
  // Without a blank the result is empty, whereas BeforeFirstBlank then returns the whole text.
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

std::string BeforeFirstBlank(const std::string& text) { return text.substr(0, text.find(' ')); }

// The Excel pseudo formats in the notation of a database that upper-cases its formats.
std::string ReplaceUpperExcelFormats(std::string r) {
  // DATETIME must be replaced before DATE, which is its prefix; otherwise "EXCEL DATETIME" would
  // turn into "YYYY-MM-DDTIME".
  r = StringReplace(r, "EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS");
  r = StringReplace(r, "EXCEL DATE", "YYYY-MM-DD");
  return StringReplace(r, "EXCEL TIME", "HH24:MI:SS");
}

// " TZR" is removed first so that the blank before the zone token goes with it.
std::string RemoveZoneTokens(std::string r) { return StringReplace(StringReplace(r, " TZR", ""), "TZR", ""); }

std::string AccessRule(std::string_view format) {
  // hh24 becomes hh, and every "f" becomes "n".
  return StringReplace(StringReplace(format, "hh24", "hh"), "f", "n");
}

// The parts of the current value by its format: year (4 digits), month, day, time texts.
struct TParts {
  bool Ok = false;
  TDateParts P;
  std::string Date() const { return P.Year + "-" + P.Month + "-" + P.Day; }
  std::string Time() const { return P.Hour + ":" + P.Minute + ":" + P.Second; }
};

// Moves a meridian standing between the date and the time ("2020/05/17 PM 10:20:30") to the end.
std::string MoveDesignatorToEnd(const std::string& value) {
  // A value with fewer than two blanks is returned unchanged. For example, "2020/05/17 PM
  // 10:20:30" gives "2020/05/17" + " " + "10:20:30" + " " + "PM".
  size_t first = value.find(' ');
  if (first == std::string::npos) return value;
  size_t second = value.find(' ', first + 1);
  if (second == std::string::npos) return value;
  std::string designator = value.substr(first + 1, second - first - 1);
  return value.substr(0, first) + " " + Trim(value.substr(second + 1)) + " " + designator;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  // Runs of blanks count as one separator, so no empty words are produced.
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// These are the formats Access and DBF convert by hand; their spelling must match FEffectiveFormat
// exactly, because ConvertOwnFormat compares them with ==.
const char* const kTableA[] = {
    "yyyy.mm.dd", "dd.mm.yyyy", "yyyymmdd", "yyyymm", "yymmdd", "dd/mm/yy", "dd.mm.yy", "dd-mm-yy", "yy.mm.dd",
    "yy/mm/dd", "dd mon yy", "mon dd, yy", "yyyy-mm-ddThh24:mi:ss.fff", "mm.dd.yyyy hh24.mi.ss",
    "dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss", "dd.mm.yyyy.", "yyyymmdd hh24:mi:ss",
    "yyyy_mm_dd_hh24:mi:ss", "yyyy-mm-dd-hh24.mi.ss.ffffff", "yyyy-mm-dd hh24.mi.ss.ff", "yyyy.mm.dd hh24:mi:ss.fff",
    "yyyymmddhh24miss", "yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR",
    "dy mon dd hh24:mi:ss TZR yyyy", "yyyy-mm-dd hh24:mi:ss UTC"};
// Access only: DBF has no conversion for these.
const char* const kTableAAccessOnly[] = {"yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss",
                                         "dd/mon/yyyy:hh24:mi:ss TZR"};

// This is the SQL Server list. Each entry needs a branch in
// TMsSqlDateFormatParser::ConvertOwnFormat, or the value passes through only trimmed.
const char* const kTableB[] = {
    "dd/mm/yyyy", "dd.mm.yyyy", "dd-mm-yyyy", "dd.mm.yyyy.", "yy.mm.dd", "yy/mm/dd", "dd/mm/yy", "dd.mm.yy",
    "dd-mm-yy", "mm/dd/yy", "mm-dd-yy", "mm.dd.yyyy hh24.mi.ss", "dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss",
    "dd/mm/yyyy hh:mi:ss AM", "dd/mm/yyyy hh24.mi", "dd-mm-yy hh24:mi", "yyyy_mm_dd_hh24:mi:ss",
    "yyyy_mm_dd hh24:mi:ss", "yyyy mm dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss", "yyyymmddhh24miss", "yyyymm",
    "yyyy-mm", "yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR", "yyyy-mm-dd-hh24.mi.ss.ffffff",
    "yyyy/mm/dd AM hh:mi:ss", "mm/dd/yy hh:mi AM", "mm/dd/yy hh:mi:ss AM", "mm/dd/yy hh24:mi:ss", "dd mon yy",
    "dd-mon-yy", "dd mon yyyy", "dd-mon-yyyy", "dd mon yyyy hh24:mi:ss:fff", "dy, dd mon yyyy",
    "dy, dd mon yyyy hh24:mi:ss TZR", "dy mon dd yyyy hh24:mi:ss GMTTZR", "dd-mon-yy hh.mi.ss.ffffff AM",
    "dy mon dd hh24:mi:ss TZR yyyy", "dd/mon/yyyy:hh24:mi:ss TZR", "yyyy-mm-dd hh24:mi:ss UTC"};

bool Is(const std::string& format, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (format == name) return true;
  return false;
}

// "Mon May 17 10:20:30 +0000 2020", cut from the right: year, zone, time and what is left.
struct TRightCut {
  bool Ok = false;
  std::string Rest, Time, Zone, Year;
};

TRightCut CutFromRight(const std::string& value) {
  TRightCut cut;
  // The minimum is the year (4), a blank, the zone (5), a blank and the time (8). Tracing the
  // example: Year "2020", Zone "+0000", Time "10:20:30", and Rest "Mon May 17 " with its trailing
  // blank.
  if (value.size() < 4 + 1 + 5 + 1 + 8) return cut;
  cut.Year = value.substr(value.size() - 4);
  std::string left = TrimRight(value.substr(0, value.size() - 4));
  if (left.size() < 5 + 1 + 8) return cut;
  cut.Zone = left.substr(left.size() - 5);
  left = TrimRight(left.substr(0, left.size() - 5));
  if (left.size() < 8) return cut;
  cut.Time = left.substr(left.size() - 8);
  cut.Rest = left.substr(0, left.size() - 8);
  cut.Ok = true;
  return cut;
}

}  // namespace

// ---- Access and DBF -----------------------------------------------------------------------

void TAccessDateFormatParser::InitOwnFormats() {
  for (const char* f : kTableA) OwnFormats.Add(f);
  for (const char* f : kTableAAccessOnly) OwnFormats.Add(f);
}

void TDBFDateFormatParser::InitOwnFormats() {
  for (const char* f : kTableA) OwnFormats.Add(f);
}

void TAccessDateFormatParser::ConvertOwnFormat() {
  const std::string& f = FEffectiveFormat;
  std::string v = Trim(FCurrentValue);
  TParts parts;
  parts.Ok = ReadDateParts(v, f, parts.P);
  std::string result = v;
  // These two formats are rewritten before the parse check, so their dots become dashes even when
  // the parts could not be read.
  if (Is(f, {"yyyy.mm.dd", "dd.mm.yyyy"})) {
    result = StringReplace(v, ".", "-");
  } else if (!parts.Ok) {
    return;  // the value does not have its column's format: left for the database to refuse
  } else if (f == "yyyymmdd" || f == "dd.mm.yyyy.") {
    result = parts.Date();
  } else if (f == "yyyymm") {
    // A month-only value is completed with the first day, for example "202005" becomes
    // "2020-05-01".
    result = parts.P.Year + "-" + parts.P.Month + "-01";
  } else if (Is(f, {"yymmdd", "dd/mm/yy", "dd.mm.yy", "dd-mm-yy"})) {
    result = LastTwo(parts.P.Year) + "-" + parts.P.Month + "-" + parts.P.Day;
  } else if (Is(f, {"yy.mm.dd", "yy/mm/dd"})) {
    result = StringReplace(StringReplace(v, ".", "-"), "/", "-");
  } else if (Is(f, {"dd mon yy", "mon dd, yy"})) {
    result = LastTwo(parts.P.Year) + " " + parts.P.MonthWord + " " + parts.P.Day;
  } else if (f == "yyyy-mm-ddThh24:mi:ss.fff") {
    result = StringReplace(v, "T", " ");
  } else if (f == "mm.dd.yyyy hh24.mi.ss") {
    // For example "05.17.2020 10.20.30" becomes "05/17/2020 10:20:30".
    result = StringReplace(BeforeFirstBlank(v), ".", "/") + " " + StringReplace(AfterFirstBlank(v), ".", ":");
  } else if (Is(f, {"dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss", "yyyymmdd hh24:mi:ss"})) {
    result = parts.Date() + " " + Trim(AfterFirstBlank(v));
  } else if (Is(f, {"yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss", "yyyymmddhh24miss"})) {
    result = parts.Date() + " " + parts.Time();
  } else if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff") {
    // For example "2020-05-17-10.20.30.123456": the first 10 characters, a blank, then everything
    // from position 11, giving "2020-05-17 10.20.30.123456".
    if (v.size() > 18) result = v.substr(0, 10) + " " + Mid(v, 11);
  } else if (Is(f, {"yyyy-mm-dd hh24.mi.ss.ff", "yyyy.mm.dd hh24:mi:ss.fff"})) {
    if (v.size() >= 22) {
      // Only the first 19 characters are kept, so the fraction is dropped. For the dotted form,
      // "2020.05.17 10:20:30" then becomes "2020-05-17 10:20:30".
      result = v.substr(0, 19);
      if (f == "yyyy.mm.dd hh24:mi:ss.fff") result = StringReplace(result, ".", "-");
    }
  } else if (f == "yyyy:mm:dd") {
    result = StringReplace(v, ":", "-");
  } else if (Is(f, {"yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR"})) {
    result = StringReplace(BeforeFirstBlank(v), ":", "-") + " " + AfterFirstBlank(v);
  } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    TRightCut cut = CutFromRight(v);
    if (cut.Ok) result = cut.Rest + " " + cut.Year + " " + cut.Time + " " + cut.Zone;
  } else if (f == "dd/mon/yyyy:hh24:mi:ss TZR") {
    result = StrBefore(v, ":") + " " + StrAfter(v, ":");
  } else if (f == "yyyy-mm-dd hh24:mi:ss UTC") {
    result = StrContains(v, " UTC") ? StrBefore(v, " UTC") : v;
  }
  // A format with no branch still has its value written back trimmed.
  FCurrentValue = result;
}

void TAccessDateFormatParser::CleanValue() {
  // Month names and AM/PM are translated before the strippers run, and the weekday is removed
  // last.
  TranslateMonthNames();
  TranslateAmPm();
  RemoveISODateWrapper();
  RemoveTimeZone();
  RemoveTrailingZ();
  RemoveFraction();
  ReplaceTSeparator();
  RemoveWeekDay();
}

std::string TAccessDateFormatParser::NormalizeFormat(std::string_view format) { return AccessRule(format); }

// ---- SQL Server ---------------------------------------------------------------------------

void TMsSqlDateFormatParser::InitOwnFormats() {
  for (const char* f : kTableB) OwnFormats.Add(f);
}

void TMsSqlDateFormatParser::ConvertOwnFormat() {
  const std::string& f = FEffectiveFormat;
  std::string v = Trim(FCurrentValue);
  TParts parts;
  parts.Ok = ReadDateParts(v, f, parts.P);
  const TDateParts& p = parts.P;
  std::string result = v;
  if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    // Weekday, year, month word, day and time; the zone goes (SQL Server's datetime has none)
    // and the chain drops the weekday.
    TRightCut cut = CutFromRight(v);
    std::vector<std::string> words = Words(cut.Rest);
    if (cut.Ok && words.size() >= 3)
      result = words[0] + " " + cut.Year + "-" + words[1] + "-" + words[2] + " " + cut.Time;
  } else if (f == "yyyy/mm/dd AM hh:mi:ss") {
    // The guard of 21 characters is the length of the example in MoveDesignatorToEnd, "2020/05/17
    // PM 10:20:30", minus one.
    if (v.size() >= 21) result = MoveDesignatorToEnd(v);
  } else if (f == "dd/mon/yyyy:hh24:mi:ss TZR") {
    // Only the first colon, the one after the year, becomes a blank: "17/May/2020:10:20:30 +0000"
    // becomes "17/May/2020 10:20:30 +0000".
    result = ReplaceFirst(v, ":", " ");
  } else if (f == "yyyy-mm-dd hh24:mi:ss UTC") {
    result = Trim(ReplaceFirst(v, "UTC", ""));
  } else if (Is(f, {"yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR"})) {
    std::string date = BeforeFirstBlank(v);
    // Colons are replaced only in the date part; the time keeps its colons. For example
    // "2020:05:17 10:20:30" becomes "2020-05-17 10:20:30".
    result = StringReplace(date, ":", "-") + v.substr(date.size());
  } else if (f == "mm.dd.yyyy hh24.mi.ss") {
    result = StringReplace(BeforeFirstBlank(v), ".", "/") + " " + StringReplace(AfterFirstBlank(v), ".", ":");
  } else if (!parts.Ok) {
    return;  // the value does not have its column's format: left for the database to refuse
  } else if (Is(f, {"dd/mm/yyyy", "dd.mm.yyyy", "dd-mm-yyyy", "dd.mm.yyyy."})) {
    result = parts.Date();
  } else if (Is(f, {"yy.mm.dd", "yy/mm/dd", "dd/mm/yy", "dd.mm.yy", "dd-mm-yy", "mm/dd/yy", "mm-dd-yy"})) {
    // Every two-digit-year format is written month first. For example, with "dd/mm/yy", the value
    // "17/05/20" gives p.Month + "-" + p.Day + "-" + p.Year.
    result = p.Month + "-" + p.Day + "-" + p.Year;
  } else if (Is(f, {"dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss", "dd/mm/yyyy hh:mi:ss AM",
                    "dd-mm-yy hh24:mi", "mm/dd/yy hh:mi AM", "mm/dd/yy hh:mi:ss AM", "mm/dd/yy hh24:mi:ss"})) {
    result = parts.Date() + " " + Trim(AfterFirstBlank(v));
  } else if (f == "dd/mm/yyyy hh24.mi") {
    result = parts.Date() + " " + StringReplace(Trim(AfterFirstBlank(v)), ".", ":");
  } else if (Is(f, {"yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy mm dd hh24:mi:ss",
                    "yyyy_mm_dd hh24_mi_ss", "yyyymmddhh24miss"})) {
    result = parts.Date() + " " + parts.Time();
  } else if (Is(f, {"yyyymm", "yyyy-mm"})) {
    result = p.Year + "-" + p.Month + "-01";
  } else if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff") {
    // The fraction is added after a dot, so "2020-05-17-10.20.30.123456" becomes "2020-05-17
    // 10:20:30.123456" when the parts read as in the value.
    if (v.size() > 20) result = parts.Date() + " " + parts.Time() + "." + p.Fraction;
  } else if (Is(f, {"dd mon yy", "dd-mon-yy", "dd mon yyyy", "dd-mon-yyyy"})) {
    result = p.Year + "-" + p.MonthWord + "-" + p.Day;
  } else if (f == "dd mon yyyy hh24:mi:ss:fff") {
    result = p.Year + "-" + p.MonthWord + "-" + p.Day + " " + parts.Time() + "." + p.Fraction;
  } else if (f == "dd-mon-yy hh.mi.ss.ffffff AM") {
    result = p.Year + "-" + p.MonthWord + "-" + p.Day + " " + parts.Time() + "." + p.Fraction + " " + p.AmPm;
  } else if (Is(f, {"dy, dd mon yyyy", "dy, dd mon yyyy hh24:mi:ss TZR", "dy mon dd yyyy hh24:mi:ss GMTTZR"})) {
    // The weekday stays in front with its separator, for the chain to drop.
    std::string weekday = StrContains(f, "dy,") ? StrBefore(v, ",") + ", " : BeforeFirstBlank(v) + " ";
    result = weekday + p.Year + "-" + p.MonthWord + "-" + p.Day;
    if (!p.Hour.empty()) result += " " + parts.Time();
  }
  FCurrentValue = result;
}

void TMsSqlDateFormatParser::CleanValue() {
  TranslateMonthNames();
  // Month names are translated first, so the numbering step sees the names it knows.
  MonthNamesToNumbers();
  TranslateAmPm();
  RemoveISODateWrapper();
  RemoveTimeZone();
  RemoveWeekDay();
}

std::string TMsSqlDateFormatParser::NormalizeFormat(std::string_view format) { return AccessRule(format); }

// ---- MySQL --------------------------------------------------------------------------------

void TMysqlDateFormatParser::InitOwnFormats() {
  // Every detection-table format that mentions TZR, in any case, is claimed, along with the four
  // formats listed below.
  for (const auto& row : DateDetectionTable())
    if (StrContains(UpperCase(row.Format), "TZR")) OwnFormats.Add(row.Format);
  for (const char* f : {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss",
                        "dy, dd mon yyyy"})
    OwnFormats.Add(f);
}

void TMysqlDateFormatParser::ConvertOwnFormat() {
  const std::string& f = FEffectiveFormat;
  if (f == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    // MySQL keeps six digits of a fraction.
    FCurrentValue = StrDropRight(Trim(FCurrentValue), 1);
  } else if (f == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
    RemoveTimeZone();
    // The zone is removed before the last character is dropped, so it is the seventh fraction
    // digit that goes rather than the end of the zone.
    FCurrentValue = StrDropRight(Trim(FCurrentValue), 1);
  } else if (f == "yyyy/mm/dd AM hh:mi:ss" || f == "yyyy-mm-dd AM hh:mi:ss") {
    FCurrentValue = MoveDesignatorToEnd(Trim(FCurrentValue));
  } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    // The year moves before the zone; the zone itself goes here, since after the year it no
    // longer follows the time where the cleaning chain looks for it.
    TRightCut cut = CutFromRight(Trim(FCurrentValue));
    if (cut.Ok) FCurrentValue = cut.Rest + cut.Time + " " + cut.Year;
  }
}

void TMysqlDateFormatParser::CleanValue() {
  TranslateMonthNames();
  TranslateAmPm();
  RemoveISODateWrapper();
  RemoveTimeZone();
  RemoveWeekDay();
}

std::string TMysqlDateFormatParser::NormalizeFormat(std::string_view format) {
  std::string r(format);
  // "yyyy" must come before "yy", or it would become "%y%y"; likewise "hh24" must come before
  // "hh".
  static const char* const kPairs[][2] = {{"yyyy", "%Y"}, {"yy", "%y"},  {"mm", "%m"}, {"mon", "%M"},
                                          {"dy", "%w"},   {"dd", "%d"},  {"hh24", "%H"}, {"hh", "%h"},
                                          {"mi", "%i"},   {"ss", "%s"},  {"AM", "%p"}};
  for (const auto& pair : kPairs) r = StringReplace(r, pair[0], pair[1]);
  r = ReplaceFractionRuns(r, [](int) { return std::string("%f"); });
  // A longer run first becomes "%f", and then the one-"f" pass finds the f inside it. For example,
  // "ss.ffffff" gives "ss.%f" and then "ss.%%f", which this line turns back into "ss.%f".
  return StringReplace(r, "%%f", "%f");
}

std::string TMysqlDateFormatParser::TranslateFormat(std::string_view format, TFieldType) {
  std::string r = ExpandAndNormalizeFormat(format);
  r = StringReplace(r, "Excel DateTime", "%Y-%m-%d %H:%i:%s");
  r = StringReplace(r, "Excel Date", "%Y-%m-%d");
  r = StringReplace(r, "Excel Time", "%H:%i:%s");
  // The meridian is moved after the time, matching the value that ConvertOwnFormat gets from
  // MoveDesignatorToEnd.
  r = StringReplace(r, "%p %h:%i:%s", "%h:%i:%s %p");
  // The zone, GMT and weekday tokens are dropped from the format, and each one is removed together
  // with its blank or comma where present.
  for (const char* gone : {" TZR", "TZR", "GMT,", "%w,", "%w "}) r = StringReplace(r, gone, "");
  return Trim(r);
}

// ---- Oracle -------------------------------------------------------------------------------

void TOracleDateFormatParser::InitOwnFormats() {
  OwnFormats.Add("yyyy-mm-dd hh24:mi:ss.fffffff");
  OwnFormats.Add("yyyy-mm-dd hh24:mi:ss.fffffff TZR");
}

void TOracleDateFormatParser::ConvertOwnFormat() {
  std::string v = Trim(FCurrentValue);
  if (FEffectiveFormat == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    FCurrentValue = StrDropRight(v, 1);
  } else {
    // "2020-05-17 10:20:30.1234567 +02:00": the fraction cut to six digits, the zone kept.
    size_t dot = v.find('.');
    // A value without a dot is left as it is.
    if (dot == std::string::npos) return;
    size_t end = dot + 1;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9') ++end;
    // At most six digits are kept; a shorter fraction stays whole.
    std::string fraction = v.substr(dot + 1, std::min<size_t>(end - dot - 1, 6));
    std::string zone = Trim(v.substr(end));
    FCurrentValue = v.substr(0, dot + 1) + fraction + (zone.empty() ? "" : " " + zone);
  }
}

void TOracleDateFormatParser::CleanValue() {
  TranslateAmPm();
  TranslateMonthNames();
  RemoveISODateWrapper();
  // All values other than SYSDATE (in any case, with blanks trimmed) leave here after the three
  // cleaning steps.
  if (LowerCase(Trim(FCurrentValue)) != "sysdate") return;
  // SYSDATE stands for the moment of the conversion, written in the requested format.
  std::string layout = FRequestedFormat;
  // Minutes are spelled NN because FormatDateTimeText reads an "m" that does not follow an hour as
  // a month. "24" is dropped so that HH24 becomes HH, and FF6 becomes six literal zeros.
  layout = StringReplace(StringReplace(layout, "MI", "NN"), "mi", "NN");
  layout = StringReplace(layout, "24", "");
  layout = StringReplace(layout, "FF6", "\"000000\"");
  if (Trim(layout).empty()) layout = "YYYY-MM-DD HH:NN:SS";
  FCurrentValue = FormatDateTimeText(layout, NowLocal());
}

std::string TOracleDateFormatParser::NormalizeFormat(std::string_view format) {
  std::string r = StringReplace(format, "TZR", "TZH:TZM");
  r = ReplaceFractionRuns(r, [](int n) { return "FF" + std::to_string(n); });
  // TZ and Time are lowered for the quoting step, so their T is not quoted. The final UpperCase
  // restores them.
  r = StringReplace(StringReplace(r, "TZ", "tz"), "Time", "time");
  // The test looks at the format at hand, never at an earlier conversion.
  if (!HasDetect(format)) {
    r = QuoteLetter(r, 'T');
    // Only a trailing Z is quoted, and lowering TZ above means it cannot be part of a zone token.
    if (!r.empty() && r.back() == 'Z') r = QuoteLetter(r, 'Z');
  }
  return UpperCase(r);
}

std::string TOracleDateFormatParser::TranslateFormat(std::string_view format, TFieldType fieldType) {
  std::string upper = UpperCase(format);
  // Excel formats are upper-cased as they stand so that ReplaceUpperExcelFormats finds their
  // upper-case names.
  std::string r = StrContains(upper, "EXCEL") ? upper : ExpandAndNormalizeFormat(format);
  r = ReplaceUpperExcelFormats(r);
  const std::string dateLayout = "YYYY-MM-DD HH24:MI:SS";
  const std::string stampLayout = "YYYY-MM-DD HH24:MI:SS.FF6";
  // ParamName stays in the text. The inner expression is printed with to_char and read back
  // through a fixed layout, as a TIMESTAMP with six fraction digits for ftTimeStamp fields and as
  // a DATE otherwise.
  auto toDateOrStamp = [&](const std::string& inner) {
    if (fieldType == ftTimeStamp)
      return "TO_TIMESTAMP(to_char(" + inner + ",'" + stampLayout + "'),'" + stampLayout + "')";
    return "TO_DATE(to_char(" + inner + ",'" + dateLayout + "'),'" + dateLayout + "')";
  };
  if (StrContains(r, "TZH:TZM")) return toDateOrStamp("TO_TIMESTAMP_TZ(ParamName,'" + r + "')");
  // A fraction in a format meant for a non-timestamp field needs TO_TIMESTAMP to read it, and the
  // result is then narrowed to a DATE. Any other format is returned as a bare layout.
  if (StrContains(r, "FF") && fieldType != ftTimeStamp) {
    std::string inner = "TO_TIMESTAMP(ParamName,'" + r + "')";
    return "TO_DATE(to_char(" + inner + ",'" + dateLayout + "'),'" + dateLayout + "')";
  }
  return r;
}

// ---- PostgreSQL and Redshift --------------------------------------------------------------

void TPostgresDateFormatParser::CleanValue() {
  TranslateAmPm();
  TranslateMonthNames();
  RemoveISODateWrapper();
  RemoveTimeZone();
}

std::string TPostgresDateFormatParser::NormalizeFormat(std::string_view format) {
  // A fraction run longer than 3 becomes US and one of 3 or fewer becomes MS. For example,
  // "ss.ffffff" gives "ss.US" and "ss.fff" gives "ss.MS".
  std::string r = ReplaceFractionRuns(std::string(format), [](int n) { return std::string(n > 3 ? "US" : "MS"); });
  r = StringReplace(StringReplace(r, "TZ", "tz"), "Time", "time");
  // Every T left after lowering TZ and Time is quoted as a literal, unless the format contains
  // DETECT.
  if (!HasDetect(format)) r = StringReplace(r, "T", "\"T\"");
  return UpperCase(r);
}

std::string TPostgresDateFormatParser::TranslateFormat(std::string_view format, TFieldType) {
  std::string upper = UpperCase(format);
  std::string r = StrContains(upper, "EXCEL") ? upper : ExpandAndNormalizeFormat(format);
  return RemoveZoneTokens(ReplaceUpperExcelFormats(r));
}

// ---- DB2 ----------------------------------------------------------------------------------

void TDB2DateFormatParser::CleanValue() {
  TranslateAmPm();
  TranslateMonthNames();
  RemoveISODateWrapper();
  RemoveTimeZone();
  ReplaceTSeparator();
  RemoveTrailingZ();
}

std::string TDB2DateFormatParser::NormalizeFormat(std::string_view format) {
  // For example "ss.ffffff" becomes "SS.FF6" and the whole format is upper-cased.
  return UpperCase(ReplaceFractionRuns(std::string(format), [](int n) { return "FF" + std::to_string(n); }));
}

std::string TDB2DateFormatParser::TranslateFormat(std::string_view format, TFieldType) {
  std::string r = RemoveZoneTokens(ReplaceUpperExcelFormats(UpperCase(ExpandAndNormalizeFormat(format))));
  // Only the first T, the date-time separator, becomes a blank, and a trailing Z is dropped below.
  // Both match ReplaceTSeparator and RemoveTrailingZ in this parser's cleaning chain.
  if (!HasDetect(format)) r = ReplaceFirst(r, "T", " ");
  if (!r.empty() && r.back() == 'Z') r.pop_back();
  return r;
}

// ---- SQLite -------------------------------------------------------------------------------

void TSqliteDateFormatParser::InitOwnFormats() {
  for (const auto& row : DateDetectionTable())
    if (!StrContains(LowerCase(row.Format), "excel") && row.Format != "yyyymm") OwnFormats.Add(row.Format);
}

void TSqliteDateFormatParser::ConvertOwnFormat() {
  if (FEffectiveFormat == "ISODate") return;
  TranslateAmPm();
  TranslateMonthNames();
  TDateParts p;
  // A value whose parts cannot be read is left as it is, and so are its translated month names and
  // AM/PM.
  if (!ReadDateParts(FCurrentValue, FEffectiveFormat, p)) return;  // not of its format: written as it is
  int hour = StrToIntDef(p.Hour, -1);
  std::string meridian = UpperCase(StringReplace(p.AmPm, ".", ""));
  // Dots are dropped from the meridian, so "p.m." counts as PM. When no meridian part was read,
  // any "PM" in the value counts.
  bool pm = meridian == "PM" || (meridian.empty() && StrContains(UpperCase(FCurrentValue), "PM"));
  // For example, hour 10 with PM becomes 22 and 12 with AM becomes 0. Hours 12 PM and 13 to 23 are
  // kept as they are.
  if (pm && hour >= 1 && hour <= 11) p.Hour = std::to_string(hour + 12);
  else if (meridian == "AM" && hour == 12) p.Hour = "0";
  // Each part only while the parts before it were read; two digits everywhere, so that the
  // texts sort and SQLite's date functions read them.
  std::string result;
  // For example year "2020", month "5" and day "7" give "2020-05-07"; a missing month also drops
  // the day.
  if (!p.Year.empty()) {
    result = p.Year;
    if (!p.Month.empty()) {
      result += "-" + TwoDigits(p.Month);
      if (!p.Day.empty()) result += "-" + TwoDigits(p.Day);
    }
  }
  if (!p.Hour.empty()) {
    std::string time = TwoDigits(p.Hour);
    if (!p.Minute.empty()) {
      time += ":" + TwoDigits(p.Minute);
      if (!p.Second.empty()) {
        time += ":" + TwoDigits(p.Second);
        if (!p.Fraction.empty()) time += "." + p.Fraction;
      }
    }
    // A time of its own (hh24:mi:ss) is kept rather than lost with the date it lacks.
    result = result.empty() ? time : result + " " + time;
  }
  // When no part was read, the value is kept as it is.
  if (!result.empty()) FCurrentValue = result;
}

// SQLite gets only a trim; the rest is done in ConvertOwnFormat.
void TSqliteDateFormatParser::CleanValue() { FCurrentValue = Trim(FCurrentValue); }

// ---- date/time formatting -----------------------------------------------------------------

std::string FormatDateTimeText(std::string_view format, const TLocalTime& t) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  auto weekday = [&] {
    // Sakamoto's method, 0 = Sunday.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = t.Year - (t.Month < 3 ? 1 : 0);
    // The month is 1-based: (Month + 11) % 12 maps January to offset index 0.
    return (y + y / 4 - y / 100 + y / 400 + offsets[(t.Month + 11) % 12] + t.Day) % 7;
  };
  auto pad = [](int v, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%0*d", width, v);
    return std::string(buffer);
  };
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // A run groups the same letter in either case, so "Mm" or "MMM" counts as one token of that
    // length.
    size_t run = 1;
    while (i + run < format.size() && (format[i + run] == c || format[i + run] == (lower - 32) ||
                                       format[i + run] == lower))
      ++run;
    // A quoted text is copied without its quotes, and an unclosed quote runs to the end of the
    // format.
    if (c == '"' || c == '\'') {
      size_t close = format.find(c, i + 1);
      if (close == std::string_view::npos) close = format.size();
      out.append(format.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (StartsText("AM/PM", format.substr(i))) {
      out += t.Hour < 12 ? "AM" : "PM";
      i += 5;
      continue;
    }
    if (StartsText("A/P", format.substr(i))) {
      out += t.Hour < 12 ? "A" : "P";
      i += 3;
      continue;
    }
    int hour12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
    // The whole format is checked, so an AM/PM anywhere makes every hour token print 12-hour time.
    bool twelve = StrContains(UpperCase(format), "AM/PM") || StrContains(UpperCase(format), "A/P");
    int hour = twelve ? hour12 : t.Hour;
    switch (lower) {
      // A run of 1 or 2 prints a two-digit year and longer runs print four digits, so "yyy" also
      // gives "2020".
      case 'y': out += run <= 2 ? pad(t.Year % 100, 2) : pad(t.Year, 4); break;
      case 'm':
        // An "m" run of 1 or 2 right after an hour token means minutes. For example "hh:mm" prints
        // the minute, while "dd.mm" prints the month.
        if (afterHour && run <= 2) out += pad(t.Minute, run == 1 ? 1 : 2);
        else if (run == 1) out += std::to_string(t.Month);
        else if (run == 2) out += pad(t.Month, 2);
        else if (run == 3) out += std::string(kMonths[t.Month - 1]).substr(0, 3);
        else out += kMonths[t.Month - 1];
        break;
      case 'd':
        if (run == 1) out += std::to_string(t.Day);
        else if (run == 2) out += pad(t.Day, 2);
        else if (run == 3) out += std::string(kDays[weekday()]).substr(0, 3);
        else out += kDays[weekday()];
        break;
      case 'h': out += run == 1 ? std::to_string(hour) : pad(hour, 2); break;
      case 'n': out += run == 1 ? std::to_string(t.Minute) : pad(t.Minute, 2); break;
      case 's': out += run == 1 ? std::to_string(t.Second) : pad(t.Second, 2); break;
      // A run of "z" shorter than 3 prints the milliseconds unpadded; a run of 3 or more pads them
      // to three digits.
      case 'z': out += run < 3 ? std::to_string(t.Millisecond) : pad(t.Millisecond, 3); break;
      default: out.append(format.substr(i, run)); break;
    }
    // Blanks, colons and dots keep the hour context alive, and any other token ends it.
    if (lower == 'h') afterHour = true;
    else if (lower != ' ' && lower != ':' && lower != '.') afterHour = false;
    i += run;
  }
  return out;
}

}  // namespace quarlen
