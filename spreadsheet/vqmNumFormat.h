// Number formats in the spreadsheet dialect ("#,##0.00;[Red]-#,##0.00", "m/d/yyyy h:mm",
// "[h]:mm:ss", "# ?/?"): the parser that turns a format string into typed sections, the
// rendering of a value through them, the workbook's list of formats, the builders of format
// strings, Excel's built-in formats, serial dates, error codes and the recognition of values
// typed as text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/vqmTypes.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

// The kinds of element of a parsed section, in the parser's order.
enum TsNumFormatToken : uint8_t {
  tkGeneral,
  tkLiteral,
  tkThousandSep,
  tkDecimalSep,
  tkYear,
  tkMonth,
  tkDay,
  tkHour,
  tkMinute,
  tkSecond,
  tkMilliSec,
  tkAmPm,
  tkMonthOrMinute,
  tkDateTimeSep,
  tkSign,
  tkParen,
  tkIntHash,
  tkIntZero,
  tkIntQuest,
  tkIntGroup,
  tkDecZero,
  tkDecHash,
  tkDecQuest,
  tkExpChar,
  tkExpSign,
  tkExpDigits,
  tkPercent,
  tkScaleCommas,
  tkFracSymbol,
  tkNumHash,
  tkNumQuest,
  tkNumZero,
  tkDenHash,
  tkDenQuest,
  tkDenZero,
  tkDenFixed,
  tkCurrency,
  tkLocale,
  tkColor,
  tkCondition,
  tkSpace,
  tkEscaped,
  tkRepeat,
  tkSpaceOf,
  tkTextPlaceholder
};

// One token of a section. Count: a digit or letter count, a colour, or as the kind says;
// Number: the scale of scaling commas or the value of a condition; Text: the characters
// (for a condition its operator, such as "<" or ">=").
struct TsNumFormatElement {
  TsNumFormatToken Token = tkGeneral;
  int32_t Count = 0;
  double Number = 0;
  std::string Text;
};

enum TsNumFormatKind : uint8_t {
  skPercent,
  skExp,
  skCurrency,
  skFraction,
  skDate,
  skTime,
  skTimeInterval,
  skText,
  skHasColor,
  skHasThousands,
  skHasFactor
};

// A set of TsNumFormatKind.
class TsNumFormatKinds {
 public:
  TsNumFormatKinds() = default;
  TsNumFormatKinds(std::initializer_list<TsNumFormatKind> kinds) {
    for (TsNumFormatKind k : kinds) Include(k);
  }
  bool Has(TsNumFormatKind k) const { return (FBits >> k) & 1u; }
  void Include(TsNumFormatKind k) { FBits = static_cast<uint16_t>(FBits | (1u << k)); }
  void Clear() { FBits = 0; }
  bool Empty() const { return FBits == 0; }
  bool operator==(const TsNumFormatKinds&) const = default;

 private:
  uint16_t FBits = 0;
};

struct TsNumFormatSection {
  std::vector<TsNumFormatElement> Elements;
  TsNumFormatKinds Kinds;
  TsNumberFormat FormatKind = nfCustom;
  uint8_t DecimalCount = 0;
  uint8_t MinIntegerDigits = 0;
  double ScaleFactor = 1;
  int32_t FractionIntDigits = 0;
  int32_t NumeratorDigits = 0;
  int32_t DenominatorDigits = 0;  // negative: a fixed denominator (minus its value)
  std::string CurrencySymbol;
  uint32_t ColorValue = 0;  // 0x00BBGGRR
};

using TsNumFormatSections = std::vector<TsNumFormatSection>;

enum TsNumFormatParserStatus : uint8_t {
  pstOK,
  pstBadColorIndex,
  pstBadBracket,
  pstMixedDateNumber,
  pstOpenQuote,
  pstTwoCurrencies,
  pstTwoFractions,
  pstTwoExponents,
  pstBadGeneral,
  pstBadDenominator  // a fixed denominator of more than 9 digits
};

// Parses and analyses a format string at creation; never raises: a problem ends the scan and
// leaves a status other than pstOK, with the sections read up to there.
class TsNumFormatParser {
 public:
  TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings);
  virtual ~TsNumFormatParser() = default;

  TsNumFormatParserStatus Status() const { return FStatus; }
  int GetSectionCount() const { return static_cast<int>(FSections.size()); }
  TsNumFormatSection GetSection(int i) const { return FSections.at(i); }
  const TsNumFormatSections& Sections() const { return FSections; }
  TsNumberFormat GetNumFormat() const;
  bool IsDateTimeFormat() const;
  bool IsTimeFormat() const;
  // The format composed back from the sections (through the dialect's BuildFormatString).
  std::string GetFormatString() const { return BuildFormatString(); }
  virtual std::string BuildFormatString() const;

 private:
  class TScanner;
  void Analyse();
  void AnalyseSection(TsNumFormatSection& section);

  TsNumFormatParserStatus FStatus = pstOK;
  TFormatSettings FSettings;
  TsNumFormatSections FSections;
  std::string FFormatString;
};

// The Excel dialect: "ampm" of a date/time format is written as "AM/PM".
class TsExcelNumFormatParser : public TsNumFormatParser {
 public:
  using TsNumFormatParser::TsNumFormatParser;
  std::string BuildFormatString() const override;
};

// The parsed form of one number format. A format the parser refused keeps its status and its
// original string: it renders as General and is written back as it came.
class TsNumFormatParams {
 public:
  virtual ~TsNumFormatParams() = default;
  TsNumFormatSections Sections;
  TsNumFormatParserStatus Status = pstOK;
  std::string FormatString;  // as given; what a refused format is written back as

  virtual TsNumberFormat GetNumFormat() const;
  virtual std::string GetNumFormatStr() const;
  bool SectionsEqual(const TsNumFormatSections& sections) const;
};

// The workbook's list of distinct number formats.
class TsNumFormatList {
 public:
  TsNumFormatList(const TFormatSettings& settings, bool ownsItems);
  virtual ~TsNumFormatList();
  TsNumFormatList(const TsNumFormatList&) = delete;
  TsNumFormatList& operator=(const TsNumFormatList&) = delete;

  bool OwnsItems = true;
  TFormatSettings FormatSettings;

  virtual void AddBuiltinFormats() {}
  int AddFormatString(std::string_view formatString);
  int AddFormat(const TsNumFormatSections& sections);
  int Find(const TsNumFormatSections& sections) const;
  TsNumFormatParams* Items(int i) const { return FItems.at(i); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int i);
  void Clear();

 protected:
  virtual TsNumFormatParams* NewItem() const { return new TsNumFormatParams(); }

 private:
  std::vector<TsNumFormatParams*> FItems;
};

// Parses a format string into params (status and string kept).
TsNumFormatParams ParseNumFormat(std::string_view formatString, const TFormatSettings& settings);

// Rendering. RenderValue never raises; a NaN gives empty text, no params General.
std::string RenderValue(double value, const TsNumFormatParams* params, const TFormatSettings& settings);
std::string RenderGeneral(double value, const TFormatSettings& settings);
// RenderGeneral's text written at `out`, which has room for kGeneralTextSize characters; returns
// its end. For callers that keep the text elsewhere anyway.
constexpr size_t kGeneralTextSize = 32;
char* RenderGeneralTo(double value, const TFormatSettings& settings, char* out);
// Whether RenderValue shows a number through these params as General (no params, params that
// did not parse, or the General format itself).
bool ShowsAsGeneral(const TsNumFormatParams* params);
// General through the 15-digit rounding for every value, without RenderGeneral's quicker
// routes for whole numbers and short decimals; the two give the same text.
std::string RenderGeneralRounded(double value, const TFormatSettings& settings);
// The fraction closest to the value whose denominator is below maxDenominator (the best
// rational approximation: a convergent of the continued fraction or the semiconvergent after
// it); raises ETarrowind "Range error" for |value| above 2^63.
void FloatToFraction(double value, int64_t maxDenominator, int64_t& numerator, int64_t& denominator);

// Format-string builders.
std::string BuildNumberFormatString(TsNumberFormat kind, const TFormatSettings& settings, int decimals = -1,
                                    int minIntDigits = 1);
std::string BuildCurrencyFormatString(TsNumberFormat kind, const TFormatSettings& settings, int decimals,
                                      int posFormat, int negFormat, std::string_view symbol,
                                      bool accountingSpaces = false);
std::string BuildDateTimeFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                      std::string_view formatString = {});
std::string BuildFractionFormatString(bool mixed, int numeratorDigits, int denominatorDigits);
std::string BuildSectionFormatString(const TsNumFormatSection& section);
std::string AppendAmPm(std::string_view timeFormat, const TFormatSettings& settings);
std::string StripAmPm(std::string_view format);
std::string BracketElapsedHours(std::string_view format);

// Classification.
bool IsCurrencyFormatKind(TsNumberFormat kind);
bool IsDateTimeFormatKind(TsNumberFormat kind);
bool IsDateTimeParams(const TsNumFormatParams* params);
bool IsTimeParams(const TsNumFormatParams* params);
bool IsTimeIntervalParams(const TsNumFormatParams* params);
bool IsTextParams(const TsNumFormatParams* params);
bool IsDateTimeFormatString(std::string_view formatString);

// Excel's built-in formats by id (en-US): entries 0-49, then empty texts up to lastIndex.
void AddBuiltinExcelNumFormats(std::vector<std::string>& list, const TFormatSettings& settings, int lastIndex);

// Excel serial numbers (date mode 0: 1900 system, 1: 1904 system) and the model's days since
// 1899-12-30. Another mode raises ETarrowind.
double ConvertExcelDateTimeToDateTime(double serial, int dateMode);
double ConvertDateTimeToExcelDateTime(double value, int dateMode);

// Error codes of Excel 97-2003 cells.
TsErrorValue BiffErrorCodeToErrorValue(uint8_t code);
uint8_t ErrorValueToBiffErrorCode(TsErrorValue value);

// Recognition of values typed as text.
bool TryTextToBool(std::string_view text, std::string_view trueText, std::string_view falseText, bool& value);
bool TryTextToNumberKind(std::string_view text, bool autoDetect, const TFormatSettings& settings, double& value,
                         TsNumberFormat& kind, int& decimals, std::string& currencySymbol, std::string& warning);
bool TryTextToFloatAuto(std::string_view text, double& value, char& decimalSeparator, char& thousandSeparator,
                        std::string& warning);
bool TryFractionTextToFloat(std::string_view text, double& value, bool& mixed, int& denominatorDigits);
bool TryTextToDateTimeKind(std::string_view text, double& value, TsNumberFormat& kind,
                           const TFormatSettings& settings);
bool HasCharTwice(std::string_view text, char c);

}  // namespace quarlen
