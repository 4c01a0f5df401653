// Writes a workbook as an Office Open XML spreadsheet package (.xlsx, .xlsm): the ZIP archive
// of content types, relationships, workbook, style sheet, shared strings, worksheets, comments
// and their VML notes. Parts are generated while the archive is written, chunk by chunk, into
// their entries' deflate streams; no part is held whole in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStreams.h"
#include "spreadsheet/tarrowind.h"

namespace quarlen {

class TXlsxPackage;
class TXlsxPartOut;
class TXlsxPartTask;

class TsSpreadOOXMLWriter {
 public:
  explicit TsSpreadOOXMLWriter(TsWorkbook* workbook);
  ~TsSpreadOOXMLWriter();
  TsSpreadOOXMLWriter(const TsSpreadOOXMLWriter&) = delete;
  TsSpreadOOXMLWriter& operator=(const TsSpreadOOXMLWriter&) = delete;

  // The whole package into the stream, from its current position. A name ending in ".xlsm"
  // (Workbook->FileName, or MacroEnabled set by the caller) gets the macro-enabled main type.
  void WriteToStream(TStream& stream);

  bool MacroEnabled = false;

  // Limits of the format.
  static constexpr uint32_t kMaxRowCount = 1048576;
  static constexpr uint32_t kMaxColCount = 16384;
  static constexpr uint32_t kMaxSheetNameLength = 31;
  static constexpr uint32_t kMaxCharsInTextCell = 32767;  // UTF-16 units, as Excel counts
  static constexpr int32_t kFirstCustomNumFmtId = 164;

 private:
  struct TSheetPlan;
  struct TLinkPlan;

  void Prepare();
  void ListNumFormats();
  void ListFills();
  void ListBorders();
  int FindFillIndex(const TsCellFormat* format) const;
  int FindBorderIndex(const TsCellFormat* format) const;
  int NumFmtIdOf(const TsCellFormat& format) const;
  void PlanSheet(size_t index);
  bool LinkUri(std::string_view target, std::string& uri) const;

  // Part generators; each runs as a coroutine that yields whenever its chunk is full.
  TXlsxPartTask ContentTypes(TXlsxPartOut& out);
  TXlsxPartTask PackageRels(TXlsxPartOut& out);
  TXlsxPartTask WorkbookRels(TXlsxPartOut& out);
  TXlsxPartTask WorkbookPart(TXlsxPartOut& out);
  TXlsxPartTask StyleSheet(TXlsxPartOut& out);
  TXlsxPartTask SharedStrings(TXlsxPartOut& out);
  TXlsxPartTask Worksheet(TXlsxPartOut& out, size_t index);
  TXlsxPartTask Comments(TXlsxPartOut& out, size_t index);
  TXlsxPartTask SheetRels(TXlsxPartOut& out, size_t index);
  TXlsxPartTask VmlNotes(TXlsxPartOut& out, size_t index);

  void WriteFont(TXlsxPartOut& out, const TsFont* font, bool inStyleSheet) const;
  void WriteSheetViews(TXlsxPartOut& out, TsWorksheet* sheet, size_t index) const;
  void WritePageSetup(TXlsxPartOut& out, TsWorksheet* sheet) const;
  void WriteHeaderFooter(TXlsxPartOut& out, TsWorksheet* sheet) const;
  void WriteSharedStringItem(TXlsxPartOut& out, const TCell& cell) const;
  void WriteCell(TXlsxPartOut& out, const TCell& cell, int64_t& textIndex) const;
  void WriteFormulaCell(TXlsxPartOut& out, const TCell& cell) const;

  TsWorkbook* FWorkbook;
  std::vector<std::string> FNumFormatList;  // built-ins at their ids 0..163, then the workbook's
  std::vector<int32_t> FNumFmtIdOfFormat;   // per workbook number format: its id in the file
  std::vector<const TsCellFormat*> FFillFormats;
  std::vector<const TsCellFormat*> FBorderFormats;
  std::vector<TSheetPlan> FSheets;
  int64_t FSharedStringCount = 0;
  int FActiveIndex = -1;  // the sheet shown on opening, never a hidden one
  int FDateSystem = 0;
};

// --- pieces of the part text, shared with the tests ---

// The shortest text that reads back as the same double, "." always: 1.5, 0.1, 1e+20, -0.
std::string XlsxNumberText(double value);
// A text as ECMA-376 ST_Xstring carries it: control characters (but TAB and LF) as _xHHHH_,
// a literal _xHHHH_ as _x005F_xHHHH_. Entities are not applied here.
std::string XlsxEncodeXString(std::string_view text);
// The text cut to at most maxUnits UTF-16 units without splitting a character; true when cut.
bool XlsxCutText(std::string& text, size_t maxUnits);
// A hyperlink target as a relationship target: an absolute Linux path becomes a file:/// URI
// (percent-encoded), a URI is kept; false for a target that is no URI or is too long.
bool XlsxLinkTarget(std::string_view target, std::string& uri);

}  // namespace quarlen
