// Excel target writer.
#include "spreadsheet/UExcelWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "app/UAtomicFileWriter.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "spreadsheet/UExcelReader.h"
#include "spreadsheet/UVqmExcelObject.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {

constexpr size_t kMaxSheetNameBytes = 28;
constexpr size_t kMaxSheetNameChars = 31;
constexpr size_t kMaxTextUnits = 32767;
constexpr size_t kShownNotes = 20;

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Cuts the text after `limit` characters, counted in UTF-16 units when `utf16` is set, else in
// code points; returns whether it cut.
bool CutChars(std::string& text, size_t limit, bool utf16) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    const size_t charUnits = utf16 && length == 4 ? 2 : 1;
    if (units + charUnits > limit) {
      text.resize(i);
      return true;
    }
    units += charUnits;
    i += length;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as this writer accepts it: sign, digits, one ".", an exponent. Integers written
// with leading zeros and values of more than 15 significant digits are refused: they are
// codes or would lose digits as a double. Runs once per numeric cell, so it allocates nothing.
bool ConvertNumber(std::string_view text, double& value) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < n && IsDigit(text[i])) ++i;
  const size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  bool point = false;
  if (i < n && text[i] == '.') {
    point = true;
    fracStart = ++i;
    while (i < n && IsDigit(text[i])) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return false;
  bool exponent = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    if (i == expStart) return false;
  }
  if (i != n) return false;
  if (!point && !exponent && intEnd - intStart > 1 && text[intStart] == '0') return false;
  // Significant digits: from the first non-zero digit to the last digit, a trailing run of
  // zeros after the point left out.
  size_t last = fracEnd;
  while (last > fracStart && text[last - 1] == '0') --last;
  size_t significant = 0;
  bool started = false;
  for (size_t k = intStart; k < (last > fracStart ? last : intEnd); ++k) {
    if (k == intEnd) continue;  // the point
    started = started || text[k] != '0';
    if (started) ++significant;
  }
  if (significant > 15) return false;
  const size_t from = text[0] == '+' ? 1 : 0;
  auto [end, error] = std::from_chars(text.data() + from, text.data() + n, value);
  return error == std::errc() && end == text.data() + n && std::isfinite(value);
}

// The workbooks this process saved, with the sheets it wrote into each: a later item of the
// same run neither backs such a file up again nor replaces a sheet written earlier. A file
// changed since it was saved counts as a new one.
struct TWrittenFile {
  int64_t Size = -1;
  int64_t Time = 0;
  std::set<std::string> Sheets;  // case-folded names
};

std::map<std::string, TWrittenFile>& WrittenFiles() {
  static std::map<std::string, TWrittenFile> files;
  return files;
}

bool Stamp(const std::string& fileName, int64_t& size, int64_t& time) {
  std::error_code error;
  const auto s = std::filesystem::file_size(fileName, error);
  if (error) return false;
  const auto t = std::filesystem::last_write_time(fileName, error);
  if (error) return false;
  size = static_cast<int64_t>(s);
  time = static_cast<int64_t>(t.time_since_epoch().count());
  return true;
}

// The sheets written earlier in this run into the file, or nullptr when it is not ours.
const std::set<std::string>* SheetsWrittenEarlier(const std::string& fileName) {
  auto it = WrittenFiles().find(ExpandFileName(fileName));
  if (it == WrittenFiles().end()) return nullptr;
  int64_t size, time;
  if (!Stamp(fileName, size, time) || size != it->second.Size || time != it->second.Time) return nullptr;
  return &it->second.Sheets;
}

}  // namespace

bool IsXlsFile(std::string_view fileName) { return LowerCase(ExtractFileExt(fileName)) == ".xls"; }

bool IsXlsxFile(std::string_view fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  return ext == ".xlsx" || ext == ".xlsb" || ext == ".xlsm";
}

std::string CutUtf8(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    if (i + length > bytes) break;
    i += length;
    end = i;
  }
  return std::string(text.substr(0, end));
}

TExcelWriter::TExcelWriter() = default;

TExcelWriter::~TExcelWriter() = default;

void TExcelWriter::SetSheetName(const std::string& name) {
  SheetName = CutUtf8(name, kMaxSheetNameBytes);
  BaseSheetName = SheetName;
  SheetCounter = 1;
}

void TExcelWriter::BackupFile(bool replace) {
  ReplaceExisting = replace;
  // A place that can not take the backup refuses the item now, before the source is read.
  if (FileExists(FFullName) && !SheetsWrittenEarlier(FFullName)) TBackupOnReplace::CheckPlace(FFullName);
}

// Decided once the target is held: another run may have written it since the options looked.
void TExcelWriter::ChooseBackup() {
  const bool exists = FileExists(FFullName);
  TargetExisted = exists;
  WriteAnew = ReplaceExisting && exists;
  // The first item of a run into one workbook made the only backup; it is made when the saved
  // workbook takes the target's place (a run that fails keeps an older backup).
  KeepBackup = exists && !SheetsWrittenEarlier(FFullName);
  if (KeepBackup) TBackupOnReplace::CheckPlace(FFullName);
}

void TExcelWriter::Note(const std::string& text) {
  ++FNoteCount;
  if (FNotes.Count() < static_cast<int>(kShownNotes)) FNotes.Add(text);
}

TStringList TExcelWriter::TakeNotes() {
  TStringList notes = std::move(FNotes);
  if (FNoteCount > static_cast<int64_t>(kShownNotes))
    notes.Add(IntToStr(FNoteCount - static_cast<int64_t>(kShownNotes)) + " more messages about \"" + FFullName +
              "\".");
  FNotes = TStringList();
  FNoteCount = 0;
  return notes;
}

void TExcelWriter::BeforeWork() {
  ForceFileFolder();
  StartNewSheet = false;
  const int columns = FColumnNames.Count();
  Ooxml = IsXlsxFile(FFullName);
  if (!Ooxml && columns > 255)
    throw Exception("Field count is more then XLS file max column count 255, please try Xlsx (Excel 2007) format.");
  if (Ooxml && columns > 16384) throw Exception("Field count is more then XLSX file max column count 16384.");
  if (LowerCase(ExtractFileExt(FFullName)) == ".xlsb")
    Note("\"" + FFullName + "\" is written as Office Open XML (.xlsx) under its .xlsb name.");
  const int32_t maxRows = Ooxml ? 1048576 : 65536;
  if (RecordLimit <= 0 || RecordLimit > maxRows) RecordLimit = maxRows;
  if (RecordLimit < 2) RecordLimit = 2;
  if (!IsValidExcelSheetName(SheetName))
    throw ETarrowind("\"" + SheetName + "\" is not a valid worksheet name.");
  // Held from before the existing workbook is read until the new one is saved: a second run
  // adding a sheet to it waits, and then reads this one's.
  LockTarget();
  ChooseBackup();

  // Which destination columns hold numbers: the type of the source column routed to each.
  HasColumnTypes = !FColumnTypes.empty();
  FNumeric.assign(static_cast<size_t>(columns), 0);
  if (HasColumnTypes) {
    for (int source = 0; source < FSourceColumnNames.Count(); ++source) {
      int dest = source;
      if (FIndexMap.Count() > 0) dest = source < FIndexMap.Count() ? StrToIntDef(FIndexMap[source], -1) : -1;
      if (dest < 0 || dest >= columns) continue;
      auto type = FColumnTypes.find(FSourceColumnNames[source]);
      if (type != FColumnTypes.end() && IsNumericFieldType(type->second)) FNumeric[static_cast<size_t>(dest)] = 1;
    }
  }

  // The workbook: new, or the existing target with its other sheets.
  NewFile = WriteAnew || !TargetExisted;
  Workbook = std::make_unique<TsWorkbook>();
  FSpill.reset();
  FExtents.clear();
  FHasAhead = false;
  // A new .xlsx is streamed; an existing workbook, and .xls, are held whole.
  if (NewFile && Ooxml && !TExcelObject::ForceWholeWorkbook) {
    FSpill = std::make_unique<TCellSpill>("the records of \"" + FFullName + "\"");
  }
  std::set<std::string> earlier;
  if (!NewFile) {
    // Reading a large workbook takes seconds: the run page shows it (the wait for another run
    // is over by now), and a Stop meanwhile ends the reading with the target left as it was.
    try {
      TLongStep reading("Reading " + FFullName + " ...");
      Workbook->ReadFromFile(FFullName);
    } catch (const EStepStopped&) {
      Note("\"" + FFullName + "\" was not written: the run was stopped while it was being read; it is left as it was.");
      throw;
    }
    NoteUnheldContent();
    for (const std::string& message : Workbook->ErrorMessages) Note("Reading \"" + FFullName + "\": " + message);
    Workbook->ErrorMessages.clear();
    if (const auto* sheets = SheetsWrittenEarlier(FFullName)) earlier = *sheets;
  }
  TsWorksheet* existing = NewFile ? nullptr : Workbook->GetWorksheetByName(SheetName);
  NextRow = 0;
  if (existing == nullptr) {
    AddSheet();
  } else if (UpperCase(WriteMode) == "REPLACE") {
    if (earlier.count(CaseFoldUtf8(existing->GetName()))) {
      // Written earlier in this run: kept, this item gets a numbered sheet.
      for (int n = 2; Workbook->GetWorksheetByName(SheetName); ++n) {
        std::string suffix = "_" + IntToStr(n);
        std::string base = BaseSheetName;
        CutChars(base, kMaxSheetNameChars - suffix.size(), true);
        SheetName = base + suffix;
      }
      BaseSheetName = SheetName;
      AddSheet();
    } else {
      ReplaceSheet(existing);
    }
  } else {
    Worksheet = existing;
    SheetName = existing->GetName();
    NextRow = existing->Cells.IsEmpty() ? 0 : static_cast<int32_t>(existing->GetLastRowIndex() + 1);
  }
  OpenSheet();
  FWritten.clear();
  FWritten.insert(CaseFoldUtf8(SheetName));
}

// What the workbook held that the model could not take in is gone once the workbook is saved:
// one warning per kind, with where it was first met, before the run goes on.
void TExcelWriter::NoteUnheldContent() {
  for (const TsUnheldContent& item : Workbook->Unheld) {
    std::string where;
    if (!item.FirstSheet.empty())
      where = " (the first in sheet \"" + item.FirstSheet + "\"" +
              (item.FirstRow == kUnsetIndex ? std::string() : " at " + GetCellString(item.FirstRow, item.FirstCol)) +
              ")";
    const std::string what = item.Kind == "formulas"
                                 ? "; their stored results stay as values."
                                 : "; the workbook model cannot hold them.";
    Note("\"" + FFullName + "\" loses its " + item.Kind + ": " + IntToStr(item.Count) + where + what);
  }
}

void TExcelWriter::AddSheet() {
  Worksheet = Workbook->AddWorksheet(SheetName);
  NextRow = 0;
  FSheetIndex = static_cast<uint32_t>(Workbook->GetWorksheetIndex(Worksheet));
  if (FExtents.size() <= FSheetIndex) FExtents.resize(FSheetIndex + 1);
}

void TExcelWriter::ReplaceSheet(TsWorksheet* old) {
  // A fresh sheet under the old name, at the end; also when the old one is the only sheet.
  TsWorksheet* fresh = Workbook->AddWorksheet("Sheet", true);
  const std::string name = old->GetName();
  Workbook->RemoveWorksheet(old);
  fresh->SetName(name);
  Worksheet = fresh;
  SheetName = name;
  NextRow = 0;
}

void TExcelWriter::OpenSheet() {
  if (NextRow == 0) WriteHeaderRow();
}

void TExcelWriter::WriteHeaderRow() {
  for (int i = 0; i < FColumnNames.Count(); ++i) WriteCell(i, FColumnNames[i]);
  NextRow = 1;
}

void TExcelWriter::StartNextSheet() {
  const bool replace = UpperCase(WriteMode) == "REPLACE";
  for (;;) {
    ++SheetCounter;
    const std::string suffix = "_" + IntToStr(SheetCounter);
    std::string base = BaseSheetName;
    CutChars(base, kMaxSheetNameChars - suffix.size(), true);
    SheetName = base + suffix;
    TsWorksheet* existing = Workbook->GetWorksheetByName(SheetName);
    if (existing == nullptr) {
      AddSheet();
      break;
    }
    if (FWritten.count(CaseFoldUtf8(existing->GetName()))) continue;
    if (replace) {
      ReplaceSheet(existing);
      break;
    }
    // Appending: an existing further sheet is continued after its last row.
    Worksheet = existing;
    SheetName = existing->GetName();
    NextRow = existing->Cells.IsEmpty() ? 0 : static_cast<int32_t>(existing->GetLastRowIndex() + 1);
    if (NextRow < RecordLimit) break;
  }
  FWritten.insert(CaseFoldUtf8(SheetName));
  OpenSheet();
}

void TExcelWriter::Write() {
  if (NextRow >= RecordLimit) StartNextSheet();
  const int columns = std::min(FColumnNames.Count(), FRowValues.Count());
  for (int i = 0; i < columns; ++i) WriteCell(i, FRowValues[i]);
  ++NextRow;
}

void TExcelWriter::WriteCell(int col, const std::string& text) {
  if (text.empty()) return;
  const uint32_t row = static_cast<uint32_t>(NextRow);
  if (NextRow > 0 && static_cast<size_t>(col) < FNumeric.size() && FNumeric[static_cast<size_t>(col)]) {
    double value;
    if (ConvertNumber(text, value)) {
      if (FSpill) SpillCell(row, static_cast<uint32_t>(col), nullptr, value);
      else Worksheet->WriteNumberAt(row, static_cast<uint32_t>(col), value);
      return;
    }
  }
  if (text.size() > kMaxTextUnits) {
    std::string cut = text;
    if (CutChars(cut, kMaxTextUnits, true)) {
      Note("Sheet \"" + SheetName + "\" row " + IntToStr(NextRow + 1) + " column " + IntToStr(col + 1) +
           ": a text longer than 32767 characters was cut.");
      if (FSpill) SpillCell(row, static_cast<uint32_t>(col), &cut, 0);
      else Worksheet->WriteTextAt(row, static_cast<uint32_t>(col), cut);
      return;
    }
  }
  if (FSpill) SpillCell(row, static_cast<uint32_t>(col), &text, 0);
  else Worksheet->WriteTextAt(row, static_cast<uint32_t>(col), text);
}

void TExcelWriter::SpillCell(uint32_t row, uint32_t col, const std::string* text, double number) {
  if (text) FSpill->AddText(FSheetIndex, row, col, *text);
  else FSpill->AddNumber(FSheetIndex, row, col, number);
  TSheetExtent& extent = FExtents[FSheetIndex];
  extent.HasCells = true;
  extent.LastRow = std::max(extent.LastRow, row);
  extent.LastCol = std::max(extent.LastCol, col);
}

void TExcelWriter::SetUpVirtualSheets() {
  FSpill->Rewind();
  FHasAhead = false;
  Workbook->Options |= woVirtualMode;
  FExtents.resize(static_cast<size_t>(Workbook->GetWorksheetCount()));
  for (int i = 0; i < Workbook->GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = Workbook->GetWorksheetByIndex(i);
    const TSheetExtent& extent = FExtents[static_cast<size_t>(i)];
    sheet->VirtualRowCount = extent.HasCells ? extent.LastRow + 1 : 0;
    sheet->VirtualColCount = extent.HasCells ? extent.LastCol + 1 : 0;
    // The writer asks for the cells row by row, sheet after sheet: the order of the file.
    sheet->OnWriteCellData = [this, index = static_cast<uint32_t>(i)](TsWorksheet*, uint32_t row, uint32_t col,
                                                                      TsVirtualCellValue& value, TCell*&) {
      TCellSpill& cell = *FSpill;
      if (!FHasAhead && !(FHasAhead = cell.Next())) return;
      if (cell.Sheet != index || cell.Row != row || cell.Col != col) return;
      FHasAhead = false;
      if (cell.IsNumber) {
        value.Kind = TsVirtualCellValue::vkNumber;
        value.Number = cell.Number;
      } else {
        value.Kind = TsVirtualCellValue::vkText;
        value.Text.assign(cell.Text);
      }
    };
  }
}

void TExcelWriter::AfterWork() { SaveWorkbook(); }

void TExcelWriter::SaveWorkbook() {
  if (!Workbook) return;
  if (FSpill) SetUpVirtualSheets();
  std::unique_ptr<TsWorkbook> workbook = std::move(Workbook);
  Worksheet = nullptr;
  // The Excel 97-2003 writer stores no cell comments: an existing workbook's are lost.
  if (!Ooxml)
    for (int i = 0; i < workbook->GetWorksheetCount(); ++i)
      if (const size_t comments = workbook->GetWorksheetByIndex(i)->Comments.Count())
        Note("Sheet \"" + workbook->GetWorksheetByIndex(i)->GetName() + "\": " + IntToStr(static_cast<int64_t>(comments)) +
             " cell comments are not kept in an Excel 97-2003 workbook.");
  // Writing a large workbook takes seconds: the run page shows it, and a Stop meanwhile
  // ends the writing with the target left as it was.
  try {
    TLongStep saving("Saving " + FFullName + " ...");
    std::optional<TBackupOnReplace> backup;
    if (KeepBackup) backup.emplace(FFullName);
    workbook->WriteToFile(FFullName, Ooxml ? fidOOXML : fidBIFF8, true);
    KeepBackup = false;
    if (backup) backup->Keep();
  } catch (const EStepStopped&) {
    FSpill.reset();
    // A pipe that got a part of the workbook is named as such when the item ends.
    if (!IsStreamTarget())
      Note("\"" + FFullName + "\" was not written: the run was stopped while it was being saved" +
           (TargetExisted ? "; it is left as it was." : "."));
    throw;  // the item's target holds none of its records
  }
  FSpill.reset();
  for (const std::string& message : workbook->ErrorMessages) Note("Writing \"" + FFullName + "\": " + message);
  // Remembered for later items of the run that write into the same workbook.
  TWrittenFile& written = WrittenFiles()[ExpandFileName(FFullName)];
  if (!Stamp(FFullName, written.Size, written.Time)) written.Size = -1;
  if (NewFile) written.Sheets.clear();
  written.Sheets.insert(FWritten.begin(), FWritten.end());
  KeepMadeFolders();
  UnlockTarget();
}

void TExcelWriter::CloseOutput() {
  Workbook.reset();
  FSpill.reset();
  Worksheet = nullptr;
  UnlockTarget();
  RemoveMadeFolders();
}

void RegisterExcelAdapters() {
  SetExcelReaderMaker([] { return std::make_unique<TExcelReader>(); });
  SetExcelWriterMaker([] { return std::make_unique<TExcelWriter>(); });
}

}  // namespace quarlen
