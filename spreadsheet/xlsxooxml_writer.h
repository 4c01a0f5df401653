// Writes a workbook as an Office Open XML spreadsheet package (.xlsx, .xlsm): the ZIP archive
// of content types, relationships, workbook, style sheet, shared strings, worksheets, comments
// and their VML notes, image drawings, header/footer image drawings and the images' media.
// Parts are generated while the archive is written, chunk by chunk, into their entries'
// deflate streams; no part is held whole in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStreams.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"

namespace quarlen {

class TXlsxPackageWriter;
class TXlsxPartOut;
class TXlsxPartTask;

class TsSpreadOOXMLWriter : public TsCustomSpreadWriter {
 public:
  explicit TsSpreadOOXMLWriter(TsWorkbook* workbook);
  ~TsSpreadOOXMLWriter() override;

  // Remembers the name (".xlsm" gets the macro-enabled main type), then writes through a
  // temporary file that replaces the target once complete.
  void WriteToFile(const std::string& fileName, bool overwrite = false, TsStreamParams params = 0) override;
  // The whole package into the stream, from its current position. A name ending in ".xlsm"
  // (the one given to WriteToFile, else Workbook->FileName) gets the macro-enabled main type.
  void WriteToStream(TStream& stream, TsStreamParams params = 0) override;

  bool MacroEnabled = false;

  // Limits of the format.
  static constexpr uint32_t kMaxRowCount = 1048576;
  static constexpr uint32_t kMaxColCount = 16384;
  static constexpr uint32_t kMaxSheetNameLength = 31;
  static constexpr uint32_t kMaxCharsInTextCell = 32767;  // UTF-16 units, as Excel counts
  static constexpr int32_t kFirstCustomNumFmtId = 164;

 protected:
  void AddBuiltinNumFormats() override;
  // One c element each, into the sheet part (the stream the sheet data hands them).
  void WriteBlank(TStream& stream, uint32_t row, uint32_t col, TCell* cell) override;
  void WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value, TCell* cell) override;
  void WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) override;
  void WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value, TCell* cell) override;
  void WriteFormula(TStream& stream, uint32_t row, uint32_t col, TCell* cell) override;
  void WriteLabel(TStream& stream, uint32_t row, uint32_t col, const std::string& value, TCell* cell) override;
  void WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) override;

 private:
  struct TSheetPlan;
  struct TLinkPlan;
  struct TPicturePlan;
  struct THeaderImagePlan;

  void Prepare();
  void ListFills();
  void ListBorders();
  int FindFillIndex(const TsCellFormat* format) const;
  int FindBorderIndex(const TsCellFormat* format) const;
  int NumFmtIdOf(const TsCellFormat& format) const;
  void PlanSheet(size_t index);
  bool KnownImage(int object) const;  // an embedded object of a type a package names
  void PlanPictures(TSheetPlan& plan);
  void PlanHeaderImages(TSheetPlan& plan);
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
  TXlsxPartTask Drawing(TXlsxPartOut& out, size_t index);
  TXlsxPartTask DrawingRels(TXlsxPartOut& out, size_t index);
  TXlsxPartTask VmlHeaderImages(TXlsxPartOut& out, size_t index);
  TXlsxPartTask VmlHeaderImageRels(TXlsxPartOut& out, size_t index);
  void WriteMedia(TXlsxPackageWriter& package);  // the media entries of the embedded images
  TXlsxPartTask Media(TXlsxPartOut& out, size_t index);
  std::string MediaName(int object) const;  // "image%d.%s" of an embedded object

  void WriteFont(TXlsxPartOut& out, const TsFont* font, bool inStyleSheet) const;
  void WriteSheetViews(TXlsxPartOut& out, TsWorksheet* sheet, size_t index) const;
  void WritePageSetup(TXlsxPartOut& out, TsWorksheet* sheet) const;
  void WriteHeaderFooter(TXlsxPartOut& out, TsWorksheet* sheet) const;
  void WriteSharedStringItem(TXlsxPartOut& out, const TCell& cell) const;
  void WriteRowAttributes(TXlsxPartOut& out, TsWorksheet* sheet, uint32_t row) const;
  // Virtual mode: fills FVirtualCell from the sheet's write event; false when no cell is written.
  bool VirtualCell(TsWorksheet* sheet, uint32_t row, uint32_t col);
  // Virtual mode: writes each sheet part into a temporary file, once, so that the shared
  // strings are counted before the parts that name them.
  void SpillVirtualSheets();
  // A spilled sheet part (0, 1, ...) or, for -1, the shared-strings part around the spilled items.
  TXlsxPartTask SpilledPart(TXlsxPartOut& out, int sheet);
  std::string SharedStringsHead() const;
  void FlushVirtualItems();
  static TXlsxPartOut& PartOf(TStream& stream);
  void OpenCell(TXlsxPartOut& out, const TCell* cell, uint32_t row, uint32_t col, const char* type) const;

  std::string FFileName;                   // given to WriteToFile
  std::vector<int32_t> FNumFmtIdOfFormat;  // per workbook number format: its id in the file
  std::vector<const TsCellFormat*> FFillFormats;
  std::vector<const TsCellFormat*> FBorderFormats;
  std::vector<TSheetPlan> FSheets;
  int64_t FSharedStringCount = 0;
  int FActiveIndex = -1;  // the sheet shown on opening, never a hidden one
  int FDateSystem = 0;
  // Virtual mode only.
  struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  using TTempFile = std::unique_ptr<std::FILE, TFileCloser>;
  TCell FVirtualCell;
  TsVirtualCellValue FVirtualValue;
  TTempFile FVirtualItems;                       // the shared-string items, in cell order
  std::unique_ptr<TXlsxPartOut> FVirtualItemsOut;  // items not yet in the file
  std::vector<TTempFile> FVirtualSheets;         // per sheet: the whole part
  std::vector<int64_t> FVirtualSheetSizes;
};

// --- pieces of the part text, shared with the tests ---

// The shortest text that reads back as the same double, "." always: 1.5, 0.1, 1e+20, -0.
std::string XlsxNumberText(double value);
// A text as ECMA-376 ST_Xstring carries it: control characters (but LF, and TAB outside
// attributes) as _xHHHH_, a literal _xHHHH_ as _x005F_xHHHH_. Entities are not applied here.
std::string XlsxEncodeXString(std::string_view text, bool attribute = false);
// The text cut to at most maxUnits UTF-16 units without splitting a character; true when cut.
bool XlsxCutText(std::string& text, size_t maxUnits);
// A hyperlink target as a relationship target: an absolute Linux path becomes a file:/// URI
// (percent-encoded), a URI is kept; false for a target that is no URI or is too long.
bool XlsxLinkTarget(std::string_view target, std::string& uri);

}  // namespace quarlen
