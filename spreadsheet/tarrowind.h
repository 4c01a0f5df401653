// The in-memory workbook: worksheets with their cells, comments, hyperlinks, merged ranges,
// row and column records and view settings; the workbook with its fonts, number formats and
// cell formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/UExceptions.h"
#include "spreadsheet/vqmImages.h"
#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmTypes.h"
#include "spreadsheet/vqmclasses.h"

namespace quarlen {

class TsPageLayout;

// A value offered by a sheet's virtual-mode write event (only with woVirtualMode).
struct TsVirtualCellValue {
  enum TKind : int32_t { vkNull, vkNumber, vkDateText, vkText, vkBoolean };
  TKind Kind = vkNull;
  double Number = 0;
  std::string Text;  // text, or a date as text in the workbook's format settings
  bool Boolean = false;
};

class TsBasicWorksheet {
 public:
  virtual ~TsBasicWorksheet() = default;
  const std::string& GetName() const { return FName; }
  virtual void SetName(const std::string& name) = 0;
  bool IsProtected() const { return (Options & soProtected) != 0; }

  TsSheetOptions Options = soGridLines | soRowColHeaders | soAutoNumberFormat;
  uint32_t Protection = 0x7FF;  // the thirteen protection items, bits 0 to 12

 protected:
  std::string FName;
};

// Row and column records keyed by their index.
using TsRowRecords = std::map<uint32_t, TsRowRecord>;
using TsColRecords = std::map<uint32_t, TsColRecord>;

constexpr uint32_t kUnsetIndex = 0xFFFFFFFF;

class TsWorksheet : public TsBasicWorksheet {
 public:
  TsWorksheet();
  ~TsWorksheet() override;
  TsWorksheet(const TsWorksheet&) = delete;
  TsWorksheet& operator=(const TsWorksheet&) = delete;

  void SetName(const std::string& name) override;

  // --- cells ---
  TCell* FindCell(uint32_t row, uint32_t col) const { return Cells.FindCell(row, col); }
  TCell* GetCell(uint32_t row, uint32_t col);
  TCell* AddCell(uint32_t row, uint32_t col);
  // A new cell of that format; the row's and column's formats are not looked up (readers,
  // which set every cell's format themselves).
  TCell* AddCell(uint32_t row, uint32_t col, int32_t formatIndex);
  uint32_t GetFirstRowIndex(bool force = false);
  uint32_t GetFirstColIndex(bool force = false);
  uint32_t GetLastRowIndex(bool force = false);
  uint32_t GetLastColIndex(bool force = false);
  void UpdateCaches();

  // --- values ---
  void WriteText(TCell* cell, std::string_view text, const TsRichTextParams& runs = {}) {
    PutText(cell, text, runs, true);
  }
  TCell* WriteTextAt(uint32_t row, uint32_t col, const std::string& text, const TsRichTextParams& runs = {});
  void WriteNumber(TCell* cell, double value);
  TCell* WriteNumberAt(uint32_t row, uint32_t col, double value);
  void WriteDateTime(TCell* cell, double value);
  TCell* WriteDateTimeAt(uint32_t row, uint32_t col, double value);
  void WriteBoolValue(TCell* cell, bool value);
  void WriteErrorValue(TCell* cell, TsErrorValue value);
  void WriteBlank(TCell* cell, bool keepFormula = false);
  void WriteNumberFormatted(TCell* cell, double value, TsNumberFormat kind, const std::string& formatString);
  void WriteDateTimeFormatted(TCell* cell, double value, TsNumberFormat kind, const std::string& formatString);

  // --- display text ---
  std::string ReadAsText(const TCell* cell) const;
  std::string ReadAsTextFmt(const TCell* cell, const TFormatSettings& settings) const;
  // The number format a cell's value is shown through; nullptr without a workbook or one.
  const TsNumFormatParams* NumberFormatOf(const TCell& cell) const;
  std::string ReadAsTextAt(uint32_t row, uint32_t col) const;

  // --- comments ---
  bool HasComment(const TCell* cell) const { return cell != nullptr && (cell->Flags & cflComment) != 0; }
  TsComment* FindComment(const TCell* cell) const;
  std::string ReadComment(const TCell* cell) const;
  void WriteComment(TCell* cell, const std::string& text);
  TCell* WriteCommentAt(uint32_t row, uint32_t col, const std::string& text);
  void DeleteComment(TCell* cell);

  // --- hyperlinks ---
  bool HasHyperlink(const TCell* cell) const { return cell != nullptr && (cell->Flags & cflHyperlink) != 0; }
  TsHyperlink* FindHyperlink(const TCell* cell) const;
  TsHyperlink ReadHyperlink(const TCell* cell) const;
  void DeleteHyperlink(TCell* cell);
  void WriteHyperlink(TCell* cell, const std::string& target, const std::string& tooltip = "");
  TCell* WriteHyperlinkAt(uint32_t row, uint32_t col, const std::string& target, const std::string& tooltip = "");

  // --- merged ranges ---
  void MergeCells(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  void MergeCellsByName(std::string_view range);
  bool IsMerged(const TCell* cell) const { return cell != nullptr && (cell->Flags & cflMerged) != 0; }
  TCell* FindMergeBase(const TCell* cell) const;

  // --- formulas and formats ---
  void DeleteFormula(TCell* cell);
  TsCellFormat ReadCellFormat(const TCell* cell) const;
  static std::string GetCellReference(uint32_t row, uint32_t col);

  // --- rows and columns (an index of 0xFFFFFFFF stands for -1, no row or column) ---
  TsRowRecord* FindRow(uint32_t row) const;
  TsColRecord* FindCol(uint32_t col) const;
  TsRowRecord* GetRow(uint32_t row);
  TsColRecord* GetCol(uint32_t col);
  int32_t GetRowFormatIndex(uint32_t row) const;
  int32_t GetColFormatIndex(uint32_t col) const;
  void WriteRowInfo(uint32_t row, const TsRowRecord& info);
  void WriteColInfo(uint32_t col, const TsColRecord& info);
  void WriteColFormatIndex(uint32_t col, int32_t formatIndex);
  void WriteColWidth(uint32_t col, float width, TsSizeUnits units, TsColWidthType widthType = cwtCustom);
  void DeleteRowRecord(uint32_t row) { Rows.erase(row); }
  void DeleteColRecord(uint32_t col) { Cols.erase(col); }
  void AddPageBreakToRow(uint32_t row);
  void AddPageBreakToCol(uint32_t col);
  TCell* FindNextCellInCol(uint32_t row, uint32_t col);

  float ReadDefaultColWidth(TsSizeUnits units) const;
  float ReadDefaultRowHeight(TsSizeUnits units) const;
  float GetDefaultColWidth() const { return ReadDefaultColWidth(suChars); }
  void WriteDefaultColWidth(float value, TsSizeUnits units);
  void WriteDefaultRowHeight(float value, TsSizeUnits units);

  // --- view and protection ---
  void SelectCell(uint32_t row, uint32_t col);
  TsCellRangeArray GetSelection() const { return Selection; }
  int GetSelectionCount() const { return static_cast<int>(Selection.size()); }
  void SetSelection(const TsCellRangeArray& ranges) { Selection = ranges; }
  int GetSelectionRangeIndexOfActiveCell() const;
  void SetZoomFactor(double value) {
    if (value != ZoomFactor) ZoomFactor = value;
  }
  void SetBiDiMode(TsBiDiMode mode);
  void SetTabColor(TsColor color);
  void Protect(bool on);

  // --- images ---
  // Anchors an image at (row, col), offsets in millimetres into that cell, scaled by the two
  // factors: the workbook's embedded object of that file (added when new), or of that index.
  // Returns the image's index in Images. Raises ETarrowind for an index that names no
  // embedded object, and as AddEmbeddedObj does for a file.
  int WriteImage(uint32_t row, uint32_t col, const std::string& fileName, double offsetX = 0, double offsetY = 0,
                 double scaleX = 1, double scaleY = 1);
  int WriteImage(uint32_t row, uint32_t col, int embeddedObjIndex, double offsetX = 0, double offsetY = 0,
                 double scaleX = 1, double scaleY = 1);
  int GetImageCount() const { return static_cast<int>(Images.size()); }
  // Image i; ETarrowind "[TsWorksheet.GetImage] Illegal index." outside 0 ... count - 1.
  const TsImage& GetImage(int index) const;
  void RemoveImage(int index);
  // Where image i lies, from the widths and heights of the columns and rows it covers (hidden
  // ones count as 0); an offset beyond its cell moves the anchor on. False when the image
  // names no embedded object.
  bool CalcImageExtent(int index, TsImageExtent& extent) const;
  double GetColWidthMM(uint32_t col) const;
  double GetRowHeightMM(uint32_t row) const;

  TsWorkbook* Workbook = nullptr;
  TsCells Cells;
  TsComments Comments;
  TsMergedCells MergedCells;
  TsHyperlinks Hyperlinks;
  TsFormulas Formulas;
  std::vector<TsImage> Images;
  TsRowRecords Rows;
  TsColRecords Cols;
  int32_t ActiveCellRow = -1;
  int32_t ActiveCellCol = -1;
  TsCellRangeArray Selection;
  uint32_t FirstRowCache = kUnsetIndex;
  uint32_t FirstColCache = kUnsetIndex;
  uint32_t LastRowCache = kUnsetIndex;
  uint32_t LastColCache = kUnsetIndex;
  float DefaultColWidth;   // workbook units
  float DefaultRowHeight;  // workbook units
  int32_t FrozenCols = 0;
  int32_t FrozenRows = 0;
  TsBiDiMode BiDiMode = bdDefault;
  TsCryptoInfo CryptoInfo;
  std::unique_ptr<TsPageLayout> PageLayout;
  double ZoomFactor = 1;
  TsColor TabColor = scNotDefined;
  // Virtual mode (woVirtualMode): the sheet's size and the event that yields each cell's value
  // (styleCell may be set to a cell whose format is copied).
  uint32_t VirtualRowCount = 0;
  uint32_t VirtualColCount = 0;
  std::function<void(TsWorksheet* sheet, uint32_t row, uint32_t col, TsVirtualCellValue& value,
                     TCell*& styleCell)>
      OnWriteCellData;

  // Change notifications, fired while the workbook neither reads a file nor has its
  // notifications locked. This system assigns no handler: a write without one costs a single
  // test of the handler, which matters to writers that set millions of cells.
  // A cell's value, format, comment or hyperlink was written, or a range merged at it.
  std::function<void(TsWorksheet* sheet, uint32_t row, uint32_t col)> OnChangeCell;
  // A row's or a column's record was written (size, format, options, page break).
  std::function<void(TsWorksheet* sheet, uint32_t row)> OnChangeRow;
  std::function<void(TsWorksheet* sheet, uint32_t col)> OnChangeCol;
  // SelectCell made (row, col) the active cell.
  std::function<void(TsWorksheet* sheet, uint32_t row, uint32_t col)> OnSelectCell;

 private:
  void ChangedCell(const TCell* cell) {
    if (OnChangeCell) NotifyCell(OnChangeCell, cell->Row, cell->Col);
  }
  void ChangedRow(uint32_t row) {
    if (OnChangeRow) NotifyLine(OnChangeRow, row);
  }
  void ChangedCol(uint32_t col) {
    if (OnChangeCol) NotifyLine(OnChangeCol, col);
  }
  // False while the workbook reads a file or has its notifications locked.
  bool NotificationsOn() const;
  void NotifyCell(const std::function<void(TsWorksheet*, uint32_t, uint32_t)>& event, uint32_t row, uint32_t col);
  void NotifyLine(const std::function<void(TsWorksheet*, uint32_t)>& event, uint32_t index);
  void ChangedWorksheet();
  // WriteText, notifying or not (for the writers that notify once at their end); the value
  // writers below without their notification, for the same.
  void PutText(TCell* cell, std::string_view text, const TsRichTextParams& runs, bool notify);
  void StoreNumber(TCell* cell, double value);
  void StoreDateTime(TCell* cell, double value);
  void UpdateCachesFor(uint32_t row, uint32_t col);
  std::string HyperlinkDisplayText(std::string_view target) const;
  void SetCellFontIndex(TCell* cell, int32_t fontIndex);
};

class TsBasicWorkbook {
 public:
  TsBasicWorkbook();
  virtual ~TsBasicWorkbook() = default;

  void AddErrorMsg(const std::string& text) { ErrorMessages.push_back(text); }
  // printf-style format; std::string arguments are passed as their text.
  template <class... Args>
  void AddErrorMsgFmt(const char* format, const Args&... args) {
    AddErrorMsg(FormatMessage(format, CText(args)...));
  }
  bool IsProtected() const { return Protection != 0; }

  std::vector<std::string> ErrorMessages;
  std::string FileName;
  int32_t FormatID = -1;  // fidUnknown
  TsWorkbookOptions Options = 0;
  uint32_t Protection = 0;
  TsSizeUnits Units = suMillimeters;
  TFormatSettings FormatSettings;

 private:
  template <class T>
  static T CText(T value) {
    static_assert(std::is_arithmetic_v<T>, "numbers and texts only");
    return value;
  }
  static const char* CText(const std::string& value) { return value.c_str(); }
  static const char* CText(const char* value) { return value; }
  template <class... Args>
  static std::string FormatMessage(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n < 0) return format;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return text;
  }
};

// Format ids of the registry (spreadsheet/vqmReaderWriter.h).
constexpr int32_t fidUnknown = -1;
constexpr int32_t fidBIFF2 = 0;
constexpr int32_t fidBIFF5 = 1;
constexpr int32_t fidBIFF8 = 2;
constexpr int32_t fidExcelXML = 3;
constexpr int32_t fidOOXML = 4;
constexpr int32_t fidOpenDocument = 5;
constexpr int32_t fidCSV = 6;
constexpr int32_t fidHTML = 7;
constexpr int32_t fidWikiTablePipes = 8;
constexpr int32_t fidWikiTableWikiMedia = 9;
constexpr int32_t fidUser = 10;

// Content of a file read that the model cannot hold (formulas, conditional formats, charts...):
// counted per kind with the first place it was met, so that whoever rewrites the workbook can
// say what it loses.
struct TsUnheldContent {
  std::string Kind;  // plural, as a user reads it: "formulas", "conditional formats"
  int64_t Count = 0;
  std::string FirstSheet;
  uint32_t FirstRow = 0, FirstCol = 0;
};

// A name the workbook defines, other than the print ranges and titles that the page layout
// keeps: its formula as Office Open XML writes it ("Sheet1!$A$1:$B$3", no "=").
struct TsDefinedName {
  std::string Name;
  std::string Scope;  // the sheet a local name belongs to; "" for the workbook
  std::string Formula;
  bool Hidden = false;
};

class TsWorkbook : public TsBasicWorkbook {
 public:
  TsWorkbook();
  ~TsWorkbook() override;
  TsWorkbook(const TsWorkbook&) = delete;
  TsWorkbook& operator=(const TsWorkbook&) = delete;

  // --- worksheets ---
  TsWorksheet* AddWorksheet(const std::string& name, bool makeUnique = false);
  bool ValidWorksheetName(std::string& name, bool makeUnique = false) const;
  TsWorksheet* GetWorksheetByName(std::string_view name) const;
  TsWorksheet* GetWorksheetByIndex(int index) const;
  int GetWorksheetCount() const { return static_cast<int>(Worksheets.size()); }
  int GetWorksheetIndex(const TsWorksheet* sheet) const;
  void RemoveWorksheet(TsWorksheet* sheet);
  void SelectSheet(TsWorksheet* sheet);
  void GetLastRowColIndex(uint32_t& lastRow, uint32_t& lastCol) const;

  double ConvertUnits(double value, TsSizeUnits from, TsSizeUnits to) const;

  // --- files ---
  // Reads with format detection: content first (BIFF8 leading), then the file's extension,
  // then every readable format; the first candidate that reads the file wins. Raises
  // ETarrowindReader "File \"%s\" not found.", "Reader not found for file \"%s\"" or
  // "\"%s\" is not a valid spreadsheet file" (a candidate's own error is logged on "Global";
  // a check of the file's own format that refuses it adds its reason after a colon), or the
  // message of a final reader error, a memory shortage or a file that cannot be opened.
  void ReadFromFile(const std::string& fileName, const std::string& password = "", uint32_t params = 0);
  // formatID -1 detects; otherwise that reader's exception passes on.
  void ReadFromFileFormat(const std::string& fileName, int32_t formatID, const std::string& password = "",
                          uint32_t params = 0);
  // Writes through the registry's writer; the target is replaced only by a complete file.
  void WriteToFile(const std::string& fileName, int32_t formatID, bool overwrite = false, uint32_t params = 0);
  // Empties the workbook for a new read (fonts back to the built-ins, no sheets or formats).
  void PrepareBeforeReading();
  void PrepareBeforeWriting();

  // --- embedded objects (image data) ---
  // The image file read into the workbook, or the one of that name added before; its index.
  // Raises ETarrowind "File \"%s\" not found." or, for data that is no image of a known
  // type, "[TsWorkbook.AddEmbeddedObj] \"%s\" is no PNG, JPEG, GIF or BMP image.".
  int AddEmbeddedObj(const std::string& fileName);
  // The rest of the stream from its position, under that name.
  int AddEmbeddedObj(TStream& stream, const std::string& name);
  int FindEmbeddedObj(const std::string& fileName) const;
  int GetEmbeddedObjCount() const { return static_cast<int>(EmbeddedObjects.size()); }
  // None outside 0 ... count - 1.
  TsEmbeddedObj* GetEmbeddedObj(int index) const;

  // --- fonts ---
  int AddFont(const std::string& name, float size, TsFontStyles style, TsColor color,
              TsFontPosition position = fpNormal);
  int FindFont(std::string_view name, double size, TsFontStyles style, TsColor color,
               TsFontPosition position = fpNormal) const;
  void SetDefaultFont(const std::string& name, float size);
  TsFont* GetFont(int index) const;
  TsFont* GetDefaultFont() const { return GetFont(0); }
  int GetFontCount() const { return static_cast<int>(Fonts.size()); }
  // Empties the font list and adds the four built-in fonts in the current default name and size.
  void InitFonts();

  // --- number and cell formats ---
  int AddNumberFormat(const std::string& formatString);
  TsNumFormatParams* GetNumberFormat(int index) const {
    return index >= 0 && index < NumFormats.Count() ? NumFormats.Items(index) : nullptr;
  }
  int GetNumberFormatCount() const { return NumFormats.Count(); }
  int AddCellFormat(const TsCellFormat& format) { return CellFormats.Add(format); }
  TsCellFormat GetCellFormat(int index) const { return *GetPointerToCellFormat(index); }
  int GetNumCellFormats() const { return CellFormats.Count(); }
  TsCellFormat* GetPointerToCellFormat(int index) const;

  // Counts content of the kind that the model drops; the first call of a kind keeps the place.
  void NoteUnheld(std::string_view kind, const std::string& sheet, uint32_t row, uint32_t col, int64_t count = 1);

  void LockFormulas() { ++FormulaLock; }
  void UnlockFormulas() { --FormulaLock; }
  void DisableNotifications() { ++NotificationLock; }
  void EnableNotifications() { --NotificationLock; }
  bool IsReading() const { return State == 1; }

  std::vector<std::unique_ptr<TsWorksheet>> Worksheets;
  int32_t BuiltinFontCount = 0;
  int32_t State = 0;  // 0 idle, 1 reading, 2 writing
  int32_t FormulaLock = 0;
  int32_t NotificationLock = 0;
  TsWorksheet* ActiveWorksheet = nullptr;
  TsCryptoInfo CryptoInfo;
  std::vector<TsUnheldContent> Unheld;  // of the file last read, in the order first met
  std::vector<TsDefinedName> DefinedNames;
  std::vector<std::unique_ptr<TsFont>> Fonts;
  TsNumFormatList NumFormats;
  TsCellFormatList CellFormats;
  std::vector<std::unique_ptr<TsEmbeddedObj>> EmbeddedObjects;
  // Virtual mode (woVirtualMode): receives each cell a reader reads, which is not kept.
  std::function<void(TsWorksheet* sheet, uint32_t row, uint32_t col, const TCell* cell)> OnReadCellData;
  // Fired when a read completed.
  std::function<void(TsWorkbook* workbook)> OnOpenWorkbook;
  // Sheet events; this system assigns no handler. Added, removing, removed (with the index the
  // sheet had) and renamed are silent while notifications are locked, as they are during a
  // read; a rename also while a file is written. The selection is silent while a file is read,
  // and a sheet's changed reading direction, tab colour or protection as its cell notifications
  // are.
  std::function<void(TsWorksheet* sheet)> OnAddWorksheet;
  std::function<void(TsWorksheet* sheet)> OnRemovingWorksheet;
  std::function<void(int formerIndex)> OnRemoveWorksheet;
  std::function<void(TsWorksheet* sheet)> OnRenameWorksheet;
  std::function<void(TsWorksheet* sheet)> OnSelectWorksheet;  // sheet may be none
  std::function<void(TsWorksheet* sheet)> OnChangeWorksheet;
};

}  // namespace quarlen
