// Types the spreadsheet code shares: the locale record it passes around, the kinds of number
// format, the exception classes, and the records of the in-memory workbook (cells and their
// attachments, cell formats, fonts, row and column records, colours, length units).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UExceptions.h"

namespace quarlen {

// The regional settings a workbook formats and reads values with. Date and time patterns use
// d, m, y, h, n (minutes), s, z (milliseconds) and AMPM.
struct TFormatSettings {
  uint8_t CurrencyFormat = 0;  // positive currency pattern, 0-3
  uint8_t NegCurrFormat = 0;   // negative currency pattern, 0-15
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  int TwoDigitYearCenturyWindow = 50;
};

// The platform's default settings: always English (United States), whatever the process locale.
const TFormatSettings& DefaultFormatSettings();

// What a number format amounts to; the date/time kinds run from nfShortDateTime to nfTimeInterval.
enum TsNumberFormat : uint8_t {
  nfGeneral,
  nfFixed,
  nfFixedTh,
  nfExp,
  nfPercentage,
  nfFraction,
  nfCurrency,
  nfCurrencyRed,
  nfShortDateTime,
  nfShortDate,
  nfLongDate,
  nfShortTime,
  nfLongTime,
  nfShortTimeAM,
  nfLongTimeAM,
  nfDayMonth,
  nfMonthYear,
  nfTimeInterval,
  nfText,
  nfCustom
};

// Failures of the spreadsheet code.
class ETarrowind : public Exception {
 public:
  using Exception::Exception;
};

class ETarrowindReader : public ETarrowind {
 public:
  using ETarrowind::ETarrowind;
};
class ETarrowindWriter : public ETarrowind {
 public:
  using ETarrowind::ETarrowind;
};

// A decimal number as the settings write it: optional sign, digits with the settings' decimal
// separator, optional exponent; blanks around are allowed, thousand separators are not.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

class TsWorksheet;
class TsWorkbook;

// Colours are 0x00BBGGRR (red in the low byte); bit 31 marks a palette index in the low 24 bits.
using TsColor = uint32_t;
constexpr TsColor scNotDefined = 0x40000000;
constexpr TsColor scTransparent = 0x20000000;
constexpr TsColor scBlack = 0x000000;
constexpr TsColor scWhite = 0xFFFFFF;
constexpr TsColor scRed = 0x0000FF;
constexpr TsColor scGreen = 0x00FF00;
constexpr TsColor scBlue = 0xFF0000;
constexpr TsColor scYellow = 0x00FFFF;
constexpr TsColor scMagenta = 0xFF00FF;
constexpr TsColor scCyan = 0xFFFF00;

enum TsCellValueType : uint8_t {
  cvtEmpty = 0,
  cvtFormula = 1,
  cvtNumber = 2,
  cvtText = 3,
  cvtDateTime = 4,
  cvtBoolean = 5,
  cvtError = 6,
};

// The error values a cell can hold.
enum TsErrorValue : uint8_t {
  errOK,
  errEmptyIntersection,
  errDivideByZero,
  errWrongType,
  errIllegalRef,
  errWrongName,
  errOverflow,
  errArgError,
  errFormulaNotSupported,
};

// TsCellFlags: a set of these bits (16 bits are enough for the five, and keep a cell small).
using TsCellFlags = uint16_t;
constexpr TsCellFlags cflComment = 1u << 0;
constexpr TsCellFlags cflHyperlink = 1u << 1;
constexpr TsCellFlags cflMerged = 1u << 2;
constexpr TsCellFlags cflFormula = 1u << 3;
constexpr TsCellFlags cflFormula3D = 1u << 4;

// One formatting run of a text cell: where it starts in the text, its font, and a third value
// that is kept and copied as it is.
struct TsRichTextParam {
  int32_t FirstIndex = 0;
  int32_t FontIndex = 0;
  int32_t HyperlinkIndex = 0;
  bool operator==(const TsRichTextParam&) const = default;
};

// The runs of a text cell. Almost every cell has none, so the list lives behind one pointer:
// an empty list costs a cell eight bytes instead of a vector's twenty-four.
class TsRichTextParams {
 public:
  TsRichTextParams() = default;
  TsRichTextParams(std::initializer_list<TsRichTextParam> runs) { Assign(std::vector(runs)); }
  TsRichTextParams(const TsRichTextParams& other) { *this = other; }
  TsRichTextParams(TsRichTextParams&&) noexcept = default;
  TsRichTextParams& operator=(const TsRichTextParams& other) {
    if (this != &other) FRuns = other.empty() ? nullptr : std::make_unique<std::vector<TsRichTextParam>>(*other.FRuns);
    return *this;
  }
  TsRichTextParams& operator=(TsRichTextParams&&) noexcept = default;

  void Assign(std::vector<TsRichTextParam> runs) {
    FRuns = runs.empty() ? nullptr : std::make_unique<std::vector<TsRichTextParam>>(std::move(runs));
  }
  size_t size() const { return FRuns ? FRuns->size() : 0; }
  bool empty() const { return size() == 0; }
  void clear() { FRuns.reset(); }
  void push_back(const TsRichTextParam& run) {
    if (!FRuns) FRuns = std::make_unique<std::vector<TsRichTextParam>>();
    FRuns->push_back(run);
  }
  void erase(size_t index) {
    FRuns->erase(FRuns->begin() + static_cast<std::ptrdiff_t>(index));
    if (FRuns->empty()) FRuns.reset();
  }
  TsRichTextParam& operator[](size_t i) { return (*FRuns)[i]; }
  const TsRichTextParam& operator[](size_t i) const { return (*FRuns)[i]; }
  const TsRichTextParam* begin() const { return FRuns ? FRuns->data() : nullptr; }
  const TsRichTextParam* end() const { return FRuns ? FRuns->data() + FRuns->size() : nullptr; }
  bool operator==(const TsRichTextParams& other) const {
    return size() == other.size() && (empty() || *FRuns == *other.FRuns);
  }

 private:
  std::unique_ptr<std::vector<TsRichTextParam>> FRuns;
};

// One cell: 72 bytes, so that with its tree node a number or short-text cell (a text of up
// to 15 bytes stays inside the string) takes one 112-byte heap block. The four value fields
// share one slot.
struct TCell {
  uint32_t Row = 0;
  uint32_t Col = 0;
  TsWorksheet* Worksheet = nullptr;
  TsCellFlags Flags = 0;
  TsCellValueType ValueType = cvtEmpty;
  int32_t FormatIndex = 0;
  std::string TextValue;
  TsRichTextParams RichTextParams;
  union {
    double NumberValue;
    double DateTimeValue;
    uint8_t BoolValue;
    TsErrorValue ErrorValue;
  };
  TCell() : NumberValue(0) {}
  TCell(uint32_t row, uint32_t col) : Row(row), Col(col), NumberValue(0) {}
};

static_assert(sizeof(void*) != 8 || sizeof(TCell) == 72, "a cell record grew");

struct TsComment {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Text;
  TsComment(uint32_t row = 0, uint32_t col = 0) : Row(row), Col(col) {}
};

struct TsHyperlink {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Target;
  std::string Tooltip;
  TsHyperlink(uint32_t row = 0, uint32_t col = 0) : Row(row), Col(col) {}
};

struct TsCellRange {
  uint32_t Row1 = 0;
  uint32_t Col1 = 0;
  uint32_t Row2 = 0;
  uint32_t Col2 = 0;
  TsCellRange(uint32_t row1 = 0, uint32_t col1 = 0, uint32_t row2 = 0, uint32_t col2 = 0)
      : Row1(row1), Col1(col1), Row2(row2), Col2(col2) {}
  bool operator==(const TsCellRange&) const = default;
};
using TsCellRangeArray = std::vector<TsCellRange>;

// The parsed form of a formula belongs to a formula engine, which this program does not have;
// a formula record owns one when an engine attaches it.
class TsFormulaParser {
 public:
  virtual ~TsFormulaParser() = default;
};

struct TsFormula {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Text;  // without the leading "="
  std::unique_ptr<TsFormulaParser> Parser;
  int32_t CalcState = 0;  // 0 not calculated, 1 being calculated, 2 calculated
  TsFormula(uint32_t row = 0, uint32_t col = 0) : Row(row), Col(col) {}
};

// Relative-reference flags of cell references (set = relative).
using TsRelFlags = uint32_t;
constexpr TsRelFlags rfRelRow = 1u << 0;
constexpr TsRelFlags rfRelCol = 1u << 1;
constexpr TsRelFlags rfRelRow2 = 1u << 2;
constexpr TsRelFlags rfRelCol2 = 1u << 3;
constexpr TsRelFlags rfAllRel = rfRelRow | rfRelCol | rfRelRow2 | rfRelCol2;

// --- cell formats ---

using TsUsedFormattingFields = uint32_t;
constexpr TsUsedFormattingFields uffTextRotation = 1u << 0;
constexpr TsUsedFormattingFields uffFont = 1u << 1;
constexpr TsUsedFormattingFields uffBorder = 1u << 2;
constexpr TsUsedFormattingFields uffBackground = 1u << 3;
constexpr TsUsedFormattingFields uffNumberFormat = 1u << 4;
constexpr TsUsedFormattingFields uffWordWrap = 1u << 5;
constexpr TsUsedFormattingFields uffHorAlign = 1u << 6;
constexpr TsUsedFormattingFields uffVertAlign = 1u << 7;
constexpr TsUsedFormattingFields uffBiDi = 1u << 8;
constexpr TsUsedFormattingFields uffProtection = 1u << 9;

enum TsTextRotation : int32_t {
  trHorizontal,
  rt90DegreeClockwiseRotation,
  rt90DegreeCounterClockwiseRotation,
  rtStacked,
};
enum TsHorAlignment : int32_t { haDefault, haLeft, haCenter, haRight };
enum TsVertAlignment : int32_t { vaDefault, vaTop, vaCenter, vaBottom };

enum TsCellBorder : int32_t { cbNorth, cbWest, cbEast, cbSouth, cbDiagUp, cbDiagDown };
constexpr int kCellBorderCount = 6;
// TsCellBorders: a set of (1 << TsCellBorder) bits.
using TsCellBorders = uint32_t;
constexpr TsCellBorders BorderBit(TsCellBorder b) { return 1u << b; }

enum TsLineStyle : int32_t {
  lsThin,
  lsMedium,
  lsDashed,
  lsDotted,
  lsThick,
  lsDouble,
  lsHair,
  lsMediumDash,
  lsDashDot,
  lsMediumDashDot,
  lsDashDotDot,
  lsMediumDashDotDot,
  lsSlantDashDot,
};

struct TsCellBorderStyle {
  TsLineStyle LineStyle = lsThin;
  TsColor Color = scBlack;
  bool operator==(const TsCellBorderStyle&) const = default;
};

enum TsFillStyle : int32_t {
  fsNoFill,
  fsSolidFill,
  fsGray75,
  fsGray50,
  fsGray25,
  fsGray12,
  fsGray6,
  fsStripeHor,
  fsStripeVert,
  fsStripeDiagUp,
  fsStripeDiagDown,
  fsThinStripeHor,
  fsThinStripeVert,
  fsThinStripeDiagUp,
  fsThinStripeDiagDown,
  fsHatchDiag,
  fsThinHatchDiag,
  fsThickHatchDiag,
  fsThinHatchHor,
};

struct TsFillPattern {
  TsFillStyle Style = fsNoFill;
  TsColor FgColor = 0;
  TsColor BgColor = 0;
};

enum TsBiDiMode : int32_t { bdDefault, bdLTR, bdRTL };

using TsCellProtections = uint32_t;
constexpr TsCellProtections cpLockCell = 1u << 0;
constexpr TsCellProtections cpHideFormulas = 1u << 1;

struct TsCellFormat {
  std::string Name;
  int32_t ID = 0;
  TsUsedFormattingFields UsedFormattingFields = 0;
  int32_t FontIndex = 0;
  TsTextRotation TextRotation = trHorizontal;
  TsHorAlignment HorAlignment = haDefault;
  TsVertAlignment VertAlignment = vaDefault;
  TsCellBorders Border = 0;
  TsCellBorderStyle BorderStyles[kCellBorderCount];
  TsFillPattern Background;
  int32_t NumberFormatIndex = 0;
  TsBiDiMode BiDiMode = bdDefault;
  TsCellProtections Protection = 0;
  TsNumberFormat NumberFormat = nfGeneral;
  std::string NumberFormatStr;
};

// Font style bits.
using TsFontStyles = uint32_t;
constexpr TsFontStyles fssBold = 1u << 0;
constexpr TsFontStyles fssItalic = 1u << 1;
constexpr TsFontStyles fssStrikeOut = 1u << 2;
constexpr TsFontStyles fssUnderline = 1u << 3;

enum TsFontPosition : uint32_t { fpNormal = 0, fpSuperscript = 1, fpSubscript = 2 };

class TsFont {
 public:
  TsFont() = default;
  TsFont(std::string name, float size, TsFontStyles style, TsColor color, TsFontPosition position)
      : FontName(std::move(name)), Size(size), Style(style), Color(color), Position(position) {}
  std::string FontName;
  float Size = 0;  // points
  TsFontStyles Style = 0;
  TsColor Color = 0;
  TsFontPosition Position = fpNormal;
};

// --- sheets and workbooks ---

enum TsSizeUnits : int32_t { suChars, suLines, suMillimeters, suCentimeters, suPoints, suInches };

enum TsRowHeightType : int32_t { rhtDefault, rhtCustom, rhtAuto };
enum TsColWidthType : int32_t { cwtDefault, cwtCustom };

// Options of row and column records.
constexpr uint32_t croHidden = 1u << 0;
constexpr uint32_t croPageBreak = 1u << 1;

struct TsRowRecord {
  uint32_t Row = 0;
  float Height = 0;
  TsRowHeightType HeightType = rhtDefault;
  int32_t FormatIndex = 0;
  uint32_t Options = 0;
  TsRowRecord(uint32_t row = 0) : Row(row) {}
};

struct TsColRecord {
  uint32_t Col = 0;
  float Width = 0;
  TsColWidthType WidthType = cwtDefault;
  int32_t FormatIndex = 0;
  uint32_t Options = 0;
  TsColRecord(uint32_t col = 0) : Col(col) {}
};

enum TsCryptoAlgorithm : int32_t {
  caUnknown,
  caExcel,
  caMD2,
  caMD4,
  caMD5,
  caRIPEMD128,
  caRIPEMD160,
  caSHA1,
  caSHA256,
  caSHA384,
  caSHA512,
  caWHIRLPOOL,
};

struct TsCryptoInfo {
  std::string PasswordHash;
  std::string SaltValue;
  TsCryptoAlgorithm Algorithm = caUnknown;
  int32_t SpinCount = 0;
};

// An image anchored on a sheet.
struct TsImage {
  uint32_t Row = 0;
  uint32_t Col = 0;
  int32_t Index = -1;  // embedded object, -1 none
  double OffsetX = 0, OffsetY = 0, ScaleX = 1, ScaleY = 1;
  int32_t Options = 0;
  std::string HyperlinkTarget;
  std::string HyperlinkToolTip;
};

struct TsHeaderFooterImage {
  int32_t Index = -1;  // embedded object, -1 none
};

enum TsHeaderFooterSectionIndex : int32_t { hfsLeft, hfsCenter, hfsRight };

using TsSheetOptions = uint32_t;
constexpr TsSheetOptions soGridLines = 1u << 0;
constexpr TsSheetOptions soRowColHeaders = 1u << 1;
constexpr TsSheetOptions soFrozenPanes = 1u << 2;
constexpr TsSheetOptions soHidden = 1u << 3;
constexpr TsSheetOptions soProtected = 1u << 4;
constexpr TsSheetOptions soWindowProtection = 1u << 5;
constexpr TsSheetOptions soAutoNumberFormat = 1u << 6;

using TsWorkbookOptions = uint32_t;
constexpr TsWorkbookOptions woVirtualMode = 1u << 0;
constexpr TsWorkbookOptions woBufStream = 1u << 1;
constexpr TsWorkbookOptions woFileStream = 1u << 2;
constexpr TsWorkbookOptions woAutoCalc = 1u << 3;
constexpr TsWorkbookOptions woCalcBeforeSaving = 1u << 4;
constexpr TsWorkbookOptions woReadFormulas = 1u << 5;
constexpr TsWorkbookOptions woWriteZoomFactor = 1u << 6;
constexpr TsWorkbookOptions woAbortReadOnFormulaError = 1u << 7;
constexpr TsWorkbookOptions woIgnoreFormulas = 1u << 8;
// A reader keeps the characters of a rich text without its formatting runs (for a read whose
// cells only give their texts).
constexpr TsWorkbookOptions woPlainTexts = 1u << 9;

// Compare operators of SplitCompareOperator.
enum TsCompareOperation : int32_t {
  coNotUsed,
  coEqual,
  coNotEqual,
  coLess,
  coGreater,
  coLessEqual,
  coGreaterEqual,
};

}  // namespace quarlen
