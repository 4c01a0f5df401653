// The row sink for Excel targets: the records go into one worksheet of a new workbook or of
// the existing target (its other sheets survive), the header in the first row, values of
// numeric columns as numbers. A sheet that reaches the record limit is continued in a further
// sheet ("Orders_2", ...). The workbook is saved at the end, as Office Open XML for ".xlsx",
// ".xlsm" and ".xlsb", as Excel 97-2003 (BIFF8) for any other name, and replaces the target
// only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UFileWriter.h"
#include "model/UExcelExportOptions.h"
#include "spreadsheet/UCellSpill.h"
#include "spreadsheet/UExcelSheetName.h"

namespace quarlen {

class TsWorkbook;
class TsWorksheet;

// The extension is ".xls" (letter case ignored).
bool IsXlsFile(std::string_view fileName);
// The extension is ".xlsx", ".xlsb" or ".xlsm" (letter case ignored).
bool IsXlsxFile(std::string_view fileName);

// The text cut to at most `bytes` bytes of UTF-8 without splitting a character.
std::string CutUtf8(std::string_view text, size_t bytes);

class TExcelWriter : public TFileWriter, public TExcelSheetWriter {
 public:
  TExcelWriter();
  ~TExcelWriter() override;

  void SetSheetName(const std::string& name) override;
  void SetRecordLimit(int32_t count) override { RecordLimit = count; }
  void SetWriteMode(const std::string& mode) override { WriteMode = mode; }
  // An existing target is kept as its ".bak" when the saved workbook takes its place; raises,
  // before anything is written, when the backup's place can not take it. With replace the
  // workbook is written anew. Whether the target exists is decided again when the output opens.
  void BackupFile(bool replace) override;

  // Holds the target (waiting for another run that writes it), then decides from the target as
  // it is now whether it is written anew or added to, and reads an existing workbook: a step
  // that the run page shows and a stop of the run ends (EStepStopped), leaving the target.
  void BeforeWork() override;
  // Saves the workbook; a stop of the run meanwhile ends the save with EStepStopped and the
  // target as it was.
  void AfterWork() override;
  void CloseOutput() override;
  void Write() override;
  bool IsNullTextAsEmpty() override { return true; }
  TStringList TakeNotes() override;

  const std::string& GetSheetName() const { return SheetName; }
  int32_t GetRecordLimit() const { return RecordLimit; }

 private:
  void AddSheet();
  void ReplaceSheet(TsWorksheet* old);
  void PrepareSheet();
  void OpenSheet();
  void WriteHeaderRow();
  void WriteCell(int col, const std::string& text);
  void StartNextSheet();
  void SaveWorkbook();
  void ChooseBackup();
  void Note(const std::string& text);
  // A new .xlsx keeps no cells: they wait in a temporary file, in the order they are written,
  // and the workbook is saved in virtual mode, each cell taken from the file as it is due.
  void SpillCell(uint32_t row, uint32_t col, const std::string* text, double number);
  void SetUpVirtualSheets();
  void NoteUnheldContent();

  std::unique_ptr<TsWorkbook> Workbook;
  TsWorksheet* Worksheet = nullptr;
  std::string BaseSheetName;
  int32_t SheetCounter = 1;
  std::string SheetName;
  int32_t RecordLimit = 0;
  std::string WriteMode;
  bool NewFile = true;
  bool ReplaceExisting = false;  // the options ask for an existing target to be written anew
  bool TargetExisted = false;    // when the output opened
  bool WriteAnew = false;  // the target is replaced, not added to
  bool KeepBackup = false;  // the save keeps the replaced target as its ".bak"
  bool StartNewSheet = false;
  bool HasColumnTypes = false;
  bool Ooxml = true;
  int32_t NextRow = 0;
  std::vector<char> FNumeric;  // per destination column
  std::set<std::string> FWritten;  // case-folded names of the sheets this writer wrote
  TStringList FNotes;
  int64_t FNoteCount = 0;
  struct TSheetExtent {
    bool HasCells = false;
    uint32_t LastRow = 0, LastCol = 0;
  };
  std::unique_ptr<TCellSpill> FSpill;  // set while the workbook is streamed
  std::vector<TSheetExtent> FExtents;  // per sheet of the workbook
  uint32_t FSheetIndex = 0;            // of Worksheet
  bool FHasAhead = false;              // FSpill holds a cell read ahead
};

}  // namespace quarlen
