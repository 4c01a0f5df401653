// What the BIFF2, BIFF5 and BIFF8 readers share: the record stream and its bounded record
// cursor, the code tables (code pages, RK numbers, palettes, fill patterns, paper sizes), the
// defined names with their formula tokens, and the reading core that fills a workbook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStreams.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmPalette.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmTypes.h"

namespace quarlen {

class TTextDecoder;

// --- record ids ---
namespace biff {
constexpr uint16_t BLANK2 = 0x0001, INTEGER2 = 0x0002, NUMBER2 = 0x0003, LABEL2 = 0x0004, BOOLERR2 = 0x0005;
constexpr uint16_t FORMULA = 0x0006, ROW2 = 0x0008, BOF2 = 0x0009, EOF_ = 0x000A;
constexpr uint16_t PROTECT = 0x0012, PASSWORD = 0x0013, HEADER = 0x0014, FOOTER = 0x0015;
constexpr uint16_t EXTERNCOUNT = 0x0016, EXTERNSHEET = 0x0017, NAME = 0x0018, WINDOWPROTECT = 0x0019;
constexpr uint16_t VERTICALPAGEBREAKS = 0x001A, HORIZONTALPAGEBREAKS = 0x001B, NOTE = 0x001C, SELECTION = 0x001D;
constexpr uint16_t FORMAT2 = 0x001E, COLUMNDEFAULT = 0x0020, DATEMODE = 0x0022, COLWIDTH = 0x0024;
constexpr uint16_t DEFAULTROWHEIGHT = 0x0025, LEFTMARGIN = 0x0026, RIGHTMARGIN = 0x0027, TOPMARGIN = 0x0028;
constexpr uint16_t BOTTOMMARGIN = 0x0029, PRINTHEADERS = 0x002A, PRINTGRIDLINES = 0x002B, FILEPASS = 0x002F;
constexpr uint16_t FONT = 0x0031, CONTINUE = 0x003C, WINDOW2_2 = 0x003E, PANE = 0x0041, CODEPAGE = 0x0042;
constexpr uint16_t XF2 = 0x0043, IXFE = 0x0044, FONTCOLOR = 0x0045, DEFCOLWIDTH = 0x0055, OBJ = 0x005D;
constexpr uint16_t OBJPROTECT = 0x0063, COLINFO = 0x007D, WSBOOL = 0x0081, HCENTER = 0x0083, VCENTER = 0x0084;
constexpr uint16_t BOUNDSHEET = 0x0085, PALETTE = 0x0092, STANDARDWIDTH = 0x0099, SCL = 0x00A0;
constexpr uint16_t PAGESETUP = 0x00A1, MULRK = 0x00BD, MULBLANK = 0x00BE, RSTRING = 0x00D6, XF = 0x00E0;
constexpr uint16_t MERGEDCELLS = 0x00E5, SST = 0x00FC, LABELSST = 0x00FD, SUPBOOK = 0x01AE, TXO = 0x01B6;
constexpr uint16_t HLINK = 0x01B8, BLANK = 0x0201, NUMBER = 0x0203, LABEL = 0x0204, BOOLERR = 0x0205;
constexpr uint16_t STRING = 0x0207, ROW = 0x0208, WINDOW2 = 0x023E, RK = 0x027E, FORMAT = 0x041E;
constexpr uint16_t SHAREDFMLA = 0x04BC, HLINKTOOLTIP = 0x0800, BOF = 0x0809, SHEETEXT = 0x0862;
}  // namespace biff

// The message of a workbook stream that ends inside a record.
inline constexpr const char* kBiffTruncatedMsg = "The workbook is truncated or damaged.";

// Raised by the record cursor when a handler reads beyond its record; the record loop catches
// it, notes the record in the workbook's messages and goes on with the next record.
class EBiffRecordTooShort : public ETarrowindReader {
 public:
  using ETarrowindReader::ETarrowindReader;
};

// A record header at `pos` of a stream of `size` bytes, checked to lie inside it.
struct TBiffRecordHeader {
  uint16_t Id = 0;
  uint16_t Size = 0;
};

// One record of a workbook stream held in memory, read field by field. Every read stays
// inside the record (or, for strings, the CONTINUE records that directly follow it); reading
// beyond raises EBiffRecordTooShort. A CONTINUE header that would run past the end of the
// stream raises ETarrowindReader kBiffTruncatedMsg.
class TBiffRecordCursor {
 public:
  // The record whose header starts at `headerPos`; the caller has checked that its data lies
  // inside the stream.
  TBiffRecordCursor(const uint8_t* stream, size_t streamSize, size_t headerPos);

  uint16_t Id() const { return FId; }
  uint16_t Size() const { return FSize; }              // data size of the record itself
  size_t HeaderPos() const { return FHeaderPos; }
  size_t Remaining() const { return FEnd - FPos; }     // in the current part
  size_t Offset() const { return FPos - FPartStart; }  // within the current part
  size_t StreamPos() const { return FPos; }
  // Where the record loop goes on: after the last part this cursor entered.
  size_t NextRecordPos() const { return FEnd; }

  uint8_t U8();
  uint16_t U16();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64();
  void Skip(size_t count);
  // `count` bytes of the current part.
  std::string_view Bytes(size_t count);
  // The rest of the current part.
  std::string_view Rest() { return Bytes(Remaining()); }
  void SetOffset(size_t offset);  // within the current part

  // When the record right after the current part is a CONTINUE record, moves into its data
  // and returns true; otherwise false and nothing moves.
  bool NextContinue();

 private:
  void Need(size_t count) const;

  const uint8_t* FStream;
  size_t FStreamSize;
  size_t FHeaderPos;
  uint16_t FId;
  uint16_t FSize;
  size_t FPartStart;
  size_t FPos;
  size_t FEnd;
};

// --- codes and strings ---

// The encoding name of a CODEPAGE value; "" for a value the table does not name.
std::string CodePageToEncoding(uint16_t codePage);
// RK number to double (the /100 flag divides).
double DecodeRK(uint32_t rk);
// UTF-16LE bytes to UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf16LEToUtf8(std::string_view bytes, std::string& out);
// 8-bit characters of a BIFF8 string (code points 0 to 255) to UTF-8.
void AppendLatin1ToUtf8(std::string_view bytes, std::string& out);
// Line breaks CR, LF or CR LF as CR LF, none at the end.
std::string NormalizeNoteLineBreaks(std::string_view text);

// Fill pattern codes by TsFillStyle; the style of a pattern code, fsNoFill when none.
uint8_t FillStyleToBiffPattern(TsFillStyle style);
TsFillStyle BiffPatternToFillStyle(uint32_t code);
// Width and height in millimetres of paper-size codes 0 to 90 (0 x 0 for undefined codes).
bool PaperSizeMM(uint32_t code, double& width, double& height);
// The 64 colours of the BIFF5 default palette, as 0x00RRGGBB.
const uint32_t* Biff5DefaultPaletteRGB();

// --- defined names and formula tokens ---

enum TsFormulaElementKind : int32_t {
  fekCell,
  fekCellRef,
  fekCellRange,
  fekCellOffset,
  fekCell3d,
  fekCellRange3d,
  fekNum,
  fekInteger,
  fekString,
  fekBool,
  fekErr,
  fekMissingArg,
  fekParen,
  fekOperator,
  fekFunc,
};

// One decoded token of a formula, in reverse Polish order.
struct TsFormulaElement {
  TsFormulaElementKind ElementKind = fekCell;
  int32_t Row = 0, Col = 0, Row2 = -1, Col2 = -1;  // Row2/Col2 -1: a single cell or whole rows/cols
  int32_t Sheet = -1, Sheet2 = -1;
  std::string SheetNames;  // "first" or "first\tlast" where an element names its sheets
  TsRelFlags RelFlags = 0;
  double DoubleValue = 0;
  int32_t IntValue = 0;
  std::string StringValue;
  uint32_t Operator = 0;  // token byte of an operator
  uint32_t FuncId = 0;
  int32_t ParamsNum = 0;
};
using TsFormulaElements = std::vector<TsFormulaElement>;

// A built-in name of the workbook: 0x06 print area, 0x07 print titles.
class TsBIFFDefinedName {
 public:
  TsBIFFDefinedName(std::string name, TsFormulaElements formula, int32_t sheetIndex)
      : Name(std::move(name)), Formula(std::move(formula)), SheetIndex(sheetIndex) {}
  // Elements naming a sheet by text take `sheetIndex` where the name is `sheetName`.
  void UpdateSheetIndex(const std::string& sheetName, int32_t sheetIndex);
  std::string Name;
  TsFormulaElements Formula;
  int32_t SheetIndex;
};

class TsBIFFExternSheet {
 public:
  TsBIFFExternSheet(std::string name, int32_t kind) : Kind(kind), SheetName(std::move(name)) {}
  int32_t Kind;
  std::string SheetName;
};

class TsBIFFExternSheetList {
 public:
  int AddSheet(const std::string& sheetName, int32_t kind);
  int IndexOfSheet(const std::string& sheetName) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TsBIFFExternSheet* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }

 private:
  std::vector<std::unique_ptr<TsBIFFExternSheet>> FItems;
};

class TsBIFFLinkListItem {
 public:
  explicit TsBIFFLinkListItem(TsWorksheet* worksheet) : Worksheet(worksheet) {}
  TsWorksheet* Worksheet;
  TsBIFFExternSheetList ExternSheets;
};

class TsBIFFLinkLists {
 public:
  TsBIFFLinkListItem* Add(TsWorksheet* worksheet);
  TsBIFFExternSheetList* GetLinkList(const TsWorksheet* worksheet) const;  // the last item of that sheet
  TsBIFFExternSheetList* GetGlobalLinks() const { return GetLinkList(nullptr); }
  TsBIFFExternSheetList* GetLocalLinks(const TsWorksheet* worksheet) const { return GetLinkList(worksheet); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TsBIFFLinkListItem>> FItems;
};

// --- the reading core ---

// The base of the three BIFF readers. A reader serves one read of one workbook.
class TsSpreadBIFFReader : public TsCustomSpreadReader {
 public:
  explicit TsSpreadBIFFReader(TsWorkbook* workbook);
  ~TsSpreadBIFFReader() override;

  // A compound document that holds the version's stream ("/Workbook" or "/Book").
  static bool CheckOLEFileFormat(TStream& stream, const char* streamPath);

  // Reads a BIFF5 or BIFF8 workbook stream (globals, then the sheets).
  void InternalReadFromStream(TStream& stream);
  // The same on bytes in memory.
  void InternalReadFromBytes(const uint8_t* data, size_t size);

  // The sheet positions of the BOUNDSHEET records, by sheet number.
  const std::vector<uint32_t>& SheetPositions() const { return FSheetPositions; }
  const std::vector<std::unique_ptr<TsBIFFDefinedName>>& DefinedNames() const { return FDefinedNames; }
  const TsPalette& Palette() const { return FPalette; }
  const std::string& CodePage() const { return FCodePage; }
  int DateMode() const { return FDateMode; }

 protected:
  using THandler = void (TsSpreadBIFFReader::*)(TBiffRecordCursor&);
  // The handler of a record id in the globals or in a sheet; nullptr skips the record.
  virtual THandler GlobalsHandler(uint16_t id) = 0;
  virtual THandler SheetHandler(uint16_t id) = 0;
  // Runs a record's handler; a record too short for its fields is noted and skipped.
  void RunHandler(THandler handler, TBiffRecordCursor& r, uint16_t id, size_t pos);
  virtual void PopulatePalette();
  void AddBuiltinNumFormats() override;
  virtual bool IsBiff8() const { return false; }
  virtual bool IsBiff2() const { return false; }

  // Record loop over the sub-stream starting at `pos`; returns the position after its EOF
  // (or the end of the stream). Sub-streams nested in a sheet (BOF..EOF, an embedded chart)
  // are skipped by depth.
  size_t ReadSubStream(size_t pos, bool globals);
  void ReadWorkbookGlobals(size_t& pos);
  void ReadWorksheet(size_t& pos);
  virtual void BeforeSheet() {}
  virtual void AfterSheet();

  // --- shared handlers ---
  using TsCustomSpreadReader::ReadBlank;
  using TsCustomSpreadReader::ReadBool;
  using TsCustomSpreadReader::ReadFormula;
  using TsCustomSpreadReader::ReadLabel;
  using TsCustomSpreadReader::ReadNumber;
  void ReadBlank(TBiffRecordCursor& r);
  void ReadBool(TBiffRecordCursor& r);
  void ReadNumber(TBiffRecordCursor& r);
  void ReadRK(TBiffRecordCursor& r);
  void ReadMulRK(TBiffRecordCursor& r);
  void ReadMulBlank(TBiffRecordCursor& r);
  void ReadFormula(TBiffRecordCursor& r);
  void ReadRowInfo(TBiffRecordCursor& r);
  void ReadColInfo(TBiffRecordCursor& r);
  void ReadDefColWidth(TBiffRecordCursor& r);
  void ReadMargin(TBiffRecordCursor& r);
  void ReadPrintOption(TBiffRecordCursor& r);
  void ReadWSBool(TBiffRecordCursor& r);
  void ReadPageSetup(TBiffRecordCursor& r);
  void ReadHeaderFooter(TBiffRecordCursor& r);  // byte-string form
  void ReadPageBreaks(TBiffRecordCursor& r);
  void ReadWindow2(TBiffRecordCursor& r);
  void ReadPane(TBiffRecordCursor& r);
  void ReadSelection(TBiffRecordCursor& r);
  void ReadScl(TBiffRecordCursor& r);
  void ReadProtect(TBiffRecordCursor& r);
  void ReadWindowProtect(TBiffRecordCursor& r);
  void ReadObjProtect(TBiffRecordCursor& r);
  void ReadPassword(TBiffRecordCursor& r);
  void ReadCodePage(TBiffRecordCursor& r);
  void ReadDateMode(TBiffRecordCursor& r);
  void ReadPalette(TBiffRecordCursor& r);
  void ReadNote(TBiffRecordCursor& r);  // BIFF2 and BIFF5 notes
  void ReadMergedCells(TBiffRecordCursor& r);
  void ReadFilePass(TBiffRecordCursor& r);
  void ReadEOF(TBiffRecordCursor&) {}

  // --- helpers for the version readers ---
  virtual void ReadRowColXF(TBiffRecordCursor& r, uint32_t& row, uint32_t& col, uint32_t& xf);
  // Byte string in the code page -> UTF-8 (without a code page: UTF-8 when valid, else cp1252).
  std::string DecodeBytes(std::string_view bytes);
  void SetCodePage(const std::string& encoding);
  // Writes a number the way NUMBER, RK and MULRK do.
  void WriteNumberCell(uint32_t row, uint32_t col, uint32_t xf, double value);
  // The text of a STRING record for the pending formula cell.
  void SetPendingFormulaText(const std::string& text);
  // A FORMULA record with a text result: the cell waits for its STRING record.
  void HoldFormulaCell(TCell* cell);
  // In virtual mode the waiting cell goes to the read event as it is.
  void FlushHeldFormulaCell();
  void ApplyCellFormatting(TCell* cell, uint32_t xf);
  void ExtractNumberFormat(uint32_t xf, TsNumberFormat& kind, std::string& formatString);
  bool IsDateTime(double value, TsNumberFormat kind, const std::string& formatString, double& dateTime);
  int FindXFIndex(uint32_t xf);
  int FindFontIndex(int fileFontIndex);
  // Appends a font to the file font list (with the empty entry at position 4); the file's first
  // font is the workbook's default font.
  void AddFileFont(std::unique_ptr<TsFont> font, bool skipFour = true);
  // The size and the style bits of a FONT record's option word, alike in every version.
  static void ApplyFontOptions(TsFont& font, uint16_t height, uint16_t options);
  // The FONT record of BIFF5 and BIFF8 up to the name: a font with size, style, colour and
  // position, the weight (the weight that counts as bold is each version's own) and the length
  // of the name (its encoding is each version's own).
  std::unique_ptr<TsFont> ReadFontFields(TBiffRecordCursor& r, uint16_t& weight, uint8_t& nameLength);
  // Palette index to a colour reference (fixed later) or a basic colour.
  TsColor ColorFromIndex(uint32_t index, bool fontColor);
  void FixColors();
  void AddXF(TsCellFormat format);
  // Number-format string at a file format index (gaps filled with empty strings).
  void SetNumFormat(uint32_t index, const std::string& formatString);
  const std::string* NumFormatAt(uint32_t index) const;
  // The parts of an XF record that BIFF5 and BIFF8 share: a fresh format with the file's font
  // and number format, and the horizontal, vertical and wrap bits of the alignment byte.
  TsCellFormat NewXFFormat(uint16_t fileFontIndex, uint16_t formatIndex);
  static void ApplyXFAlignment(TsCellFormat& format, uint8_t align);
  // The fill (pattern and its two palette colours) and the protection bits of an XF.
  static void ApplyXFFill(TsCellFormat& format, uint32_t pattern, uint32_t fg, uint32_t bg);
  static void ApplyXFProtection(TsCellFormat& format, uint16_t protection);
  // One border side of a BIFF5 or BIFF8 XF: the palette colour always, the line when its code is
  // not 0 (codes past the last known style read as that style).
  void ApplyXFBorder(TsCellFormat& format, TsCellBorder side, uint32_t code, uint32_t color);
  // A text cell (LABEL, RSTRING and their kin) with its runs and the XF's formatting.
  void WriteTextCell(uint32_t row, uint32_t col, uint32_t xf, const std::string& text,
                     const TsRichTextParams& runs = {});
  // The runs after an RSTRING's text: a count, then pairs of first character and file font, every
  // field fieldSize bytes wide (1 in BIFF5, 2 in BIFF8); as many pairs as the record holds.
  TsRichTextParams ReadRStringRuns(TBiffRecordCursor& r, size_t fieldSize);
  void NoteMessage(const char* recordName, size_t position);

  // Defined names.
  void AddDefinedName(const std::string& name, TsFormulaElements formula, int32_t sheetIndex);
  void ApplyDefinedNames();
  bool ReadRPNTokenArray(TBiffRecordCursor& r, size_t size, TsFormulaElements& elements);
  // Version parts of formula tokens.
  virtual void ReadRPNCellAddress(TBiffRecordCursor& r, int32_t& row, int32_t& col, TsRelFlags& flags);
  virtual void ReadRPNCellAddressOffset(TBiffRecordCursor& r, int32_t& rowOffset, int32_t& colOffset,
                                        TsRelFlags& flags);
  virtual void ReadRPNCellRangeAddress(TBiffRecordCursor& r, int32_t& row1, int32_t& col1, int32_t& row2,
                                       int32_t& col2, TsRelFlags& flags);
  // Document name and sheets of a 3-D token; a non-empty document is another workbook.
  virtual void ReadRPNSheetIndex(TBiffRecordCursor& r, std::string& document, int32_t& sheet1, int32_t& sheet2);
  virtual uint32_t ReadRPNFunc(TBiffRecordCursor& r) { return r.U16(); }
  virtual void ReadRPNAttr(TBiffRecordCursor& r, uint8_t attr);
  virtual void ReadRPNSharedFormulaBase(TBiffRecordCursor& r) { r.Skip(4); }
  virtual std::string ReadRPNString(TBiffRecordCursor& r);
  virtual uint8_t FuncArgCountSize() const { return 1; }

  // --- state ---
  // FFontList (base) holds nullptr at position 4. The number-format strings by file index:
  std::vector<std::string> FNumFormatStrings;
  std::string FCodePage;
  std::unique_ptr<TTextDecoder> FDecoder;          // of FCodePage
  std::unique_ptr<TTextDecoder> FFallbackDecoder;  // cp1252, for bytes that are not UTF-8
  int FDateMode = 0;
  TsPalette FPalette;
  std::vector<std::unique_ptr<TsBIFFDefinedName>> FDefinedNames;
  TsBIFFLinkLists FLinkLists;
  int FActivePane = 3;
  int FSheetNumber = 0;
  std::vector<uint32_t> FSheetPositions;
  TCell* FPendingFormulaCell = nullptr;
  TCell FHeldFormulaCell;  // virtual mode: the copy FPendingFormulaCell points to
  // The BIFF2/BIFF5 note being assembled.
  std::string FNoteText;
  size_t FNoteTotal = 0;
  TCell* FNoteCell = nullptr;
  bool FInGlobals = false;
  // Cells that merged ranges and hyperlink ranges of the current sheet may still create.
  uint64_t FRangeCellBudget = 0;
  // Takes `cells` off the budget; false (and a message) when they do not fit.
  bool TakeRangeCells(uint64_t cells, const std::string& what);
  const uint8_t* FData = nullptr;
  size_t FDataSize = 0;

  // The workbook cell format, number format and date kind of each XF, found once.
  struct TXFInfo {
    bool Known = false;
    int FormatIndex = 0;
    TsNumberFormat Kind = nfGeneral;
    std::string FormatString;
    int DateKind = 0;  // 0 not a date, 1 a date in the date system, 2 a time interval
  };
  const TXFInfo& XFInfo(uint32_t xf);
  std::vector<TXFInfo> FXFInfo;
};

}  // namespace quarlen
