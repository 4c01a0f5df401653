// The one place that knows date and time texts: names every recognised format in the
// date-format notation, detects the format of a value or of a sample column, offers the
// format list, cleans a value for a target database, converts Excel serial numbers, and
// parses a value into a TDateTime by its format. Database variants derive from it.
//
// Set-up is two-phase so that variants' overrides are in force: construct, then Init().
// Create<T>() does both. Not safe for concurrent use (conversions share CurrentValue).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/UStringList.h"
#include "engine/UTableStruct.h"
#include "text/UDateFormatDetector.h"
#include "text/UDateLocaleTranslator.h"
#include "text/UDateTime.h"

namespace quarlen {

// The parts of a value as its format's pattern captured them, as texts: a two-digit year
// already has "20" before it, a month word is already its number. Empty when not read.
struct TDateParts {
  std::string Year, Month, Day, Hour, Minute, Second, Fraction, AmPm;
  std::string MonthWord;  // the month word as written, when the format has one
  std::string ZoneSign, ZoneHour, ZoneMinute;
  bool Utc = false;  // the format itself names UTC ("Z", "GMT", "UTC")
};

class TDateFormatParser {
 public:
  TDateFormatParser();
  virtual ~TDateFormatParser();
  TDateFormatParser(const TDateFormatParser&) = delete;
  TDateFormatParser& operator=(const TDateFormatParser&) = delete;

  // Second phase of the set-up: the normalized formats, the variant's own formats and the
  // format list. Called once, after construction.
  void Init();
  template <class T = TDateFormatParser, class... Args>
  static std::unique_ptr<T> Create(Args&&... args) {
    auto parser = std::make_unique<T>(std::forward<Args>(args)...);
    parser->Init();
    return parser;
  }

  // --- overridable, in this order ---
  virtual void InitOwnFormats() {}
  virtual void ConvertOwnFormat() {}
  virtual void CleanValue() {}
  virtual std::string NormalizeFormat(std::string_view format) { return std::string(format); }
  // The detector's format for the value in this parser's notation; the default format when
  // nothing is detected.
  virtual std::string DetectFormat(std::string_view value);
  virtual std::string TranslateFormat(std::string_view format, TFieldType fieldType);

  // The value prepared for the target: an empty value comes back empty at once.
  std::string ConvertValue(std::string_view value, std::string_view format);
  // Empties the translate caches; the detector's answer ("Cannot Detect" when none).
  std::string DetectValueFormat(std::string_view value);
  // The format of one column of sample rows for table structures and file targets:
  // "CANNOT DETECT", "" when a value fails the year or month test, else a detector format.
  std::string DetectColumnFormat(const TSampleRows& sampleRows, int columnIndex);
  // The same for database targets: never empty, always in this parser's notation.
  std::string DetectColumnFormatOrDefault(const TSampleRows& sampleRows, int columnIndex);
  std::string ExpandAndNormalizeFormat(std::string_view format);
  std::string GetDefaultFormat();
  void ClearTranslateCache();

  // The value read by its format. Empty (after trimming): no value. Formats may be detector
  // formats, this parser's notation of them, any other text in the notation, "ISODate",
  // the Excel pseudo formats, or "Auto Detect" / "detect per record" (detected per value).
  // A value that does not read in its format raises Exception naming value and format.
  std::optional<TDateTime> ParseDateTime(std::string_view value, std::string_view format);
  // The parts a value's pattern captures (used by ParseDateTime and by variants that
  // rewrite values part by part); false when the value does not match the format.
  bool ReadDateParts(std::string_view value, std::string_view format, TDateParts& parts);

  // Excel serials count from 1899-12-30 (the 1900 system) unless the 1904 system is set.
  void SetExcel1904(bool value) { FExcel1904 = value; }
  bool GetExcel1904() const { return FExcel1904; }

  const TStringList& FormatList() const { return FFormatList; }
  // Detector format -> pattern text ("" when not a detector format).
  std::string FormatPattern(std::string_view format) const;
  // A format in this parser's notation back to the detector format ("" when unknown).
  std::string SourceFormat(std::string_view normalizedFormat) const;

  const std::string& CurrentValue() const { return FCurrentValue; }
  const std::string& EffectiveFormat() const { return FEffectiveFormat; }
  const std::string& RequestedFormat() const { return FRequestedFormat; }

 protected:
  // Cleaning steps for the variants' CleanValue; each looks at EffectiveFormat and rewrites
  // CurrentValue, touching only the part it is for.
  void TranslateMonthNames();
  void TranslateAmPm();
  void MonthNamesToNumbers();
  void RemoveISODateWrapper();
  void RemoveTimeZone();
  void RemoveTrailingZ();
  void RemoveFraction();
  void ReplaceTSeparator();
  void RemoveWeekDay();
  void ExcelSerialToText();

  bool IsOwnFormat(std::string_view format) const { return OwnFormats.IndexOf(format) >= 0; }

  TDateFormatDetector Detector;
  TDateLocaleTranslator Translator;
  TStringList OwnFormats;
  TStringList MonthTranslateCache;
  TStringList AmPmTranslateCache;
  std::string FCurrentValue;
  std::string FRequestedFormat;
  std::string FEffectiveFormat;

 private:
  struct TCompiled;
  TCompiled* PatternFor(const std::string& format);
  std::string ResolveFormat(std::string_view format) const;
  TDateTime PartsToDateTime(const TDateParts& parts, std::string_view value, std::string_view format) const;
  TDateTime SerialToDateTime(double serial) const;
  void CheckInit() const;

  bool FInitialized = false;
  bool FExcel1904 = false;
  std::unordered_map<std::string, size_t> FFormatRows;  // detector format -> table row
  std::vector<std::pair<std::string, std::string>> FNormalizedFormats;  // normalized -> source
  std::unordered_map<std::string, size_t> FNormalizedIndex;
  std::unordered_map<std::string, std::unique_ptr<TCompiled>> FOtherPatterns;  // other formats
  TStringList FFormatList;
};

}  // namespace quarlen
