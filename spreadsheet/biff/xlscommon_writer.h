// What every BIFF writer writes the same way: the format limits, the file's colour palette,
// cell formats as XF indexes, the cell, row and column records, page set-up, sheet view,
// protection and workbook window records. The BIFF8 writer (xlsbiff8_writer.h) fixes the
// record order and writes the version's own records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/UStreams.h"
#include "spreadsheet/biff/xlscommon.h"
#include "spreadsheet/vqmPalette.h"
#include "spreadsheet/vqmReaderWriter.h"

namespace quarlen {

// One record put together in a reused buffer, then written with its header. A record that
// would hold more than kMaxBiffRecordData bytes raises ETarrowindWriter: callers split or cut
// their data before.
constexpr size_t kMaxBiffRecordData = 8224;

class TBiffRecordOut {
 public:
  TBiffRecordOut& Begin(uint16_t id);
  TBiffRecordOut& U8(uint32_t v) {
    FData.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  TBiffRecordOut& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  TBiffRecordOut& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  TBiffRecordOut& F64(double v);
  TBiffRecordOut& Bytes(std::string_view bytes) {
    FData.append(bytes);
    return *this;
  }
  TBiffRecordOut& Zeros(size_t count) {
    FData.append(count, '\0');
    return *this;
  }
  // UTF-16LE code units.
  TBiffRecordOut& Wide(std::u16string_view text);
  size_t DataSize() const { return FData.size() - 4; }
  // The data put together so far (without the header).
  std::string_view Data() const { return std::string_view(FData).substr(4); }
  void WriteTo(TStream& stream);

 private:
  std::string FData;
};

// UTF-8 to UTF-16 code units; false (and `out` as far as it got) for bytes that are not UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
// The same, a malformed sequence becoming U+FFFD.
std::u16string Utf8ToUtf16Lenient(std::string_view text);
// A length in UTF-16 units cut to at most `maxUnits` without splitting a surrogate pair.
size_t CutUtf16Length(std::u16string_view text, size_t maxUnits);

class TsSpreadBIFFWriter : public TsCustomSpreadWriter {
 public:
  explicit TsSpreadBIFFWriter(TsWorkbook* workbook);
  ~TsSpreadBIFFWriter() override;

  void Init() override;  // the built-in number formats, then PopulatePalette
  void CheckLimitations() override;

  // Workbook cell format i is XF 15 + i (XFs 0 to 14 are the style XFs).
  virtual uint32_t GetXFIndex(int32_t formatIndex) const;
  // The base's result (cells, row and column records, cut to the limits) in one pass over
  // the sheet's cells, without refreshing every sheet's caches for each sheet.
  void GetSheetDimensions(TsWorksheet* sheet, uint32_t& firstRow, uint32_t& lastRow, uint32_t& firstCol,
                          uint32_t& lastCol) override;
  uint32_t GetPaletteIndex(TsColor color) const;
  const TsPalette& Palette() const { return FPalette; }
  const std::string& CodePage() const { return FCodePage; }
  int DateMode() const { return FDateMode; }

  // A lone carriage return becomes a line feed; CR LF pairs stay.
  static std::string FixLineEnding(std::string_view text);

  static constexpr uint32_t kMaxRowCount = 65536;
  static constexpr uint32_t kMaxColCount = 256;
  static constexpr uint32_t kMaxPaletteSize = 64;
  static constexpr uint32_t kMaxSheetNameLength = 31;
  static constexpr uint32_t kMaxCharsInTextCell = 32767;  // UTF-16 units

 protected:
  // Excel's built-in formats at their ids 0 to 163; the workbook's own formats follow.
  void AddBuiltinNumFormats() override;
  virtual uint16_t GetPrintOptions(const TsPageLayout& layout) const;
  virtual void PopulatePalette();
  void WriteCodePage(TStream& stream, const std::string& name);
  virtual void WriteFORMAT(TStream&, const std::string& /*formatString*/, int /*index*/) {}
  virtual void WriteHeaderFooter(TStream& stream, TsWorksheet* sheet, bool header);
  virtual void WriteRow(TStream& stream, TsWorksheet* sheet, const TsRowRecord& row, uint32_t firstCol,
                        uint32_t lastCol);
  void WriteWindow1(TStream& stream);
  virtual void WriteXF(TStream&, const TsCellFormat* /*format*/, uint16_t /*styleFlags*/) {}
  void WriteXFRecords(TStream& stream);
  void WritePalette(TStream& stream);

  // Cells; each drops a cell beyond the row or column limit.
  bool InLimits(uint32_t row, uint32_t col) const {
    return row < FLimitations.MaxRowCount && col < FLimitations.MaxColCount;
  }
  void WriteBlank(TStream& stream, uint32_t row, uint32_t col, TCell* cell) override;
  void WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value, TCell* cell) override;
  void WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) override;
  void WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value, TCell* cell) override;
  void WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) override;
  // A formula cell is written as its cached value.
  void WriteFormula(TStream& stream, uint32_t row, uint32_t col, TCell* cell) override;

  // Protection.
  void WriteWindowProtect(TStream& stream, bool on);
  void WriteProtect(TStream& stream, bool on);
  void WriteObjProtect(TStream& stream, TsWorksheet* sheet);
  void WritePassword(TStream& stream, const TsCryptoInfo& info);

  // Columns and rows.
  void WriteDefColWidth(TStream& stream, TsWorksheet* sheet);
  void WriteDefaultRowHeight(TStream& stream, TsWorksheet* sheet);
  void WriteColInfos(TStream& stream, TsWorksheet* sheet);
  void WriteRows(TStream& stream, TsWorksheet* sheet);

  // Page layout.
  void WritePrintHeaders(TStream& stream, TsWorksheet* sheet);
  void WritePrintGridLines(TStream& stream, TsWorksheet* sheet);
  void WriteSheetWSBool(TStream& stream, TsWorksheet* sheet);
  void WritePageBreaks(TStream& stream, TsWorksheet* sheet);
  void WriteHVCenter(TStream& stream, TsWorksheet* sheet);
  void WriteMargins(TStream& stream, TsWorksheet* sheet);
  void WritePageSetup(TStream& stream, TsWorksheet* sheet);

  // Sheet view.
  // Gives back the active pane, 3 when no PANE is written.
  int WritePane(TStream& stream, TsWorksheet* sheet);
  void WriteSelection(TStream& stream, TsWorksheet* sheet, int pane);
  void WriteScl(TStream& stream, TsWorksheet* sheet);

  // The sheet shown on opening, never a hidden one: the first visible sheet takes the place
  // of a hidden active sheet, and with every sheet hidden the active one (or the first) is
  // shown, with a workbook message. Fixed by ChooseActiveSheet.
  void ChooseActiveSheet();
  int ActiveSheetIndex() const { return FActiveIndex; }
  bool SheetHidden(int index) const;
  TBiffRecordOut& Rec(uint16_t id) { return FRec.Begin(id); }

  int FDateMode = 0;
  int FActiveIndex = 0;
  int FShownHiddenSheet = -1;
  std::string FCodePage;
  TsPalette FPalette;
  TBiffRecordOut FRec;
};

}  // namespace quarlen
