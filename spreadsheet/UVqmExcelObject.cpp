// Workbook view over the spreadsheet model.
#include "spreadsheet/UVqmExcelObject.h"

#include <algorithm>

#include "app/ULog.h"
#include "app/URtl.h"
#include "spreadsheet/tarrowind.h"

namespace quarlen {

void LogWorkbookMessages(const std::vector<std::string>& messages, const std::string& what) {
  constexpr size_t kShown = 20;
  // The debug log, and the run log of a batch run.
  for (TLogger* log : {TLog::GlobalLogger(), TLog::GetLogger("cmdline")}) {
    for (size_t i = 0; i < messages.size() && i < kShown; ++i) log->Warn(what + ": " + messages[i]);
    if (messages.size() > kShown)
      log->Warn(what + ": " + IntToStr(static_cast<int64_t>(messages.size() - kShown)) + " more messages.");
  }
}

TVqmExcelObject::TVqmExcelObject() : Workbook(std::make_unique<TsWorkbook>()) {}

TVqmExcelObject::~TVqmExcelObject() = default;

void TVqmExcelObject::LoadFile() {
  FSheet = nullptr;
  FHasCursor = false;
  FStreamedView = false;
  FStreamedSheets.clear();
  FSpill.reset();
  Workbook = std::make_unique<TsWorkbook>();
  Workbook->Options |= woPlainTexts;  // a source gives texts: the runs of rich texts are not needed
  Workbook->ReadFromFile(FileName);
  LogWorkbookMessages(Workbook->ErrorMessages, "Reading \"" + FileName + "\"");
  SetSheetIndex(CurrentIndex);
}

bool TVqmExcelObject::LoadFileStreamed(const std::string& selection) {
  FSheet = nullptr;
  FHasCursor = false;
  FStreamedView = false;
  FStreamedSheets.clear();
  FRowSheet = FRowIndex = -1;
  FHasAhead = false;
  FSpill = std::make_unique<TCellSpill>("the cells of \"" + FileName + "\"", SpillMemoryBound);
  Workbook = std::make_unique<TsWorkbook>();
  Workbook->Options |= woVirtualMode | woPlainTexts;

  std::vector<bool> wanted;
  TsWorksheet* lastSheet = nullptr;
  size_t index = 0;
  int64_t spilledSheet = -1;
  bool spillInOrder = true;
  // Which sheets the records come from is known once the first cell arrives: every sheet of
  // the workbook has been added by then.
  auto resolve = [&] {
    SheetNames.Clear();
    for (int i = 0; i < Workbook->GetWorksheetCount(); ++i) SheetNames.Add(Workbook->GetWorksheetByIndex(i)->GetName());
    wanted.assign(static_cast<size_t>(SheetNames.Count()), UpperCase(selection) == "ALL");
    const int one = UpperCase(selection) == "ALL" ? -1 : SheetOfSelection(selection);
    if (one >= 0) wanted[static_cast<size_t>(one)] = true;
    SheetNames.Clear();
    FStreamedSheets.resize(wanted.size());
  };
  TStreamedSheet* current = nullptr;  // the sheet of lastSheet, and whether it is wanted
  bool currentWanted = false;
  Workbook->OnReadCellData = [&](TsWorksheet* sheet, uint32_t row, uint32_t col, const TCell* cell) {
    if (sheet != lastSheet) {
      if (wanted.empty()) resolve();
      const int i = Workbook->GetWorksheetIndex(sheet);
      if (i < 0 || static_cast<size_t>(i) >= wanted.size()) {
        spillInOrder = false;  // a sheet the selection did not see: read the whole workbook
        return;
      }
      lastSheet = sheet;
      index = static_cast<size_t>(i);
      current = &FStreamedSheets[index];
      currentWanted = wanted[index];
    }
    TStreamedSheet& s = *current;
    const uint64_t key = RowColKey(row, col);
    if (s.HasCells && key <= s.LastKey) s.Unordered = true;
    s.LastKey = std::max(s.LastKey, key);
    s.HasCells = true;
    s.LastRow = std::max(s.LastRow, row);
    s.LastCol = std::max(s.LastCol, col);
    if (!currentWanted) {
      if (row == 0) s.FirstRow[col] = sheet->ReadAsText(cell);
      return;
    }
    if (spilledSheet != static_cast<int64_t>(index)) {
      // The file must hold each sheet's cells in one run, sheets in workbook order.
      if (s.SpillStart >= 0 || spilledSheet > static_cast<int64_t>(index)) spillInOrder = false;
      s.SpillStart = FSpill->Mark();
      spilledSheet = static_cast<int64_t>(index);
    }
    const auto sheetIndex = static_cast<uint32_t>(index);
    if (row == 0) {
      const std::string text = sheet->ReadAsText(cell);
      s.FirstRow[col] = text;
      FSpill->AddText(sheetIndex, row, col, text);
    } else if (cell->ValueType == cvtText && (cell->Flags & cflHyperlink) == 0) {
      FSpill->AddText(sheetIndex, row, col, cell->TextValue);  // its own display text: no copy
    } else if (cell->ValueType == cvtNumber && (cell->Flags & cflHyperlink) == 0 && sheet->Workbook != nullptr &&
               ShowsAsGeneral(sheet->NumberFormatOf(*cell))) {
      // ReadAsText's text of a General number, made on the stack.
      char text[kGeneralTextSize];
      const char* end = RenderGeneralTo(cell->NumberValue, sheet->Workbook->FormatSettings, text);
      FSpill->AddText(sheetIndex, row, col, std::string_view(text, static_cast<size_t>(end - text)));
    } else {
      FSpill->AddText(sheetIndex, row, col, sheet->ReadAsText(cell));
    }
  };
  Workbook->ReadFromFile(FileName);
  Workbook->Options &= ~woVirtualMode;
  Workbook->OnReadCellData = nullptr;
  FStreamedSheets.resize(static_cast<size_t>(Workbook->GetWorksheetCount()));
  wanted.resize(FStreamedSheets.size());

  // The stream gives each cell's text as it was read. Cells out of order, a hyperlink (which
  // changes a cell's text after its value) or a cell that the rest of the sheet filled in
  // need the whole workbook.
  bool whole = !spillInOrder;
  for (size_t i = 0; i < FStreamedSheets.size() && !whole; ++i) {
    TsWorksheet* sheet = Workbook->GetWorksheetByIndex(static_cast<int>(i));
    if (!sheet->Hyperlinks.IsEmpty() || (wanted[i] && FStreamedSheets[i].Unordered)) whole = true;
    for (const TCell& cell : sheet->Cells.Items())
      if (!whole && !sheet->ReadAsText(&cell).empty()) whole = true;
  }
  if (whole) {
    LoadFile();
    return false;
  }
  LogWorkbookMessages(Workbook->ErrorMessages, "Reading \"" + FileName + "\"");
  FStreamedView = true;
  SetSheetIndex(CurrentIndex);
  return true;
}

void TVqmExcelObject::LoadStreamedRow(uint32_t row) {
  const int64_t sheet = CurrentIndex;
  if (sheet == FRowSheet && static_cast<int64_t>(row) == FRowIndex) return;
  if (++FRowStamp == 0) {
    std::fill(FRowStamps.begin(), FRowStamps.end(), 0);
    FRowStamp = 1;
  }
  // Another sheet, or a row before the last one: read from the sheet's first cell on.
  const bool back = sheet != FRowSheet || static_cast<int64_t>(row) < FRowIndex;
  FRowSheet = sheet;
  FRowIndex = row;
  if (back) {
    const int64_t start = sheet >= 0 && static_cast<size_t>(sheet) < FStreamedSheets.size()
                              ? FStreamedSheets[static_cast<size_t>(sheet)].SpillStart
                              : -1;
    FHasAhead = false;
    if (start < 0) return;  // no cell of this sheet
    FSpill->Rewind(start);
  }
  TCellSpill& cell = *FSpill;
  while (FHasAhead || (FHasAhead = cell.Next())) {
    if (cell.Sheet > sheet || (cell.Sheet == sheet && cell.Row > row)) break;
    FHasAhead = false;
    if (cell.Sheet < sheet || cell.Row < row) continue;
    if (cell.Col >= FRowViews.size()) {
      FRowViews.resize(static_cast<size_t>(cell.Col) + 1);
      FRowTexts.resize(static_cast<size_t>(cell.Col) + 1);
      FRowStamps.resize(static_cast<size_t>(cell.Col) + 1, 0);
    }
    FRowViews[cell.Col] = cell.TextStays() ? cell.Text : std::string_view(FRowTexts[cell.Col].assign(cell.Text));
    FRowStamps[cell.Col] = FRowStamp;
  }
}

void TVqmExcelObject::ListSheetNames() {
  for (int i = 0; i < Workbook->GetWorksheetCount(); ++i) SheetNames.Add(Workbook->GetWorksheetByIndex(i)->GetName());
}

int32_t TVqmExcelObject::GetRowCount(int index) {
  uint32_t last = Workbook->GetWorksheetByIndex(index)->GetLastRowIndex();
  if (FStreamedView) last = std::max(last, FStreamedSheets[static_cast<size_t>(index)].LastRow);
  return static_cast<int32_t>(last + 1);
}

TStringList TVqmExcelObject::GetColumnNames(int index) {
  TsWorksheet* sheet = Workbook->GetWorksheetByIndex(index);
  TStringList names;
  uint32_t last = sheet->GetLastColIndex();
  const TStreamedSheet* streamed = FStreamedView ? &FStreamedSheets[static_cast<size_t>(index)] : nullptr;
  if (streamed) last = std::max(last, streamed->LastCol);
  for (uint32_t c = 0; c <= last; ++c) {
    if (streamed) {
      auto it = streamed->FirstRow.find(c);
      if (it != streamed->FirstRow.end()) {
        names.Add(it->second);
        continue;
      }
    }
    const TCell* cell = sheet->FindCell(0, c);
    names.Add(cell ? sheet->ReadAsText(cell) : std::string());
  }
  return names;
}

void TVqmExcelObject::SetSheetIndex(int index) {
  TExcelObject::SetSheetIndex(index);
  FSheet = Workbook->GetWorksheetByIndex(index);
  FHasCursor = false;
}

const TCell* TVqmExcelObject::CellAt(int row, int col) {
  if (!FSheet || row <= 0 || col <= 0) return nullptr;
  const auto& cells = FSheet->Cells.Items();
  const uint64_t key = RowColKey(static_cast<uint32_t>(row - 1), static_cast<uint32_t>(col - 1));
  // The cursor is the first cell at or after the last key asked for; a later key is at most a
  // few steps on, anything else is searched.
  constexpr int kSteps = 4;
  int steps = 0;
  if (FHasCursor && key >= FCursorKey)
    while (FCursor != cells.end() && ItemKey(*FCursor) < key && steps++ < kSteps) ++FCursor;
  if (!FHasCursor || key < FCursorKey || (FCursor != cells.end() && ItemKey(*FCursor) < key))
    FCursor = cells.lower_bound(key);
  FHasCursor = true;
  FCursorKey = key;
  return FCursor != cells.end() && ItemKey(*FCursor) == key ? &*FCursor : nullptr;
}

std::string_view TVqmExcelObject::CellText(std::string& buffer, int row, int col) {
  if (!FStreamedView) return TExcelObject::CellText(buffer, row, col);
  if (row <= 0 || col <= 0) return {};
  LoadStreamedRow(static_cast<uint32_t>(row - 1));
  const auto c = static_cast<size_t>(col - 1);
  return c < FRowViews.size() && FRowStamps[c] == FRowStamp ? FRowViews[c] : std::string_view();
}

void TVqmExcelObject::GetCellString(std::string& text, int row, int col) {
  if (FStreamedView) {
    text.assign(CellText(text, row, col));
    return;
  }
  const TCell* cell = CellAt(row, col);
  if (cell)
    text = FSheet->ReadAsText(cell);
  else
    text.clear();
}

int TVqmExcelObject::LastFilledColumn(int row) {
  if (!FSheet || row <= 0) return 0;
  if (FStreamedView) {
    LoadStreamedRow(static_cast<uint32_t>(row - 1));
    for (size_t c = FRowViews.size(); c > 0; --c)
      if (FRowStamps[c - 1] == FRowStamp && !FRowViews[c - 1].empty()) return static_cast<int>(c);
    return 0;
  }
  const uint32_t last = FSheet->GetLastColIndex();
  for (uint32_t c = last + 1; c > 0; --c) {
    const TCell* cell = FSheet->FindCell(static_cast<uint32_t>(row - 1), c - 1);
    if (cell && !FSheet->ReadAsText(cell).empty()) return static_cast<int>(c);
  }
  return 0;
}

}  // namespace quarlen
