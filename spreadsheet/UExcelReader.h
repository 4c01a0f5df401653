// The row source for Excel workbooks (.xls, .xlsx, .xlsm): one worksheet, or every worksheet
// in turn ("ALL"); every row below the optional header row is a record, every value the text
// the spreadsheet displays for the cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UFileReader.h"
#include "model/UExcelSourceOptions.h"
#include "spreadsheet/UExcelObject.h"

namespace quarlen {

class TExcelReader : public TFileReader, public TExcelSheetReader {
 public:
  TExcelReader();
  ~TExcelReader() override;

  // Loads the workbook (once per unchanged file); the column names become the current
  // sheet's first-row texts.
  virtual void LoadFile(const std::string& fileName);
  // A workbook view of the kind the reader uses, not loaded yet: it may be read (Open) on
  // another thread and then handed to the reader with AdoptWorkbook.
  static std::unique_ptr<TExcelObject> NewWorkbook();
  // Takes a workbook read elsewhere in place of the reader's own, as LoadFile would.
  void AdoptWorkbook(std::shared_ptr<TExcelObject> workbook);
  // The reader holds this file, read and unchanged since: LoadFile would not read it again.
  bool HoldsFile(const std::string& fileName) const { return ExcelObject->IsLoaded(fileName); }
  void SetSheetName(const std::string& name) override { SheetName = name; }
  std::string GetSheetName() const override { return SheetName; }
  void UseFirstSheet() override;
  bool SheetExists(const std::string& name) override;
  // "ALL" (any letter case) selects every sheet, the empty name the first; a name is found
  // with its letter case ignored, and with or without a trailing "$".
  void SelectSheet(const std::string& name);
  bool GuessHeader() { return ExcelObject->GuessHeader(); }
  const TStringList& GetSheetNames() const { return ExcelObject->SheetNames; }
  TExcelObject& GetExcelObject() { return *ExcelObject; }

  std::string GetPositionText() override;
  void Open() override;
  void Close() override {}
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  std::string GetDescription() override;
  bool NeedLogFileContent() override { return false; }
  bool NeedLineCount() override { return false; }
  std::string_view ColumnValueNoFileName(int index) override;
  // Refuses a record of a later sheet that holds a value beyond the first sheet's columns.
  std::string_view FilteredValue(int index) override;
  int GetRawValueCount() override;

  // 1-based row of the current record within its sheet.
  int32_t GetRowInSheet() const;

 protected:
  int DoGetRecordCount() override { return RecordTotal; }

 private:
  void OpenSheet(int index);
  void TakeColumnNames();
  void CheckNextSheet();
  int32_t DataRowsOf(int index) const;

  std::shared_ptr<TExcelObject> ExcelObject;  // shared with a reading thread, see NewWorkbook
  std::string SheetName;
  int32_t SheetIndex = 0;
  bool AllSheets = false;
  int32_t ColumnCount = 0;
  int32_t RecordTotal = 0;
  int32_t SheetRecordBase = 0;  // records of the sheets before the current one
  int32_t FRawCount = 0;        // values of the current record, those beyond the columns included
  std::vector<std::string> FValues;
};

// Registers the Excel reader and writer makers with the Excel options.
void RegisterExcelAdapters();

}  // namespace quarlen
