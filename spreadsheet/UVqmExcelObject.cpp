// Workbook view over the spreadsheet model.
#include "spreadsheet/UVqmExcelObject.h"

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
  Workbook = std::make_unique<TsWorkbook>();
  Workbook->ReadFromFile(FileName);
  LogWorkbookMessages(Workbook->ErrorMessages, "Reading \"" + FileName + "\"");
  SetSheetIndex(CurrentIndex);
}

void TVqmExcelObject::ListSheetNames() {
  for (int i = 0; i < Workbook->GetWorksheetCount(); ++i) SheetNames.Add(Workbook->GetWorksheetByIndex(i)->GetName());
}

int32_t TVqmExcelObject::GetRowCount(int index) {
  return static_cast<int32_t>(Workbook->GetWorksheetByIndex(index)->GetLastRowIndex() + 1);
}

TStringList TVqmExcelObject::GetColumnNames(int index) {
  TsWorksheet* sheet = Workbook->GetWorksheetByIndex(index);
  TStringList names;
  const uint32_t last = sheet->GetLastColIndex();
  for (uint32_t c = 0; c <= last; ++c) {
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

void TVqmExcelObject::GetCellString(std::string& text, int row, int col) {
  const TCell* cell = CellAt(row, col);
  if (cell)
    text = FSheet->ReadAsText(cell);
  else
    text.clear();
}

int TVqmExcelObject::LastFilledColumn(int row) {
  if (!FSheet || row <= 0) return 0;
  const uint32_t last = FSheet->GetLastColIndex();
  for (uint32_t c = last + 1; c > 0; --c) {
    const TCell* cell = FSheet->FindCell(static_cast<uint32_t>(row - 1), c - 1);
    if (cell && !FSheet->ReadAsText(cell).empty()) return static_cast<int>(c);
  }
  return 0;
}

}  // namespace quarlen
