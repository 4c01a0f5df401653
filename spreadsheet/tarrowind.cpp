// Worksheets and the workbook.
#include "spreadsheet/tarrowind.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/ULog.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {
// A merged range of more cells than this creates none of its missing cells: a declared
// A1:XFD1048576 would otherwise allocate 1.7e10 of them.
constexpr uint64_t kMaxMergeCells = 1048576;
}  // namespace

// ===================================================================== worksheet

TsWorksheet::TsWorksheet()
    : Cells(this),
      DefaultColWidth(static_cast<float>(PtsToMM(72))),
      DefaultRowHeight(static_cast<float>(PtsToMM(15))),
      PageLayout(std::make_unique<TsPageLayout>(this)) {}

TsWorksheet::~TsWorksheet() = default;

// An unchanged name, or a sheet with no workbook, does nothing: such a sheet keeps its old name,
// so AddWorksheet links the sheet to its workbook before naming it. The new name is stored even
// while the workbook is busy or locked; only the rename event is skipped then.
void TsWorksheet::SetName(const std::string& name) {
  if (name == FName || Workbook == nullptr) return;
  FName = name;
  if (Workbook->State != 0 || Workbook->NotificationLock > 0) return;
  if (Workbook->OnRenameWorksheet) Workbook->OnRenameWorksheet(this);
}

// --- notifications ---

bool TsWorksheet::NotificationsOn() const {
  // A sheet with no workbook always notifies. In a workbook, events are held back while a file is
  // read or while NotificationLock is above zero.
  return Workbook == nullptr || (!Workbook->IsReading() && Workbook->NotificationLock <= 0);
}

// All cell and line events pass through these two helpers, so the same hold-back rule covers every
// one of them. Callers test that the handler is set before passing it.
void TsWorksheet::NotifyCell(const std::function<void(TsWorksheet*, uint32_t, uint32_t)>& event, uint32_t row,
                             uint32_t col) {
  if (NotificationsOn()) event(this, row, col);
}

void TsWorksheet::NotifyLine(const std::function<void(TsWorksheet*, uint32_t)>& event, uint32_t index) {
  if (NotificationsOn()) event(this, index);
}

void TsWorksheet::ChangedWorksheet() {
  if (Workbook != nullptr && Workbook->OnChangeWorksheet && NotificationsOn()) Workbook->OnChangeWorksheet(this);
}

// --- cells ---

TCell* TsWorksheet::GetCell(uint32_t row, uint32_t col) {
  // Returns the stored cell, or creates one so that callers can write to any address. AddCell
  // gives a new cell its inherited format and widens the cached bounds.
  TCell* cell = FindCell(row, col);
  return cell != nullptr ? cell : AddCell(row, col);
}

// A new cell takes the format of its row record, else that of its column record. With row format 3
// it gets 3. With no row record (or row format 0) and column format 5 it gets 5. With neither it
// gets 0.
TCell* TsWorksheet::AddCell(uint32_t row, uint32_t col) {
  TCell* cell = Cells.AddCell(row, col);
  int32_t format = GetRowFormatIndex(row);
  if (format == 0) format = GetColFormatIndex(col);
  cell->FormatIndex = format;
  // This runs after the cell is stored, so a full rescan started by a cache that is not yet set
  // already counts the new cell.
  UpdateCachesFor(row, col);
  return cell;
}

// The given format is stored as it is, without looking at row or column records.
TCell* TsWorksheet::AddCell(uint32_t row, uint32_t col, int32_t formatIndex) {
  TCell* cell = Cells.AddCell(row, col);
  cell->FormatIndex = formatIndex;
  UpdateCachesFor(row, col);
  return cell;
}

void TsWorksheet::UpdateCachesFor(uint32_t row, uint32_t col) {
  // kUnsetIndex in either argument means that axis did not change, as when only a row or column
  // record was added. A cache that is not set yet is rebuilt by a full scan. A set cache is only
  // widened: FirstRowCache 4 and a new row 2 give 2.
  if (row != kUnsetIndex) {
    if (FirstRowCache == kUnsetIndex) GetFirstRowIndex(true);
    else if (row < FirstRowCache) FirstRowCache = row;
    if (LastRowCache == kUnsetIndex) GetLastRowIndex(true);
    else if (row > LastRowCache) LastRowCache = row;
  }
  if (col != kUnsetIndex) {
    if (FirstColCache == kUnsetIndex) GetFirstColIndex(true);
    else if (col < FirstColCache) FirstColCache = col;
    if (LastColCache == kUnsetIndex) GetLastColIndex(true);
    else if (col > LastColCache) LastColCache = col;
  }
}

// The first row is the lower of the first cell's row and the first row record's key. A sheet with
// neither gets kUnsetIndex, so the next call scans again.
uint32_t TsWorksheet::GetFirstRowIndex(bool force) {
  if (force || FirstRowCache == kUnsetIndex) {
    uint32_t row = Cells.IsEmpty() ? kUnsetIndex : Cells.GetFirstCell()->Row;
    if (!Rows.empty()) row = std::min(row, Rows.begin()->first);
    FirstRowCache = row;
  }
  return FirstRowCache;
}

// Rows are read from the first and last cell, but columns need a pass over every cell. Column
// record keys then widen the result, as row record keys do for rows.
uint32_t TsWorksheet::GetFirstColIndex(bool force) {
  if (force || FirstColCache == kUnsetIndex) {
    uint32_t col = kUnsetIndex;
    for (const TCell& cell : Cells.Items()) col = std::min(col, cell.Col);
    if (!Cols.empty()) col = std::min(col, Cols.begin()->first);
    FirstColCache = col;
  }
  return FirstColCache;
}

// Unlike the first-index getters, an empty sheet gives 0 here rather than kUnsetIndex, so
// afterwards the cache counts as set and later calls only rescan when forced.
uint32_t TsWorksheet::GetLastRowIndex(bool force) {
  if (force || LastRowCache == kUnsetIndex) {
    uint32_t row = Cells.IsEmpty() ? 0 : Cells.GetLastCell()->Row;
    if (!Rows.empty()) row = std::max(row, Rows.rbegin()->first);
    LastRowCache = row;
  }
  return LastRowCache;
}

uint32_t TsWorksheet::GetLastColIndex(bool force) {
  if (force || LastColCache == kUnsetIndex) {
    uint32_t col = 0;
    for (const TCell& cell : Cells.Items()) col = std::max(col, cell.Col);
    if (!Cols.empty()) col = std::max(col, Cols.rbegin()->first);
    LastColCache = col;
  }
  return LastColCache;
}

// Recomputes all four bounds together, as reads and writes need. The row bounds use the forced
// getters.
void TsWorksheet::UpdateCaches() {
  GetFirstRowIndex(true);
  GetLastRowIndex(true);
  // The cells know their column bounds unless a deletion changed them; then both come from
  // one pass over the cells.
  uint32_t first, last;
  if (!Cells.ColumnBounds(first, last)) {
    first = kUnsetIndex, last = 0;
    for (const TCell& cell : Cells.Items()) {
      first = std::min(first, cell.Col);
      last = std::max(last, cell.Col);
    }
    // The scanned bounds are handed back to the cell store, so the next call can take them without
    // a pass.
    Cells.SetColumnBounds(first, last);
  }
  // Column records widen the column bounds in the same way that row records widen the row bounds.
  if (!Cols.empty()) {
    first = std::min(first, Cols.begin()->first);
    last = std::max(last, Cols.rbegin()->first);
  }
  FirstColCache = first;
  LastColCache = last;
}

// --- values ---

void TsWorksheet::PutText(TCell* cell, std::string_view text, const TsRichTextParams& runs, bool notify) {
  // A null cell is ignored. With notify false the caller reports the change itself, as WriteBlank
  // and WriteHyperlink do through ChangedCell.
  if (cell == nullptr) return;
  // Emptying a cell that has a hyperlink shows the link's target instead, with a file: target
  // turned into a file name first. The recursive call has non-empty text, so it stops there. If
  // the conversion gives an empty string, the cell is emptied.
  if (text.empty() && HasHyperlink(cell)) {
    if (const TsHyperlink* link = FindHyperlink(cell)) {
      std::string value = link->Target;
      if (value.compare(0, 5, "file:") == 0) value = FileUriToFileName(value);
      if (!value.empty()) {
        PutText(cell, value, runs, notify);
        return;
      }
    }
  }
  // Writing any value drops the cell's formula, as all the value writers here do, unless the
  // workbook's FormulaLock is held.
  DeleteFormula(cell);
  // Appending to the emptied value copies the text as plainly as an assignment from another
  // string would (the cells of a sheet pass here one by one); a view of the value itself is
  // copied out first.
  std::string& value = cell->TextValue;
  // std::less_equal orders pointers even when they point into different objects. If text views
  // bytes 2 to 5 of the current value, clearing first would wipe those bytes before append read
  // them, so the text is copied out as a new string first.
  if (std::less_equal<>()(value.data(), text.data()) && std::less_equal<>()(text.data(), value.data() + value.size())) {
    value = std::string(text);
  } else {
    value.clear();
    value.append(text);
  }
  // Rich-text runs are stored only with non-empty text. Empty text makes the cell empty and leaves
  // the earlier runs untouched.
  if (!text.empty()) {
    cell->ValueType = cvtText;
    cell->RichTextParams = runs;
  } else {
    cell->ValueType = cvtEmpty;
  }
  if (OnChangeCell && notify) NotifyCell(OnChangeCell, cell->Row, cell->Col);
}

// The *At writers all take this shape: find or create the cell, write into it, and return it so
// callers can go on formatting it.
TCell* TsWorksheet::WriteTextAt(uint32_t row, uint32_t col, const std::string& text, const TsRichTextParams& runs) {
  TCell* cell = GetCell(row, col);
  WriteText(cell, text, runs);
  return cell;
}

// WriteNumber stores the value and then reports it once. StoreNumber does the storing without
// reporting, so the formatted writer can change the format before the single report.
void TsWorksheet::WriteNumber(TCell* cell, double value) {
  if (cell == nullptr) return;
  StoreNumber(cell, value);
  ChangedCell(cell);
}

void TsWorksheet::StoreNumber(TCell* cell, double value) {
  DeleteFormula(cell);
  cell->ValueType = cvtNumber;
  cell->NumberValue = value;
}

TCell* TsWorksheet::WriteNumberAt(uint32_t row, uint32_t col, double value) {
  TCell* cell = GetCell(row, col);
  WriteNumber(cell, value);
  return cell;
}

void TsWorksheet::WriteDateTime(TCell* cell, double value) {
  if (cell == nullptr) return;
  StoreDateTime(cell, value);
  ChangedCell(cell);
}

void TsWorksheet::StoreDateTime(TCell* cell, double value) {
  DeleteFormula(cell);
  cell->ValueType = cvtDateTime;
  cell->DateTimeValue = value;
}

TCell* TsWorksheet::WriteDateTimeAt(uint32_t row, uint32_t col, double value) {
  TCell* cell = GetCell(row, col);
  WriteDateTime(cell, value);
  return cell;
}

// NumberValue is zeroed as well, so code that reads it gets 0 for a boolean cell rather than an
// earlier number. WriteErrorValue does the same.
void TsWorksheet::WriteBoolValue(TCell* cell, bool value) {
  if (cell == nullptr) return;
  DeleteFormula(cell);
  cell->ValueType = cvtBoolean;
  cell->NumberValue = 0;
  cell->BoolValue = value ? 1 : 0;
  ChangedCell(cell);
}

void TsWorksheet::WriteErrorValue(TCell* cell, TsErrorValue value) {
  if (cell == nullptr) return;
  DeleteFormula(cell);
  cell->ValueType = cvtError;
  cell->NumberValue = 0;
  cell->ErrorValue = value;
  ChangedCell(cell);
}

// keepFormula leaves the formula in place. A cell with a hyperlink is not made empty: PutText with
// empty text puts the link's display target back in.
void TsWorksheet::WriteBlank(TCell* cell, bool keepFormula) {
  if (cell == nullptr) return;
  if (!keepFormula) DeleteFormula(cell);
  if (HasHyperlink(cell)) PutText(cell, "", {}, false);
  else cell->ValueType = cvtEmpty;
  ChangedCell(cell);
}

// The number is stored before the format string is checked, so a string that is invalid or a
// date/time format throws with the value already written. An empty string clears the number-format
// flag and sets the index to -1 rather than adding a format.
void TsWorksheet::WriteNumberFormatted(TCell* cell, double value, TsNumberFormat /*kind*/,
                                       const std::string& formatString) {
  if (cell == nullptr) return;
  StoreNumber(cell, value);
  TsNumFormatParser parser(formatString, Workbook->FormatSettings);
  if (parser.Status() != pstOK) throw ETarrowind("No valid number format string (" + formatString + ").");
  if (parser.IsDateTimeFormat()) throw ETarrowind("Trying to use an incompatible number format.");
  TsCellFormat format = Workbook->GetCellFormat(cell->FormatIndex);
  if (!formatString.empty()) {
    format.UsedFormattingFields |= uffNumberFormat;
    format.NumberFormatIndex = Workbook->AddNumberFormat(formatString);
  } else {
    format.UsedFormattingFields &= ~uffNumberFormat;
    format.NumberFormatIndex = -1;
  }
  // GetCellFormat returned a copy, so the record at the old index is left unchanged. The cell gets
  // whatever index AddCellFormat gives for the changed copy.
  cell->FormatIndex = Workbook->AddCellFormat(format);
  ChangedCell(cell);
}

void TsWorksheet::WriteDateTimeFormatted(TCell* cell, double value, TsNumberFormat kind,
                                         const std::string& formatString) {
  if (cell == nullptr) return;
  StoreDateTime(cell, value);
  // A general kind is narrowed by the value. 0.75 has no whole part and becomes a long time. 3.0
  // is whole and becomes a short date. 3.5 stays general.
  if (kind == nfGeneral) {
    if (std::trunc(value) == 0) kind = nfLongTime;  // 0 counts as a time
    else if (value == std::trunc(value)) kind = nfShortDate;
  }
  // An empty string gets the default string for the kind. For a time interval, a given string is
  // rebuilt by BuildDateTimeFormatString starting from that string.
  std::string fmt = formatString;
  if (fmt.empty()) fmt = BuildDateTimeFormatString(kind, Workbook->FormatSettings);
  else if (kind == nfTimeInterval) fmt = BuildDateTimeFormatString(nfTimeInterval, Workbook->FormatSettings, fmt);
  TsNumFormatParser parser(fmt, Workbook->FormatSettings);
  if (parser.Status() != pstOK) throw ETarrowind("No valid number format string (" + fmt + ").");
  if (!parser.IsDateTimeFormat()) throw ETarrowind("Trying to use an incompatible date/time format (" + fmt + ").");
  // A custom kind is replaced by the kind the parser reads from the string, so NumberFormat always
  // records what the string shows.
  if (kind == nfCustom) kind = parser.GetNumFormat();
  TsCellFormat format = Workbook->GetCellFormat(cell->FormatIndex);
  format.UsedFormattingFields |= uffNumberFormat;
  format.NumberFormat = kind;
  format.NumberFormatStr = fmt;
  format.NumberFormatIndex = Workbook->AddNumberFormat(fmt);
  cell->FormatIndex = Workbook->AddCellFormat(format);
  ChangedCell(cell);
}

// --- display text ---

std::string TsWorksheet::ReadAsText(const TCell* cell) const {
  // With no workbook, the default format settings are used.
  return ReadAsTextFmt(cell, Workbook != nullptr ? Workbook->FormatSettings : DefaultFormatSettings());
}

std::string TsWorksheet::ReadAsTextAt(uint32_t row, uint32_t col) const { return ReadAsText(FindCell(row, col)); }

namespace {

// The text of a cell's value; each case returns its text as made, not a copy of it.
std::string ValueText(const TCell& cell, const TsNumFormatParams* params, const TFormatSettings& settings) {
  switch (cell.ValueType) {
    case cvtText: return cell.TextValue;
    case cvtNumber: return RenderValue(cell.NumberValue, params, settings);
    // A date/time with no number format picks its form by value. 0.5 gives a long time, 2 gives a
    // short date, and 2.25 gives a short date and time. NaN gives an empty string.
    case cvtDateTime: {
      double value = cell.DateTimeValue;
      if (params != nullptr) return RenderValue(value, params, settings);
      if (std::isnan(value)) return std::string();
      TsNumberFormat kind = std::trunc(value) == 0         ? nfLongTime  // 0 included
                            : value == std::trunc(value) ? nfShortDate
                                                         : nfShortDateTime;
      TsNumFormatParams dateFormat = ParseNumFormat(BuildDateTimeFormatString(kind, settings), settings);
      return RenderValue(value, &dateFormat, settings);
    }
    case cvtBoolean: return cell.BoolValue ? "TRUE" : "FALSE";
    case cvtError: return ErrorValueText(cell.ErrorValue);
    default: return std::string();
  }
}

}  // namespace

// With no workbook there is no format table, so values render with no number format. An
// out-of-range format index falls back to format 0 inside GetPointerToCellFormat.
const TsNumFormatParams* TsWorksheet::NumberFormatOf(const TCell& cell) const {
  if (Workbook == nullptr) return nullptr;
  return Workbook->GetNumberFormat(Workbook->GetPointerToCellFormat(cell.FormatIndex)->NumberFormatIndex);
}

// A null cell reads as "". A cell whose value renders empty shows its hyperlink target as stored,
// not in the form HyperlinkDisplayText gives.
std::string TsWorksheet::ReadAsTextFmt(const TCell* cell, const TFormatSettings& settings) const {
  if (cell == nullptr) return "";
  std::string text = ValueText(*cell, NumberFormatOf(*cell), settings);
  if (text.empty() && HasHyperlink(cell))
    if (const TsHyperlink* link = FindHyperlink(cell)) text = link->Target;
  return text;
}

// --- comments ---

TsComment* TsWorksheet::FindComment(const TCell* cell) const {
  // The cell's flag is checked first, so cells without it skip the search. HasComment is given the
  // cell as passed, and the cell is read only when it succeeds.
  return HasComment(cell) ? Comments.Find(cell->Row, cell->Col) : nullptr;
}

std::string TsWorksheet::ReadComment(const TCell* cell) const {
  const TsComment* comment = FindComment(cell);
  return comment != nullptr ? comment->Text : "";
}

// Empty text removes the comment instead of storing an empty one. A stored comment sets the flag
// that FindComment checks.
void TsWorksheet::WriteComment(TCell* cell, const std::string& text) {
  if (cell == nullptr) return;
  if (text.empty()) {
    DeleteComment(cell);
    return;
  }
  Comments.AddComment(cell->Row, cell->Col, text);
  cell->Flags |= cflComment;
  ChangedCell(cell);
}

TCell* TsWorksheet::WriteCommentAt(uint32_t row, uint32_t col, const std::string& text) {
  TCell* cell = GetCell(row, col);
  WriteComment(cell, text);
  return cell;
}

// The flag is cleared whether or not a comment was stored, and no change is reported; this also
// holds when WriteComment is given empty text.
void TsWorksheet::DeleteComment(TCell* cell) {
  if (cell == nullptr) return;
  Comments.DeleteComment(cell->Row, cell->Col);
  cell->Flags &= ~cflComment;
}

// --- hyperlinks ---

TsHyperlink* TsWorksheet::FindHyperlink(const TCell* cell) const {
  return HasHyperlink(cell) ? Hyperlinks.Find(cell->Row, cell->Col) : nullptr;
}

// Returns a copy. With no link it returns a blank record at the cell's address, or a default
// record for a null cell.
TsHyperlink TsWorksheet::ReadHyperlink(const TCell* cell) const {
  if (const TsHyperlink* link = FindHyperlink(cell)) return *link;
  return cell != nullptr ? TsHyperlink(cell->Row, cell->Col) : TsHyperlink();
}

void TsWorksheet::DeleteHyperlink(TCell* cell) {
  if (cell == nullptr) return;
  Hyperlinks.DeleteHyperlink(cell->Row, cell->Col);
  cell->Flags &= ~cflHyperlink;
}

// A file: target shows as a file name, followed by "#" and its bookmark if it has one. A target
// with only a bookmark part shows the bookmark. Any other target shows unchanged.
std::string TsWorksheet::HyperlinkDisplayText(std::string_view target) const {
  std::string location, bookmark;
  SplitHyperlink(target, location, bookmark);
  if (StartsText("file:", target)) {
    std::string text = FileUriToFileName(location);
    if (!bookmark.empty()) text += "#" + bookmark;
    return text;
  }
  if (location.empty()) return bookmark;
  return std::string(target);
}

// Changes a copy of the cell's format and stores it under the index AddCellFormat returns. The
// cell and the workbook must both be set.
void TsWorksheet::SetCellFontIndex(TCell* cell, int32_t fontIndex) {
  TsCellFormat format = Workbook->GetCellFormat(cell->FormatIndex);
  format.FontIndex = fontIndex;
  format.UsedFormattingFields |= uffFont;
  cell->FormatIndex = Workbook->AddCellFormat(format);
}

// An empty target removes the link and sets font 1 back to 0. After InitFonts, font 1 is the
// underlined blue one, so the two font checks switch a cell between the plain look and the link
// look, and a cell with any other font keeps it.
void TsWorksheet::WriteHyperlink(TCell* cell, const std::string& target, const std::string& tooltip) {
  if (cell == nullptr) return;
  if (target.empty()) {
    DeleteHyperlink(cell);
    if (Workbook->GetPointerToCellFormat(cell->FormatIndex)->FontIndex == 1) SetCellFontIndex(cell, 0);
    return;
  }
  // Text that still equals the old link's display text is replaced by the new link's display text.
  // Text the user typed is left alone.
  bool replaceText = false;
  if (const TsHyperlink* old = FindHyperlink(cell))
    replaceText = cell->ValueType == cvtText && cell->TextValue == HyperlinkDisplayText(old->Target);
  Hyperlinks.AddHyperlink(cell->Row, cell->Col, target, tooltip);
  cell->Flags |= cflHyperlink;
  // PutText runs without notifying, so the single ChangedCell below reports the link, the text and
  // the font together.
  if (cell->ValueType == cvtEmpty || replaceText) PutText(cell, HyperlinkDisplayText(target), {}, false);
  if (Workbook->GetPointerToCellFormat(cell->FormatIndex)->FontIndex == 0) SetCellFontIndex(cell, 1);
  ChangedCell(cell);
}

TCell* TsWorksheet::WriteHyperlinkAt(uint32_t row, uint32_t col, const std::string& target,
                                     const std::string& tooltip) {
  TCell* cell = GetCell(row, col);
  WriteHyperlink(cell, target, tooltip);
  return cell;
}

// --- merged ranges ---

void TsWorksheet::MergeCells(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  // Corners given in reverse are put in order first. A single cell is not a merge, and nothing
  // happens.
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  if (row1 == row2 && col1 == col2) return;
  // A range that already starts at the same top-left cell is resized in place: its old cells lose
  // the merged flag, and the new area then sets it again.
  if (TsCellRange* old = MergedCells.Find(row1, col1)) {
    for (TCell* cell : Cells.GetRangeEnumerator(old->Row1, old->Col1, old->Row2, old->Col2))
      cell->Flags &= ~cflMerged;
    old->Row2 = row2;
    old->Col2 = col2;
  } else {
    MergedCells.AddRange(row1, col1, row2, col2);
  }
  // The count is taken in 64 bits because the full sheet overflows 32 bits. A1:B3 gives 3 × 2 = 6
  // cells.
  uint64_t count = (static_cast<uint64_t>(row2) - row1 + 1) * (static_cast<uint64_t>(col2) - col1 + 1);
  if (count > kMaxMergeCells) {
    // For an oversized range only cells that already exist are flagged. The range itself has still
    // been recorded above.
    for (TCell* cell : Cells.GetRangeEnumerator(row1, col1, row2, col2)) cell->Flags |= cflMerged;
    if (Workbook != nullptr)
      Workbook->AddErrorMsg("Merged range " + GetCellRangeString(row1, col1, row2, col2) + " has more than " +
                            std::to_string(kMaxMergeCells) + " cells; no cells were created for it.");
  } else {
    // Each loop ends by comparing with the last index instead of testing c <= col2. That way a
    // range ending at the largest uint32_t index cannot wrap around and loop forever.
    for (uint32_t r = row1;; ++r) {
      for (uint32_t c = col1;; ++c) {
        GetCell(r, c)->Flags |= cflMerged;
        if (c == col2) break;
      }
      if (r == row2) break;
    }
  }
  // The whole range is reported once, at its top-left cell.
  if (OnChangeCell) NotifyCell(OnChangeCell, row1, col1);
}

// A string that does not parse is ignored without notice.
void TsWorksheet::MergeCellsByName(std::string_view range) {
  uint32_t row1, col1, row2, col2;
  if (ParseCellRangeString(range, row1, col1, row2, col2)) MergeCells(row1, col1, row2, col2);
}

// Returns null for a cell that is not merged. It also returns null when the top-left cell of the
// range was never created, which can happen for oversized ranges.
TCell* TsWorksheet::FindMergeBase(const TCell* cell) const {
  if (!IsMerged(cell)) return nullptr;
  const TsCellRange* range = MergedCells.FindRangeWithCell(cell->Row, cell->Col);
  return range != nullptr ? FindCell(range->Row1, range->Col1) : nullptr;
}

// --- formulas and formats ---

void TsWorksheet::DeleteFormula(TCell* cell) {
  // While FormulaLock is above zero, formulas and their flags survive value writes.
  if (!HasFormula(cell) || (Workbook != nullptr && Workbook->FormulaLock > 0)) return;
  Formulas.DeleteFormula(cell);
  cell->Flags &= ~(cflFormula | cflFormula3D);
}

// A null cell reads format 0. The workbook must be set.
TsCellFormat TsWorksheet::ReadCellFormat(const TCell* cell) const {
  return Workbook->GetCellFormat(cell != nullptr ? cell->FormatIndex : 0);
}

std::string TsWorksheet::GetCellReference(uint32_t row, uint32_t col) { return GetCellString(row, col, rfAllRel); }

// --- rows and columns ---

TsRowRecord* TsWorksheet::FindRow(uint32_t row) const {
  auto it = Rows.find(row);
  return it == Rows.end() ? nullptr : const_cast<TsRowRecord*>(&it->second);
}

TsColRecord* TsWorksheet::FindCol(uint32_t col) const {
  auto it = Cols.find(col);
  return it == Cols.end() ? nullptr : const_cast<TsColRecord*>(&it->second);
}

// try_emplace builds a record from the index only when none exists yet. Only a new record can
// widen the bounds, so the caches are updated only then.
TsRowRecord* TsWorksheet::GetRow(uint32_t row) {
  auto [it, added] = Rows.try_emplace(row, row);
  if (added) UpdateCachesFor(row, kUnsetIndex);
  return &it->second;
}

TsColRecord* TsWorksheet::GetCol(uint32_t col) {
  auto [it, added] = Cols.try_emplace(col, col);
  if (added) UpdateCachesFor(kUnsetIndex, col);
  return &it->second;
}

// kUnsetIndex or a missing record gives 0, which AddCell reads as "no format here".
int32_t TsWorksheet::GetRowFormatIndex(uint32_t row) const {
  const TsRowRecord* record = row == kUnsetIndex ? nullptr : FindRow(row);
  return record != nullptr ? record->FormatIndex : 0;
}

int32_t TsWorksheet::GetColFormatIndex(uint32_t col) const {
  const TsColRecord* record = col == kUnsetIndex ? nullptr : FindCol(col);
  return record != nullptr ? record->FormatIndex : 0;
}

// Copies four fields onto the record, creating it if needed. Anything else already in the record
// stays as it was.
void TsWorksheet::WriteRowInfo(uint32_t row, const TsRowRecord& info) {
  TsRowRecord* record = GetRow(row);
  record->Height = info.Height;
  record->HeightType = info.HeightType;
  record->FormatIndex = info.FormatIndex;
  record->Options = info.Options;
  ChangedRow(row);
}

void TsWorksheet::WriteColInfo(uint32_t col, const TsColRecord& info) {
  TsColRecord* record = GetCol(col);
  record->Width = info.Width;
  record->WidthType = info.WidthType;
  record->FormatIndex = info.FormatIndex;
  record->Options = info.Options;
  ChangedCol(col);
}

void TsWorksheet::WriteColFormatIndex(uint32_t col, int32_t formatIndex) {
  if (col == kUnsetIndex) return;
  GetCol(col)->FormatIndex = formatIndex;
  ChangedCol(col);
}

void TsWorksheet::AddPageBreakToRow(uint32_t row) {
  GetRow(row)->Options |= croPageBreak;
  ChangedRow(row);
}

void TsWorksheet::AddPageBreakToCol(uint32_t col) {
  GetCol(col)->Options |= croPageBreak;
  ChangedCol(col);
}

// A hidden column keeps its stored width, and the call returns without notifying. The width is
// stored in the workbook's units.
void TsWorksheet::WriteColWidth(uint32_t col, float width, TsSizeUnits units, TsColWidthType widthType) {
  if (col == kUnsetIndex) return;
  if (const TsColRecord* existing = FindCol(col); existing != nullptr && (existing->Options & croHidden)) return;
  TsColRecord* record = GetCol(col);
  record->Width = static_cast<float>(Workbook->ConvertUnits(width, units, Workbook->Units));
  record->WidthType = widthType;
  ChangedCol(col);
}

// Looks row by row down to the last used row, one lookup per row. r != 0 stops the loop if row + 1
// wraps past the largest index.
TCell* TsWorksheet::FindNextCellInCol(uint32_t row, uint32_t col) {
  uint32_t last = GetLastRowIndex();
  for (uint32_t r = row + 1; r != 0 && r <= last; ++r)
    if (TCell* cell = FindCell(r, col)) return cell;
  return nullptr;
}

// Default sizes are held in the workbook's units and converted on every read and write.
float TsWorksheet::ReadDefaultColWidth(TsSizeUnits units) const {
  return static_cast<float>(Workbook->ConvertUnits(DefaultColWidth, Workbook->Units, units));
}

float TsWorksheet::ReadDefaultRowHeight(TsSizeUnits units) const {
  return static_cast<float>(Workbook->ConvertUnits(DefaultRowHeight, Workbook->Units, units));
}

void TsWorksheet::WriteDefaultColWidth(float value, TsSizeUnits units) {
  DefaultColWidth = static_cast<float>(Workbook->ConvertUnits(value, units, Workbook->Units));
}

void TsWorksheet::WriteDefaultRowHeight(float value, TsSizeUnits units) {
  DefaultRowHeight = static_cast<float>(Workbook->ConvertUnits(value, units, Workbook->Units));
}

// --- view and protection ---

void TsWorksheet::SelectCell(uint32_t row, uint32_t col) {
  // Selecting any cell of a merged range makes its top-left cell active, and the event reports
  // that cell.
  const TCell* base = FindMergeBase(FindCell(row, col));
  if (base != nullptr) {
    row = base->Row;
    col = base->Col;
  }
  ActiveCellRow = static_cast<int32_t>(row);
  ActiveCellCol = static_cast<int32_t>(col);
  if (OnSelectCell) NotifyCell(OnSelectCell, row, col);
}

// Returns the first selection range that holds the active cell, or -1. The coordinates are widened
// to int64_t so the signed active cell compares correctly with unsigned bounds, and min/max accept
// ranges given in either order.
int TsWorksheet::GetSelectionRangeIndexOfActiveCell() const {
  for (size_t i = 0; i < Selection.size(); ++i) {
    const TsCellRange& r = Selection[i];
    int64_t row = ActiveCellRow, col = ActiveCellCol;
    if (row >= std::min(r.Row1, r.Row2) && row <= std::max(r.Row1, r.Row2) && col >= std::min(r.Col1, r.Col2) &&
        col <= std::max(r.Col1, r.Col2))
      return static_cast<int>(i);
  }
  return -1;
}

// The setters notify only on a real change, and Protect notifies even when the flag already had
// the requested value.
void TsWorksheet::SetBiDiMode(TsBiDiMode mode) {
  if (mode == BiDiMode) return;
  BiDiMode = mode;
  ChangedWorksheet();
}

void TsWorksheet::SetTabColor(TsColor color) {
  if (color == TabColor) return;
  TabColor = color;
  ChangedWorksheet();
}

void TsWorksheet::Protect(bool on) {
  if (on) Options |= soProtected;
  else Options &= ~soProtected;
  ChangedWorksheet();
}

// --- images ---

namespace {
// The largest sheet any writer holds: an image's extent never runs beyond it.
constexpr uint32_t kLastImageRow = 1048575;
constexpr uint32_t kLastImageCol = 16383;

// The sum of the sizes of the rows (columns) before `index`: those without a record have the
// default size, so only the records are visited.
template <class Records, class Size>
double SizesBefore(const Records& records, uint32_t index, double defaultSize, Size size) {
  // Example: index 5 with a default of 20 and one record, row 2 at 30, gives 5 × 20 + (30 − 20) =
  // 110. A hidden record adds 0 − 20. Records at or beyond the index are not visited.
  double sum = index * defaultSize;
  for (auto it = records.begin(); it != records.end() && it->first < index; ++it) sum += size(it->first) - defaultSize;
  return sum;
}

// Walks from (at, offset) on by `distance` over the sizes: the row (column) where it ends, with
// the offset into it. Zero-sized (hidden) ones are passed over; `last` is never passed.
template <class Size>
void WalkSizes(uint32_t& at, double& offset, double distance, uint32_t last, Size size) {
  // Example: from offset 0, walking 50 over sizes of 20 leaves 30 in the next one, then 10 in the
  // one after, where 10 < 20 stops. A walk that reaches `last` stops there with whatever offset
  // remains.
  offset += distance;
  while (at < last) {
    double s = size(at);
    if (offset < s) break;
    offset -= s;
    ++at;
  }
}
}  // namespace

// A column with no record has the default width and a hidden one has 0. Otherwise the width is the
// record's own width when it is custom, and the default when it is not.
double TsWorksheet::GetColWidthMM(uint32_t col) const {
  const TsColRecord* record = FindCol(col);
  if (record == nullptr) return Workbook->ConvertUnits(DefaultColWidth, Workbook->Units, suMillimeters);
  if (record->Options & croHidden) return 0;
  return Workbook->ConvertUnits(record->WidthType == cwtCustom ? record->Width : DefaultColWidth, Workbook->Units,
                                suMillimeters);
}

double TsWorksheet::GetRowHeightMM(uint32_t row) const {
  const TsRowRecord* record = FindRow(row);
  if (record == nullptr) return Workbook->ConvertUnits(DefaultRowHeight, Workbook->Units, suMillimeters);
  if (record->Options & croHidden) return 0;
  // A record made only for a page break or a format has no height of its own.
  bool own = record->HeightType != rhtDefault || record->Height > 0;
  return Workbook->ConvertUnits(own ? record->Height : DefaultRowHeight, Workbook->Units, suMillimeters);
}

int TsWorksheet::WriteImage(uint32_t row, uint32_t col, const std::string& fileName, double offsetX, double offsetY,
                            double scaleX, double scaleY) {
  // The embedded object is added, or reused by its file name, before the image is anchored to it.
  return WriteImage(row, col, Workbook->AddEmbeddedObj(fileName), offsetX, offsetY, scaleX, scaleY);
}

int TsWorksheet::WriteImage(uint32_t row, uint32_t col, int embeddedObjIndex, double offsetX, double offsetY,
                            double scaleX, double scaleY) {
  // An image record stores only the object's index, not its data. The return value is the new
  // image's position in Images.
  if (Workbook->GetEmbeddedObj(embeddedObjIndex) == nullptr)
    throw ETarrowind("[TsWorksheet.WriteImage] Illegal embedded object index.");
  TsImage image;
  InitImageRecord(image, row, col, offsetX, offsetY, scaleX, scaleY);
  image.Index = embeddedObjIndex;
  Images.push_back(image);
  return GetImageCount() - 1;
}

const TsImage& TsWorksheet::GetImage(int index) const {
  if (index < 0 || index >= GetImageCount()) throw ETarrowind("[TsWorksheet.GetImage] Illegal index.");
  return Images[static_cast<size_t>(index)];
}

void TsWorksheet::RemoveImage(int index) {
  // An out-of-range index is ignored. Later images move down by one, so any index held past the
  // removed one now names a different image.
  if (index >= 0 && index < GetImageCount()) Images.erase(Images.begin() + index);
}

// Turns an image's anchor and offsets into sheet positions in millimetres. It finds the start cell
// and the offset into it, X and Y from the sheet's corner, and the end cell reached by walking the
// scaled width and height on from the start. A bad index throws through GetImage, and a missing
// object returns false.
bool TsWorksheet::CalcImageExtent(int index, TsImageExtent& extent) const {
  const TsImage& image = GetImage(index);
  const TsEmbeddedObj* object = Workbook->GetEmbeddedObj(image.Index);
  if (object == nullptr) return false;
  extent = TsImageExtent();
  extent.Width = object->ImageWidth * image.ScaleX;
  extent.Height = object->ImageHeight * image.ScaleY;
  // Negative or non-finite values would anchor the image nowhere: they count as 0.
  auto length = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  extent.Width = length(extent.Width);
  extent.Height = length(extent.Height);

  auto colWidth = [this](uint32_t c) { return GetColWidthMM(c); };
  auto rowHeight = [this](uint32_t r) { return GetRowHeightMM(r); };

  // The anchor is clamped to the last cell before walking, so an anchor beyond the limit starts at
  // the limit.
  extent.Col1 = std::min(image.Col, kLastImageCol);
  extent.Row1 = std::min(image.Row, kLastImageRow);
  WalkSizes(extent.Col1, extent.ColOffs1, length(image.OffsetX), kLastImageCol, colWidth);
  WalkSizes(extent.Row1, extent.RowOffs1, length(image.OffsetY), kLastImageRow, rowHeight);
  // At the sheet's end the image is cut to its last cell.
  extent.ColOffs1 = std::min(extent.ColOffs1, GetColWidthMM(extent.Col1));
  extent.RowOffs1 = std::min(extent.RowOffs1, GetRowHeightMM(extent.Row1));
  double defaultWidth = Workbook->ConvertUnits(DefaultColWidth, Workbook->Units, suMillimeters);
  double defaultHeight = Workbook->ConvertUnits(DefaultRowHeight, Workbook->Units, suMillimeters);
  // X is the sum of all widths before the start column plus the offset inside it. Y is built the
  // same way from row heights.
  extent.X = SizesBefore(Cols, extent.Col1, defaultWidth, colWidth) + extent.ColOffs1;
  extent.Y = SizesBefore(Rows, extent.Row1, defaultHeight, rowHeight) + extent.RowOffs1;
  // The end walk starts at the start cell with its offset, so the width is measured from the
  // image's left edge.
  extent.Col2 = extent.Col1;
  extent.ColOffs2 = extent.ColOffs1;
  WalkSizes(extent.Col2, extent.ColOffs2, extent.Width, kLastImageCol, colWidth);
  extent.Row2 = extent.Row1;
  extent.RowOffs2 = extent.RowOffs1;
  WalkSizes(extent.Row2, extent.RowOffs2, extent.Height, kLastImageRow, rowHeight);
  extent.ColOffs2 = std::min(extent.ColOffs2, GetColWidthMM(extent.Col2));
  extent.RowOffs2 = std::min(extent.RowOffs2, GetRowHeightMM(extent.Row2));
  return true;
}

// ===================================================================== workbook

TsBasicWorkbook::TsBasicWorkbook() : FormatSettings(DefaultFormatSettings()) {}

// Seeds a font list and adds format 0, so every fallback to font 0 or format 0 finds a record.
TsWorkbook::TsWorkbook() : NumFormats(FormatSettings, true), CellFormats(false) {
  Fonts.push_back(std::make_unique<TsFont>("Arial", 10.0f, 0, scBlack, fpNormal));
  InitFonts();
  TsCellFormat format;
  InitFormatRecord(format);
  CellFormats.Add(format);
}

// Notifications are turned off and the active sheet is cleared before the sheets are destroyed, so
// ActiveWorksheet never points at a destroyed sheet.
TsWorkbook::~TsWorkbook() {
  DisableNotifications();
  ActiveWorksheet = nullptr;
  Worksheets.clear();
}

TsWorksheet* TsWorkbook::AddWorksheet(const std::string& name, bool makeUnique) {
  // Without makeUnique, a name already taken (compared after case folding) throws at once. With
  // makeUnique, ValidWorksheetName picks a free variant.
  if (!makeUnique && GetWorksheetByName(name) != nullptr)
    throw ETarrowind("Duplicate worksheet \"" + name + "\".");
  std::string valid = name;
  if (!ValidWorksheetName(valid, makeUnique)) throw ETarrowind("\"" + name + "\" is not a valid worksheet name.");
  Worksheets.push_back(std::make_unique<TsWorksheet>());
  TsWorksheet* sheet = Worksheets.back().get();
  sheet->Workbook = this;
  sheet->ActiveCellRow = 0;
  sheet->ActiveCellCol = 0;
  // SetName runs with notifications off, so a new sheet raises OnAddWorksheet but no rename event.
  DisableNotifications();
  sheet->SetName(valid);
  EnableNotifications();
  if (OnAddWorksheet && NotificationLock <= 0) OnAddWorksheet(sheet);
  // The first sheet added becomes the active one.
  if (ActiveWorksheet == nullptr) SelectSheet(sheet);
  return sheet;
}

bool TsWorkbook::ValidWorksheetName(std::string& name, bool makeUnique) const {
  if (name.empty() || name.find_first_of("*/:?[\\]") != std::string::npos) return false;
  if (GetWorksheetByName(name) == nullptr) return true;
  if (!makeUnique) return false;
  for (uint64_t n = 1;; ++n) {
    std::string candidate = name + std::to_string(n);
    if (GetWorksheetByName(candidate) == nullptr) {
      name = candidate;
      return true;
    }
  }
}

TsWorksheet* TsWorkbook::GetWorksheetByName(std::string_view name) const {
  // A linear search that compares names after UTF-8 case folding, so "Sheet" and "SHEET" count as
  // the same name.
  std::string folded = CaseFoldUtf8(name);
  for (const auto& sheet : Worksheets)
    if (CaseFoldUtf8(sheet->GetName()) == folded) return sheet.get();
  return nullptr;
}

TsWorksheet* TsWorkbook::GetWorksheetByIndex(int index) const {
  return index >= 0 && index < GetWorksheetCount() ? Worksheets[static_cast<size_t>(index)].get() : nullptr;
}

int TsWorkbook::GetWorksheetIndex(const TsWorksheet* sheet) const {
  for (size_t i = 0; i < Worksheets.size(); ++i)
    if (Worksheets[i].get() == sheet) return static_cast<int>(i);
  return -1;
}

void TsWorkbook::RemoveWorksheet(TsWorksheet* sheet) {
  // The only sheet is never removed, so a workbook keeps at least one.
  if (GetWorksheetCount() < 2) return;
  int index = GetWorksheetIndex(sheet);
  if (sheet == nullptr || index < 0) return;
  if (OnRemovingWorksheet && NotificationLock <= 0) OnRemovingWorksheet(sheet);
  // The handler may have changed the list: the sheet is looked up again.
  index = GetWorksheetIndex(sheet);
  if (index < 0) return;
  if (ActiveWorksheet == sheet) ActiveWorksheet = nullptr;
  Worksheets.erase(Worksheets.begin() + index);
  // The handler gets the index the sheet had, because the sheet is already destroyed by then.
  if (OnRemoveWorksheet && NotificationLock <= 0) OnRemoveWorksheet(index);
}

void TsWorkbook::SelectSheet(TsWorksheet* sheet) {
  // Null clears the active sheet, and a sheet from another workbook throws. The event is not
  // raised while reading.
  if (sheet != nullptr && GetWorksheetIndex(sheet) < 0)
    throw ETarrowind("[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook");
  ActiveWorksheet = sheet;
  if (OnSelectWorksheet && !IsReading()) OnSelectWorksheet(sheet);
}

// The largest last row and largest last column over all sheets, taken separately, so they may come
// from different sheets. With no sheets both are 0.
void TsWorkbook::GetLastRowColIndex(uint32_t& lastRow, uint32_t& lastCol) const {
  lastRow = lastCol = 0;
  for (const auto& sheet : Worksheets) {
    lastRow = std::max(lastRow, sheet->GetLastRowIndex());
    lastCol = std::max(lastCol, sheet->GetLastColIndex());
  }
}

// Converts through millimetres: the source unit goes to mm, then mm goes to the target unit.
// Characters and lines depend on the default font's size, 10 without one. With a 10-point font, 2
// characters are 2 × 10 × 0.5484375 ≈ 10.97 points, and 1 line is (1 + 0.3) × 10 = 13 points.
double TsWorkbook::ConvertUnits(double value, TsSizeUnits from, TsSizeUnits to) const {
  if (from == to) return value;
  const TsFont* font = GetDefaultFont();
  double size = font != nullptr ? font->Size : 10;
  double mm;
  switch (from) {
    case suChars: mm = PtsToMM(value * size * 0.5484375); break;
    case suLines: mm = PtsToMM((value + 0.3) * size); break;
    case suMillimeters: mm = value; break;
    case suCentimeters: mm = value * 10; break;
    case suPoints: mm = PtsToMM(value); break;
    case suInches: mm = InToMM(value); break;
    default: throw ETarrowind("Unit not supported.");
  }
  switch (to) {
    case suChars: return MMToPts(mm) / (size * 0.5484375);
    case suLines: return MMToPts(mm) / size - 0.3;
    case suMillimeters: return mm;
    case suCentimeters: return mm * 0.1;
    case suPoints: return MMToPts(mm);
    case suInches: return MMToIn(mm);
    default: throw ETarrowind("Unit not supported.");
  }
}

// --- embedded objects ---

int TsWorkbook::AddEmbeddedObj(const std::string& fileName) {
  // Objects are shared by an exact file-name match, so one file added twice is stored once. A
  // missing file throws before anything is opened.
  int found = FindEmbeddedObj(fileName);
  if (found >= 0) return found;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) throw ETarrowind("File \"" + fileName + "\" not found.");
  TFileStream file(fileName, TFileStream::fmOpenRead);
  return AddEmbeddedObj(file, fileName);
}

int TsWorkbook::AddEmbeddedObj(TStream& stream, const std::string& name) {
  auto object = std::make_unique<TsEmbeddedObj>();
  // Only the part from the stream's current position to its end is taken.
  int64_t rest = stream.Size() - stream.Position();
  if (rest > 0) object->Stream.CopyFrom(stream, rest);  // a count of 0 would copy the whole stream
  TsImageInfo info;
  std::string_view data(reinterpret_cast<const char*>(object->Stream.Memory()),
                        static_cast<size_t>(object->Stream.Size()));
  // Data that is not a recognised image throws, and the new object is dropped without being
  // listed.
  if (!ReadImageInfo(data, info))
    throw ETarrowind("[TsWorkbook.AddEmbeddedObj] \"" + name + "\" is no PNG, JPEG, GIF or BMP image.");
  // Most images name no resolution of their own; the screen's 96 dpi is what programs assume.
  auto millimetres = [](uint32_t pixels, double dpi) { return pixels / (dpi > 0 ? dpi : 96.0) * 25.4; };
  object->FileName = name;
  object->ImageType = info.Type;
  // 960 pixels at 96 dpi give 960 / 96 × 25.4 = 254 mm. A zero or negative resolution is treated
  // as 96 dpi.
  object->ImageWidth = millimetres(info.Width, info.DpiX);
  object->ImageHeight = millimetres(info.Height, info.DpiY);
  EmbeddedObjects.push_back(std::move(object));
  return GetEmbeddedObjCount() - 1;
}

int TsWorkbook::FindEmbeddedObj(const std::string& fileName) const {
  for (size_t i = 0; i < EmbeddedObjects.size(); ++i)
    if (EmbeddedObjects[i]->FileName == fileName) return static_cast<int>(i);
  return -1;
}

TsEmbeddedObj* TsWorkbook::GetEmbeddedObj(int index) const {
  return index >= 0 && index < GetEmbeddedObjCount() ? EmbeddedObjects[static_cast<size_t>(index)].get() : nullptr;
}

// --- fonts ---

int TsWorkbook::AddFont(const std::string& name, float size, TsFontStyles style, TsColor color,
                        TsFontPosition position) {
  // Appends without looking for an equal font; FindFont is the search for one.
  Fonts.push_back(std::make_unique<TsFont>(name, size, style, color, position));
  return GetFontCount() - 1;
}

int TsWorkbook::FindFont(std::string_view name, double size, TsFontStyles style, TsColor color,
                         TsFontPosition position) const {
  for (size_t i = 0; i < Fonts.size(); ++i)
    if (SameFontValues(Fonts[i].get(), name, size, style, color, position)) return static_cast<int>(i);
  return -1;
}

// With an empty list this adds font 0. Otherwise it renames and resizes the built-in fonts in
// place, so every format that points at them changes too. Fonts past the built-in ones keep their
// name and size.
void TsWorkbook::SetDefaultFont(const std::string& name, float size) {
  if (Fonts.empty()) {
    AddFont(name, size, 0, scBlack, fpNormal);
    return;
  }
  for (int i = 0; i < BuiltinFontCount && i < GetFontCount(); ++i) {
    if (i == 4) continue;
    Fonts[static_cast<size_t>(i)]->FontName = name;
    Fonts[static_cast<size_t>(i)]->Size = size;
  }
}

TsFont* TsWorkbook::GetFont(int index) const {
  return index >= 0 && index < GetFontCount() ? Fonts[static_cast<size_t>(index)].get() : nullptr;
}

// Rebuilds the built-in fonts from the current default's name and size, or Arial 10 without one: 0
// plain, 1 underlined blue, 2 bold, 3 italic. BuiltinFontCount is 0 during the rebuild, so
// SetDefaultFont only adds the first font.
void TsWorkbook::InitFonts() {
  std::string name = "Arial";
  float size = 10;
  if (const TsFont* font = GetDefaultFont()) {
    name = font->FontName;
    size = font->Size;
  }
  Fonts.clear();
  BuiltinFontCount = 0;
  SetDefaultFont(name, size);
  AddFont(name, size, fssUnderline, scBlue, fpNormal);
  AddFont(name, size, fssBold, scBlack, fpNormal);
  AddFont(name, size, fssItalic, scBlack, fpNormal);
  BuiltinFontCount = GetFontCount();
}

// --- formats ---

int TsWorkbook::AddNumberFormat(const std::string& formatString) {
  // An empty string means no number format and returns -1. The formatted writers store that as the
  // index.
  if (formatString.empty()) return -1;
  return NumFormats.AddFormatString(formatString);
}

TsCellFormat* TsWorkbook::GetPointerToCellFormat(int index) const {
  // An out-of-range index falls back to format 0, the one the constructor adds and
  // PrepareBeforeReading keeps. Only an empty format list throws.
  if (CellFormats.Count() == 0) throw Exception("[TsWorkbook.GetPointerToCellFormat]: No format items.");
  if (index < 0 || index >= CellFormats.Count()) index = 0;
  return CellFormats.GetItem(index);
}

// --- files ---

namespace {

bool IsRegularFile(const std::string& fileName) {
  std::error_code ec;
  return std::filesystem::is_regular_file(fileName, ec);
}

// Falls back to the numeric id when no registered format has it, so log messages still name
// something.
std::string FormatName(int32_t id) {
  const TsSpreadFormatRegistry& registry = SpreadFormatRegistry();
  for (int i = 0; i < registry.Count(); ++i)
    if (registry.Item(i).FormatID == id) return registry.Item(i).FormatName;
  return std::to_string(id);
}

}  // namespace

// Resets the workbook before a read: built-in fonts only, format 0 only, and no sheets, number
// formats, objects, messages, unheld content or names. The virtual-mode check runs after this
// reset.
void TsWorkbook::PrepareBeforeReading() {
  InitFonts();
  ActiveWorksheet = nullptr;
  Worksheets.clear();
  while (CellFormats.Count() > 1) CellFormats.Delete(CellFormats.Count() - 1);
  NumFormats.Clear();
  EmbeddedObjects.clear();
  CryptoInfo = TsCryptoInfo();
  ErrorMessages.clear();
  Unheld.clear();
  DefinedNames.clear();
  if ((Options & woVirtualMode) && !OnReadCellData)
    throw ETarrowind("[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" required for virtual mode.");
}

void TsWorkbook::NoteUnheld(std::string_view kind, const std::string& sheet, uint32_t row, uint32_t col,
                            int64_t count) {
  // Counts are merged by kind, and only the first occurrence's sheet, row and column are kept.
  for (TsUnheldContent& item : Unheld) {
    if (item.Kind == kind) {
      item.Count += count;
      return;
    }
  }
  Unheld.push_back({std::string(kind), count, sheet, row, col});
}

void TsWorkbook::PrepareBeforeWriting() {
  ErrorMessages.clear();
  // Writers see bounds rebuilt from the current cells and records.
  for (const auto& sheet : Worksheets) sheet->UpdateCaches();
  if (Options & woVirtualMode) {
    bool any = false;
    // Virtual mode needs a write handler on at least one sheet; sheets without one are allowed.
    for (const auto& sheet : Worksheets) any = any || static_cast<bool>(sheet->OnWriteCellData);
    if (!any)
      throw ETarrowind(
          "[TsWorkbook.PrepareBeforeWriting] At least one sheet must have an event handler \"OnWriteCellData\" "
          "for virtual mode.");
  }
}

void TsWorkbook::ReadFromFile(const std::string& fileName, const std::string& password, uint32_t params) {
  // Chooses readers in three steps: formats whose content check accepts the file, else formats
  // named by the extension, else every readable format. It then tries each in turn.
  if (!IsRegularFile(fileName)) throw ETarrowindReader("File \"" + fileName + "\" not found.");
  TLogger* log = TLog::GetLogger("Global");

  // Candidates by content, BIFF8 leading. A file that cannot be opened ends here with its
  // own message.
  std::vector<int32_t> candidates;
  {
    TFileStream stream(fileName, TFileStream::fmOpenRead);
    // A failing content check only rules that format out, except a lack of memory, which ends the
    // read.
    for (int32_t id : GetSpreadFormats(faRead, {fidBIFF8})) {
      TsSpreadReaderClass cls = GetSpreadReaderClass(id);
      if (!cls.CheckFileFormat) continue;
      try {
        stream.SetPosition(0);
        if (cls.CheckFileFormat(stream)) candidates.push_back(id);
      } catch (const std::bad_alloc&) {
        throw ETarrowindReader("Not enough memory to read \"" + fileName + "\"");
      } catch (const std::exception& e) {
        log->Warn("\"" + fileName + "\" is no " + FormatName(id) + " file: " + e.what());
      }
    }
  }
  if (candidates.empty()) candidates = GetSpreadFormatsFromFileName(faRead, fileName, fidUnknown);
  if (candidates.empty()) candidates = GetSpreadFormats(faRead, {fidBIFF8});
  // The format whose default extension the file has goes first (the last such one).
  std::string ext = LowerCase(ExtractFileExt(fileName));
  // Each match is swapped to the front, so the last match wins. With [A, B, C] where B and C
  // match, i = 1 gives [B, A, C] and i = 2 gives [C, A, B].
  for (size_t i = 0; i < candidates.size(); ++i)
    if (GetSpreadFormatDefaultExt(candidates[i]) == ext) std::swap(candidates[0], candidates[i]);
  if (candidates.empty()) throw ETarrowindReader("Reader not found for file \"" + fileName + "\"");

  // The first format that reads without error ends the search. A refusal, a final error, a stop or
  // a lack of memory ends it with an exception. Other failures are logged and the next format is
  // tried, each try starting from a cleared workbook.
  for (int32_t id : candidates) {
    try {
      ReadFromFileFormat(fileName, id, password, params);
      return;
    } catch (const ETarrowindReaderRefused& e) {
      // The file is of this format but one of its checks refuses it: no other format reads
      // it, and the check's reason is what the user needs to hear.
      throw ETarrowindReaderFinal(DamagedWorkbookMessage(fileName, e.what()));
    } catch (const ETarrowindReaderFinal&) {
      throw;
    } catch (const EStepStopped&) {
      throw;  // the run was stopped: no other format is tried
    } catch (const std::bad_alloc&) {
      throw ETarrowindReader("Not enough memory to read \"" + fileName + "\"");
    } catch (const std::exception& e) {
      log->Warn("Reading \"" + fileName + "\" as " + FormatName(id) + " failed: " + e.what());
    }
  }
  // Every candidate failed with an error that allows the next one to be tried.
  throw ETarrowindReader("\"" + fileName + "\" is not a valid spreadsheet file");
}

void TsWorkbook::ReadFromFileFormat(const std::string& fileName, int32_t formatID, const std::string& password,
                                    uint32_t params) {
  if (!IsRegularFile(fileName)) throw ETarrowindReader("File \"" + fileName + "\" not found.");
  // An unknown format goes to detection, which calls back here with a concrete id.
  if (formatID == fidUnknown) {
    ReadFromFile(fileName, password, params);
    return;
  }
  std::unique_ptr<TsBasicSpreadReader> reader = CreateSpreadReader(this, formatID);
  if (!reader) throw ETarrowindReader("Tried to read a spreadsheet using an unsupported format");
  FileName = fileName;
  // The workbook is cleared once a reader exists, so its earlier contents are gone even if the
  // read then fails.
  PrepareBeforeReading();
  State = 1;
  DisableNotifications();
  bool completed = false;
  // The guard resets State and turns notifications back on at every exit, a throw included.
  // OnOpenWorkbook fires only when the read and the cache updates both finished.
  struct TDone {
    TsWorkbook* Book;
    bool& Completed;
    ~TDone() {
      Book->State = 0;
      Book->EnableNotifications();
      if (Completed && Book->OnOpenWorkbook) Book->OnOpenWorkbook(Book);
    }
  } done{this, completed};
  reader->ReadFromFile(fileName, password, params);
  // Each sheet's bounds are rebuilt from what the reader stored, and the spare room in its cell
  // store is released.
  for (const auto& sheet : Worksheets) {
    sheet->UpdateCaches();
    sheet->Cells.ReleaseSpare();
  }
  // FormatID changes only after a successful read.
  FormatID = formatID;
  completed = true;
}

void TsWorkbook::WriteToFile(const std::string& fileName, int32_t formatID, bool overwrite, uint32_t params) {
  if (formatID == fidUser)
    throw ETarrowindWriter("[TsWorkbook.WriteToFile] Don't call this method for user-provided file formats.");
  std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(this, formatID);
  if (!writer) throw ETarrowindWriter("Tried to write a spreadsheet using an unsupported format");
  FileName = fileName;
  FormatID = formatID;
  // FileName and FormatID are set, and the caches rebuilt, before CheckLimitations runs. That
  // check runs before State becomes 2, so a throw from it leaves State as it was.
  PrepareBeforeWriting();
  writer->CheckLimitations();
  State = 2;
  // The guard sets State back to 0 however the writer ends.
  struct TDone {
    TsWorkbook* Book;
    ~TDone() { Book->State = 0; }
  } done{this};
  writer->WriteToFile(fileName, overwrite, params);
}

}  // namespace quarlen
