// Excel source reader.
#include "spreadsheet/UExcelReader.h"

#include "app/URtl.h"
#include "spreadsheet/UVqmExcelObject.h"

namespace quarlen {

TExcelReader::TExcelReader() : ExcelObject(std::make_unique<TVqmExcelObject>()) {}

TExcelReader::~TExcelReader() = default;

// Open does nothing for an unchanged file already read whole, but the column names are taken again
// either way.
void TExcelReader::LoadFile(const std::string& fileName) {
  ExcelObject->Open(fileName);
  TakeColumnNames();
}

std::unique_ptr<TExcelObject> TExcelReader::NewWorkbook() { return std::make_unique<TVqmExcelObject>(); }

// The shared pointer lets the thread that read the workbook and the reader both hold it; the
// previous view goes once no other owner holds it.
void TExcelReader::AdoptWorkbook(std::shared_ptr<TExcelObject> workbook) {
  ExcelObject = std::move(workbook);
  TakeColumnNames();
}

// A current index past the sheet list, left from a workbook with more sheets, is reset to the
// first sheet before its names are read. A workbook without sheets leaves no column names.
void TExcelReader::TakeColumnNames() {
  if (ExcelObject->SheetNames.Count() > 0) {
    if (ExcelObject->CurrentIndex >= ExcelObject->SheetNames.Count()) ExcelObject->SetSheetIndex(0);
    FColumnNames.Assign(ExcelObject->GetCurrentColumnNames());
  } else {
    FColumnNames.Clear();
  }
}

// Loads FFileName first, so a reader not yet opened can name its sheet; throws when the workbook
// has no sheet.
void TExcelReader::UseFirstSheet() {
  LoadFile(FFileName);
  if (ExcelObject->SheetNames.Count() == 0) throw Exception("No sheet in " + FFileName);
  SheetName = ExcelObject->SheetNames[0];
}

bool TExcelReader::SheetExists(const std::string& name) {
  LoadFile(FFileName);
  return ExcelObject->IndexOfSheet(name) >= 0;
}

void TExcelReader::SelectSheet(const std::string& name) {
  const TStringList& names = ExcelObject->SheetNames;
  if (names.Count() == 0) throw Exception("No sheet in " + FFileName);
  // ALL in any letter case starts at the first sheet, and OpenSheet then counts records over every
  // sheet.
  if (UpperCase(name) == "ALL") {
    AllSheets = true;
    OpenSheet(0);
    return;
  }
  AllSheets = false;
  const int index = ExcelObject->SheetOfSelection(name);
  if (index < 0) throw Exception("No Sheet \"" + name + "\" in " + FFileName);
  OpenSheet(index);
}

// The header row is not a record: a one-row sheet with a header gives 0, and an empty sheet never
// goes below 0.
int32_t TExcelReader::DataRowsOf(int index) const {
  return std::max(0, ExcelObject->GetRowCountAt(index) - (FHasHeader ? 1 : 0));
}

// Resets the record position. With AllSheets the total sums every sheet's data rows: sheets of 11
// and 6 rows with a header give 10 + 5 = 15. ColumnCount comes from the starting sheet and holds
// for all later sheets.
void TExcelReader::OpenSheet(int index) {
  SheetIndex = index;
  ExcelObject->SetSheetIndex(index);
  FRecordIndex = 0;
  SheetRecordBase = 0;
  RecordTotal = 0;
  if (AllSheets) {
    for (int i = 0; i < ExcelObject->SheetNames.Count(); ++i) RecordTotal += DataRowsOf(i);
  } else {
    RecordTotal = DataRowsOf(index);
  }
  ColumnCount = ExcelObject->GetCurrentColumnNames().Count();
}

// The order matters. OpenForRecords reads the file for the chosen selection, TakeColumnNames fixes
// the current index, and SelectSheet resolves the name to an index. SheetName then takes the
// stored spelling, so "data" becomes "Data$".
void TExcelReader::Open() {
  Close();
  LogFileInfo();
  // Records are read front to back: the workbook need not be held whole.
  ExcelObject->OpenForRecords(FFileName, SheetName);
  TakeColumnNames();
  SelectSheet(SheetName);
  SheetName = ExcelObject->SheetNames[SheetIndex];
  FColumnNames.Assign(ExcelObject->GetCurrentColumnNames());
  FValues.assign(static_cast<size_t>(ColumnCount), std::string());
  FRawCount = ColumnCount;
}

// Next increments FRecordIndex before a record is read. Index 12 with 10 records in earlier sheets
// and a header gives row 12 - 10 + 1 = 3.
int32_t TExcelReader::GetRowInSheet() const { return FRecordIndex - SheetRecordBase + (FHasHeader ? 1 : 0); }

// Moves on while the records used in the current sheet reach its data rows. The loop also skips
// sheets with no data rows, and it never leaves the last sheet.
void TExcelReader::CheckNextSheet() {
  if (!AllSheets) return;
  while (ExcelObject->CurrentIndex + 1 < ExcelObject->SheetNames.Count() &&
         FRecordIndex - SheetRecordBase >= DataRowsOf(ExcelObject->CurrentIndex)) {
    SheetRecordBase += DataRowsOf(ExcelObject->CurrentIndex);
    ExcelObject->NextSheet();
  }
}

// Sets the position so that the next Next reads record index. For all sheets it restarts at the
// first sheet, and CheckNextSheet walks forward to the sheet holding that record.
void TExcelReader::GotoIndex(int index) {
  if (index < 0 || index >= RecordTotal)
    throw Exception("Index out range. Index: " + IntToStr(index) + ", Total: " + IntToStr(RecordTotal));
  FRecordIndex = index;
  SheetRecordBase = 0;
  if (AllSheets) {
    SheetIndex = 0;
    ExcelObject->SetSheetIndex(0);
  }
  CheckNextSheet();
}

bool TExcelReader::HasNext() { return FRecordIndex < RecordTotal; }

// CheckNextSheet runs before the increment, so the sheet switches once the previous one's records
// are used up. LastFilledColumn is asked for only when the current sheet has more first-row names
// than the first sheet has.
void TExcelReader::Next() {
  CheckNextSheet();
  ++FRecordIndex;
  FRawCount = ColumnCount;
  // A later sheet wider than the first: values beyond the first sheet's columns are not lost
  // silently.
  if (AllSheets && ExcelObject->GetCurrentColumnNames().Count() > ColumnCount)
    FRawCount = std::max(ColumnCount, ExcelObject->LastFilledColumn(GetRowInSheet()));
}

// A negative index gives an empty value. FValues grows to the index, since a wider later sheet can
// ask for columns past ColumnCount. The view may point into FValues and lasts until a cell of
// another row is asked for.
std::string_view TExcelReader::ColumnValueNoFileName(int index) {
  if (index < 0) return {};
  if (static_cast<size_t>(index) >= FValues.size()) FValues.resize(static_cast<size_t>(index) + 1);
  return ExcelObject->CellText(FValues[static_cast<size_t>(index)], GetRowInSheet(), index + 1);
}

// FRawCount above ColumnCount means Next found a filled cell of this record past the first sheet's
// columns.
std::string_view TExcelReader::FilteredValue(int index) {
  if (FRawCount > ColumnCount)
    throw Exception("Read Data, the row has " + IntToStr(FRawCount) + " columns but the first sheet has " +
                    IntToStr(ColumnCount) + ": the values beyond them would be lost");
  return TFileReader::FilteredValue(index);
}

// With 5 columns and a record filled to column 7, this gives GetColumnCount() + 2.
int TExcelReader::GetRawValueCount() { return GetColumnCount() + std::max(0, FRawCount - ColumnCount); }

// The first "$" is dropped from the shown name, so "Data$" appears as " Sheet Data Row 3".
std::string TExcelReader::GetPositionText() {
  if (ExcelObject->SheetNames.Count() == 0) return TDataReader::GetPositionText();
  std::string name = ExcelObject->GetCurrentSheetName();
  const size_t dollar = name.find('$');
  if (dollar != std::string::npos) name.erase(dollar, 1);
  return " Sheet " + name + " Row " + IntToStr(GetRowInSheet());
}

std::string TExcelReader::GetDescription() { return "From File: " + FFileName + " Sheet " + SheetName; }

}  // namespace quarlen
