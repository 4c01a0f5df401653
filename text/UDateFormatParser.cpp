// Date-format parser: detection per value and per column, cleaning steps, Excel serial
// numbers and parsing by format.
#include "text/UDateFormatParser.h"

#include <cstdio>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

// For a detection-table format both pointers refer to the table row and the detector's regex;
// otherwise they point at this object's own OwnPattern and OwnRegex, so it stays where it was
// built, held by unique_ptr in FOtherPatterns.
struct TDateFormatParser::TCompiled {
  const TDatePattern* Pattern = nullptr;
  TRegex* Regex = nullptr;
  // Only for formats outside the detection table.
  TDatePattern OwnPattern;
  std::unique_ptr<TRegex> OwnRegex;
};

namespace {

// Compared against upper-cased detector answers, so the detector's "Cannot Detect" matches in any
// letter case.
const char* const kCannotDetect = "CANNOT DETECT";

// The three pseudo formats whose values are Excel serial numbers rather than date texts; matched
// exactly, letter case counting.
bool IsExcelFormat(std::string_view format) {
  return format == "Excel DateTime" || format == "Excel Date" || format == "Excel Time";
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Text inside ISODate("...") (word in any letter case); the text itself when it is not wrapped.
bool UnwrapISODate(const std::string& value, std::string& inner) {
  std::string upper = UpperCase(value);
  size_t open = upper.find("ISODATE(\"");
  if (open == std::string::npos) return false;
  // 9 is the length of ISODATE(" so start is the first character inside the quotes; the inner text
  // is cut from the original value, keeping its letter case: ISODate("2020-05-17T10:00:00Z") gives
  // 2020-05-17T10:00:00Z.
  size_t start = open + 9;
  size_t close = upper.find("\")", start);
  if (close == std::string::npos) return false;
  inner = value.substr(start, close - start);
  return true;
}

// Zero-padded to at least two digits: 7 gives "07", 123 stays "123".
std::string TwoDigits(int v) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02d", v);
  return buffer;
}

}  // namespace

// Maps each detector format to its table row; emplace keeps the first row when a format appears
// twice.
TDateFormatParser::TDateFormatParser() {
  const auto& table = DateDetectionTable();
  for (size_t i = 0; i < table.size(); ++i) FFormatRows.emplace(table[i].Format, i);
}

TDateFormatParser::~TDateFormatParser() = default;

// NormalizeFormat and InitOwnFormats are virtual, so this runs once the variant is fully
// constructed; later calls return at once. The list is "Auto Detect" followed by every distinct
// normalized format in table order.
void TDateFormatParser::Init() {
  if (FInitialized) return;
  FNormalizedFormats.clear();
  FNormalizedIndex.clear();
  for (const auto& row : DateDetectionTable()) {
    std::string normalized = NormalizeFormat(row.Format);
    auto it = FNormalizedIndex.find(normalized);
    if (it == FNormalizedIndex.end()) {  // a name met twice keeps its place, takes the later value
      FNormalizedIndex.emplace(normalized, FNormalizedFormats.size());
      FNormalizedFormats.emplace_back(normalized, row.Format);
    } else {
      FNormalizedFormats[it->second].second = row.Format;
    }
  }
  InitOwnFormats();
  FFormatList.Clear();
  FFormatList.Add("Auto Detect");
  for (const auto& [normalized, source] : FNormalizedFormats) FFormatList.Add(normalized);
  FInitialized = true;
}

void TDateFormatParser::CheckInit() const {
  // ConvertValue and ParseDateTime call this, so a parser built without Init or Create throws
  // instead of working with an empty normalized index.
  if (!FInitialized) throw Exception("TDateFormatParser used before Init");
}

std::string TDateFormatParser::FormatPattern(std::string_view format) const {
  auto it = FFormatRows.find(std::string(format));
  return it == FFormatRows.end() ? std::string() : DateDetectionTable()[it->second].Pattern;
}

std::string TDateFormatParser::SourceFormat(std::string_view normalizedFormat) const {
  auto it = FNormalizedIndex.find(std::string(normalizedFormat));
  return it == FNormalizedIndex.end() ? std::string() : FNormalizedFormats[it->second].second;
}

// ---- detection ----------------------------------------------------------------------------

std::string TDateFormatParser::DetectValueFormat(std::string_view value) {
  // Each detection starts the month and AM/PM translate caches afresh, so a format's cached
  // decision lasts only until the next detection.
  ClearTranslateCache();
  return Detector.Detect(value);
}

std::string TDateFormatParser::DetectFormat(std::string_view value) {
  std::string result = NormalizeFormat(DetectValueFormat(value));
  // A value the detector cannot place gets the default format rather than the detector's sentinel.
  if (UpperCase(result) == kCannotDetect) result = GetDefaultFormat();
  return result;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& sampleRows, int columnIndex) {
  std::string result = kCannotDetect;
  // No rows, a negative index or an index past the first row's width give "CANNOT DETECT"; shorter
  // later rows are skipped value by value.
  if (sampleRows.empty() || columnIndex < 0 || columnIndex >= sampleRows[0].Count()) return result;
  for (const auto& row : sampleRows) {
    if (columnIndex >= row.Count() || row[columnIndex].empty()) continue;
    const std::string& raw = row[columnIndex];
    // Each non-empty value overwrites the result, so the column takes the format of its last
    // non-empty value unless a test below rejects one first.
    result = DetectValueFormat(raw);
    // Month-day formats skip the year and month tests and keep the value's format.
    if (StrContains(result, "mm/dd") || StrContains(result, "mm-dd")) continue;
    // The tests look at the text as the detector saw it (trimmed, unquoted).
    std::string text = PrepareDateText(raw);
    // A yymmdd value needs a month 1..12 in its third and fourth characters: "200517" passes,
    // "201317" makes the whole column "".
    if (result == "yymmdd") {
      int month = 0;
      if (text.size() < 6 || !TryStrToInt(text.substr(2, 2), month) || month < 1 || month > 12) return "";
    }
    // A four-digit-year format needs the value to start with 19 or 20, so "3020-01-01" makes the
    // column "".
    if (StartsText("yyyy", result) && (text.size() < 4 || (text.compare(0, 2, "19") != 0 && text.compare(0, 2, "20") != 0)))
      return "";
  }
  return result;
}

std::string TDateFormatParser::DetectColumnFormatOrDefault(const TSampleRows& sampleRows, int columnIndex) {
  // Starting from the default gives a column with no usable values a format all the same.
  std::string result = GetDefaultFormat();
  if (sampleRows.empty() || columnIndex < 0 || columnIndex >= sampleRows[0].Count()) return result;
  for (const auto& row : sampleRows) {
    if (columnIndex >= row.Count()) continue;
    const std::string& text = row[columnIndex];
    // Blank and "N/A" values (any letter case) are skipped; again the last detected value decides.
    if (text.empty() || UpperCase(text) == "N/A") continue;
    result = DetectValueFormat(text);
  }
  // The detector answers "Cannot Detect": compared without letter case so that it never
  // becomes a column's format.
  if (UpperCase(result) == kCannotDetect) result = GetDefaultFormat();
  // The default is already normalized, so only a detected format goes through NormalizeFormat.
  if (result != GetDefaultFormat()) result = NormalizeFormat(result);
  return result;
}

std::string TDateFormatParser::ExpandAndNormalizeFormat(std::string_view format) {
  // Any format mentioning ISODate, in any letter case, stands for the full ISO form with fraction
  // and zone.
  if (StrContains(UpperCase(format), "ISODATE")) return NormalizeFormat("yyyy-mm-ddThh24:mi:ss.fffTZR");
  return NormalizeFormat(format);
}

std::string TDateFormatParser::GetDefaultFormat() { return NormalizeFormat("yyyy-mm-dd hh24:mi:ss"); }

// The base notation needs no rewriting per field type, so the format comes back as given.
std::string TDateFormatParser::TranslateFormat(std::string_view format, TFieldType fieldType) {
  (void)fieldType;
  return std::string(format);
}

void TDateFormatParser::ClearTranslateCache() {
  MonthTranslateCache.Clear();
  AmPmTranslateCache.Clear();
}

// ---- conversion ---------------------------------------------------------------------------

std::string TDateFormatParser::ConvertValue(std::string_view value, std::string_view format) {
  CheckInit();
  FCurrentValue = std::string(value);
  // An empty value returns before the formats are recorded, so RequestedFormat and EffectiveFormat
  // still hold the previous call's values.
  if (FCurrentValue.empty()) return FCurrentValue;
  FRequestedFormat = std::string(format);
  // "detect per record" takes each value's own format; any other format is mapped back to its
  // detector format when it is in this parser's notation, else used as given.
  if (SameText(format, "detect per record")) {
    FEffectiveFormat = Detector.Detect(value);
  } else {
    std::string source = SourceFormat(format);
    FEffectiveFormat = source.empty() ? std::string(format) : source;
  }
  // A variant's own formats are checked before the Excel ones; CleanValue then runs the variant's
  // cleaning steps on whatever came out.
  if (IsOwnFormat(FEffectiveFormat)) ConvertOwnFormat();
  else if (IsExcelFormat(FEffectiveFormat)) ExcelSerialToText();
  CleanValue();
  return FCurrentValue;
}

TDateTime TDateFormatParser::SerialToDateTime(double serial) const {
  // In the 1904 system the serial is shifted by kExcel1904Offset, so both systems go through the
  // one 1900-based conversion.
  return TDateTime::FromSerial(FExcel1904 ? serial + kExcel1904Offset : serial);
}

void TDateFormatParser::ExcelSerialToText() {
  double x = 0;
  // A text that is no number is left for the caller to see rather than turned into midnight.
  if (!TryStrToFloat(FCurrentValue, x)) return;
  TDateTime t = SerialToDateTime(x);
  char date[16];
  std::snprintf(date, sizeof(date), "%04d-%02d-%02d", t.Year, t.Month, t.Day);
  std::string time = TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
  // Below 1 there is no date part, so only the time is kept; a serial written without "." gives
  // the date only; anything else gives "yyyy-mm-dd hh:mm:ss".
  if (x < 1) FCurrentValue = time;
  else if (!StrContains(FCurrentValue, ".")) FCurrentValue = date;
  else FCurrentValue = std::string(date) + " " + time;
}

void TDateFormatParser::TranslateMonthNames() {
  // A format already in the cache is translated without checking the value; otherwise the format
  // must contain MON (any letter case) and the value a locale month abbreviation, and the format
  // is then remembered until ClearTranslateCache.
  bool applies = MonthTranslateCache.IndexOf(FEffectiveFormat) >= 0;
  if (!applies && StrContains(UpperCase(FEffectiveFormat), "MON") && Translator.HasLocaleMonthName(FCurrentValue)) {
    MonthTranslateCache.Add(FEffectiveFormat);
    applies = true;
  }
  if (applies) FCurrentValue = Translator.TranslateMonthNames(FCurrentValue);
}

void TDateFormatParser::TranslateAmPm() {
  bool applies = AmPmTranslateCache.IndexOf(FEffectiveFormat) >= 0;
  // As for month names, but the format must contain "AM" in capitals.
  if (!applies && StrContains(FEffectiveFormat, "AM") && Translator.HasLocaleAmPm(FCurrentValue)) {
    AmPmTranslateCache.Add(FEffectiveFormat);
    applies = true;
  }
  if (applies) FCurrentValue = Translator.TranslateAmPm(FCurrentValue);
}

void TDateFormatParser::MonthNamesToNumbers() {
  // Only formats with a month word (MON in any letter case); the value also comes back
  // lower-cased: 17-May-2020 becomes 17-5-2020.
  if (StrContains(UpperCase(FEffectiveFormat), "MON")) FCurrentValue = Translator.MonthNamesToNumbers(FCurrentValue);
}

void TDateFormatParser::RemoveISODateWrapper() {
  // Only formats naming ISODate (letter case counting); a value without the wrapper or its closing
  // ") is left as it is.
  if (!StrContains(FEffectiveFormat, "ISODate")) return;
  std::string inner;
  if (UnwrapISODate(FCurrentValue, inner)) FCurrentValue = inner;
}

void TDateFormatParser::RemoveTimeZone() {
  if (!StrContains(FEffectiveFormat, "TZR") && !StrContains(FEffectiveFormat, "ISODate")) return;
  // Only a signed offset that follows a time (seconds, a fraction, or "GMT"/"UTC" after
  // them): a date's "-17" or a trailing year is no zone.
  static thread_local TRegex zone(
      R"(^(.*\d:\d{1,2}(?:[:.]\d{1,2})?(?:[.:]\d{1,9})?\s*(?:GMT|UTC)?)[+-](?:2[0-4]|1[0-9]|0?[0-9])(?::?[0-5]?[0-9])?$)");
  std::string before = FCurrentValue;
  // "2020-05-17 10:00:00 GMT+02:00" keeps group 1, "2020-05-17 10:00:00 GMT"; GMT is then cut and
  // the blank trimmed, giving "2020-05-17 10:00:00". "2020-05-17" has no h:m, so it stays.
  if (zone.Match(FCurrentValue)) FCurrentValue = std::string(zone.Group(1));
  auto endsWith = [this](const char* word) {
    return FCurrentValue.size() >= 3 && FCurrentValue.compare(FCurrentValue.size() - 3, 3, word) == 0;
  };
  // A bare trailing GMT or UTC goes even when no offset followed it.
  if (endsWith("GMT")) FCurrentValue = StrBefore(FCurrentValue, "GMT");
  if (endsWith("UTC")) FCurrentValue = StrBefore(FCurrentValue, "UTC");
  // The blank that separated the zone from the time goes with it.
  if (FCurrentValue != before) FCurrentValue = TrimRight(FCurrentValue);
}

void TDateFormatParser::RemoveTrailingZ() {
  // "10:00:00Z" becomes "10:00:00".
  size_t n = FCurrentValue.size();
  // The UTC designator follows the time's last digit; a word ending in Z is left alone.
  if (n >= 2 && FCurrentValue[n - 1] == 'Z' && FCurrentValue[n - 2] >= '0' && FCurrentValue[n - 2] <= '9')
    FCurrentValue.pop_back();
}

void TDateFormatParser::RemoveFraction() {
  // Any lowercase f in the format (a fraction token) or ISODate lets the step run: "10:15:30.123
  // PM" becomes "10:15:30 PM", while "10:15.5" has no seconds and stays.
  if (!StrContains(FEffectiveFormat, "f") && !StrContains(FEffectiveFormat, "ISODate")) return;
  // The fraction after a full time (hours, minutes, seconds); an AM/PM marker after it stays.
  static thread_local TRegex fraction(R"(^(.*\d{1,2}[:.]\d{1,2}[:.]\d{1,2})[.:]\d{1,9}(\s?(?:[AaPp][Mm])?)$)");
  if (fraction.Match(FCurrentValue))
    FCurrentValue = std::string(fraction.Group(1)) + std::string(fraction.Group(2));
}

void TDateFormatParser::ReplaceTSeparator() {
  // Only the ISO separator between the date's last digit and the time's first.
  static thread_local TRegex separator(R"(\d[Tt]\d)");
  // Group 0 is the whole digit-T-digit match, so its offset plus 1 is the T: "2020-05-17T10:00"
  // becomes "2020-05-17 10:00".
  if (separator.Match(FCurrentValue)) FCurrentValue[separator.GroupOffset(0) + 1] = ' ';
}

void TDateFormatParser::RemoveWeekDay() {
  // With "dy," the weekday ends at the first comma ("Sun, 17 May 2020" gives "17 May 2020");
  // otherwise it ends at the first blank.
  if (!StrContains(FEffectiveFormat, "dy")) return;
  if (StrContains(FEffectiveFormat, "dy,")) FCurrentValue = Trim(StrAfter(FCurrentValue, ","));
  else FCurrentValue = Trim(StrAfter(FCurrentValue, " "));
}

// ---- parsing ------------------------------------------------------------------------------

TDateFormatParser::TCompiled* TDateFormatParser::PatternFor(const std::string& format) {
  // Table formats and other formats alike are cached by their exact text.
  auto cached = FOtherPatterns.find(format);
  if (cached != FOtherPatterns.end()) return cached->second.get();
  auto compiled = std::make_unique<TCompiled>();
  auto row = FFormatRows.find(format);
  if (row != FFormatRows.end()) {
    compiled->Pattern = &DateDetectionTable()[row->second];
    compiled->Regex = &Detector.RowRegex(row->second);
  } else {
    compiled->OwnPattern = BuildDatePattern(format);
    // A format with no token is not cached; ParseDateTime reports it as no date format.
    if (compiled->OwnPattern.Groups.empty()) return nullptr;  // no date part in it
    compiled->OwnRegex = std::make_unique<TRegex>(compiled->OwnPattern.Pattern);
    compiled->Pattern = &compiled->OwnPattern;
    compiled->Regex = compiled->OwnRegex.get();
  }
  constexpr size_t kMaxOtherPatterns = 256;
  // At 256 entries the whole cache is dropped, which frees every TCompiled handed out before, so
  // callers use the returned pointer at once and never keep it.
  if (FOtherPatterns.size() >= kMaxOtherPatterns) FOtherPatterns.clear();
  return FOtherPatterns.emplace(format, std::move(compiled)).first->second.get();
}

bool TDateFormatParser::ReadDateParts(std::string_view value, std::string_view format, TDateParts& parts) {
  // Parts are reset first, so a false return leaves them all empty.
  parts = TDateParts();
  TCompiled* compiled = PatternFor(std::string(format));
  if (!compiled) return false;
  std::string text = PrepareDateText(value);
  TRegex& regex = *compiled->Regex;
  if (!regex.Match(text)) return false;
  const auto& groups = compiled->Pattern->Groups;
  std::string century;
  for (size_t i = 0; i < groups.size(); ++i) {
    // Capture groups count from 1, one per token in Groups, in the same order.
    std::string g = Trim(regex.Group(static_cast<int>(i) + 1));
    switch (groups[i]) {
      case TDateToken::Year4: parts.Year = g; break;
      // Two-digit years always land in the 2000s: "99" gives "2099".
      case TDateToken::Year2: parts.Year = "20" + g; break;
      case TDateToken::Century: century = g; break;
      // The century is only joined on when its token comes before this one in Groups.
      case TDateToken::YearInCentury: parts.Year = century + g; break;
      case TDateToken::Month: parts.Month = g; break;
      case TDateToken::MonthWord: {
        parts.MonthWord = g;
        int month = TDateLocaleTranslator::MonthNumber(g);
        parts.Month = month ? std::to_string(month) : std::string();
        break;
      }
      case TDateToken::Day: parts.Day = g; break;
      // When a pattern captures hour or minute twice, the first capture wins.
      case TDateToken::Hour: if (parts.Hour.empty()) parts.Hour = g; break;
      case TDateToken::Minute: if (parts.Minute.empty()) parts.Minute = g; break;
      case TDateToken::Second: parts.Second = g; break;
      case TDateToken::Fraction: parts.Fraction = g; break;
      case TDateToken::AmPm: parts.AmPm = g; break;
      case TDateToken::ZoneSign: parts.ZoneSign = g; break;
      case TDateToken::ZoneHour: parts.ZoneHour = g; break;
      case TDateToken::ZoneMinute: parts.ZoneMinute = g; break;
      case TDateToken::ZoneName:
      case TDateToken::None: break;
    }
  }
  parts.Utc = compiled->Pattern->Utc;
  return true;
}

TDateTime TDateFormatParser::PartsToDateTime(const TDateParts& parts, std::string_view value,
                                             std::string_view format) const {
  auto fail = [&](const std::string& why) {
    return Exception("The value " + Quoted(value) + " is not a valid date/time in the format " + Quoted(format) +
                     " (" + why + ")");
  };
  // A month word that MonthNumber could not place, such as "Mey", is reported by name.
  if (!parts.MonthWord.empty() && parts.Month.empty()) throw fail(Quoted(parts.MonthWord) + " is not a month name");
  auto number = [&](const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    int v = 0;
    if (!TryStrToInt(text, v)) throw fail(Quoted(text) + " is not a number");
    return v;
  };
  TDateTime t;
  // Missing parts default to 1900-01-01 00:00:00.
  t.Year = number(parts.Year, 1900);
  t.Month = number(parts.Month, 1);
  t.Day = number(parts.Day, 1);
  t.Hour = number(parts.Hour, 0);
  t.Minute = number(parts.Minute, 0);
  t.Second = number(parts.Second, 0);
  // Milliseconds are the first three digits of the fraction, whatever its length.
  if (!parts.Fraction.empty()) t.Millisecond = number((parts.Fraction + "00").substr(0, 3), 0);
  std::string meridian = UpperCase(StringReplace(parts.AmPm, ".", ""));  // "p.m." too
  // 12 PM stays 12 and 12 AM becomes 0, so "12:30 a.m." reads as 00:30.
  if (meridian == "PM" && t.Hour >= 1 && t.Hour <= 11) t.Hour += 12;
  else if (meridian == "AM" && t.Hour == 12) t.Hour = 0;
  if (!parts.ZoneHour.empty()) {
    t.HasOffset = true;
    // Sign "-", hour "05" and minute "30" give -330 minutes.
    t.OffsetMinutes = number(parts.ZoneHour, 0) * 60 + number(parts.ZoneMinute, 0);
    if (parts.ZoneSign == "-") t.OffsetMinutes = -t.OffsetMinutes;
  } else if (parts.Utc) {
    t.HasOffset = true;
  }
  // Range checks on the combined value are left to TDateTime::InvalidPart; a non-empty answer is
  // raised in the same message.
  std::string invalid = t.InvalidPart();
  if (!invalid.empty()) throw fail(invalid);
  return t;
}

std::optional<TDateTime> TDateFormatParser::ParseDateTime(std::string_view value, std::string_view format) {
  CheckInit();
  std::string text = Trim(value);
  // Blank text is no value, not an error.
  if (text.empty()) return std::nullopt;
  std::string requested(format);
  std::string fmt = requested;
  std::string lower = LowerCase(Trim(fmt));
  // Both detection words, in any letter case and with surrounding blanks, take the format from
  // this value alone.
  if (lower == "auto detect" || lower == "detect per record") {
    fmt = Detector.Detect(text);
    if (UpperCase(fmt) == kCannotDetect)
      throw Exception("The date format of the value " + Quoted(text) + " cannot be detected");
  } else if (FFormatRows.find(fmt) == FFormatRows.end()) {
    std::string source = SourceFormat(fmt);
    if (!source.empty()) fmt = source;
  }
  if (Trim(fmt).empty() || UpperCase(fmt) == kCannotDetect)
    throw Exception("No date format is given for the value " + Quoted(text));

  if (fmt == "ISODate") {
    std::string inner;
    if (!UnwrapISODate(text, inner)) inner = text;
    std::string innerFormat = Detector.Detect(inner);
    // The inner text is parsed in its own detected format; rejecting ISODate and the Excel formats
    // there keeps the recursion one level deep and plain numbers out.
    if (UpperCase(innerFormat) == kCannotDetect || innerFormat == "ISODate" || IsExcelFormat(innerFormat))
      throw Exception("The value " + Quoted(text) + " does not match the date format " + Quoted(requested));
    return ParseDateTime(inner, innerFormat);
  }
  if (IsExcelFormat(fmt)) {
    double serial = 0;
    if (!TryStrToFloat(PrepareDateText(text), serial))
      throw Exception("The value " + Quoted(text) + " is not an Excel serial number (date format " +
                      Quoted(requested) + ")");
    // Uses the same 1900/1904 setting as ConvertValue.
    return SerialToDateTime(serial);
  }
  TDateParts parts;
  if (!ReadDateParts(text, fmt, parts)) {
    // Asking PatternFor again tells a format with no date token apart from a value that does not
    // fit.
    if (!PatternFor(fmt)) throw Exception(Quoted(requested) + " is not a date format");
    throw Exception("The value " + Quoted(text) + " does not match the date format " + Quoted(requested));
  }
  // Errors name the format as the caller gave it, not the resolved one.
  return PartsToDateTime(parts, text, requested);
}

}  // namespace quarlen
