// A small view of a workbook for the Excel source reader: the sheet names, each sheet's row
// count and first-row texts, and the display text of any cell of the current sheet.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"

namespace quarlen {

class TExcelObject {
 public:
  virtual ~TExcelObject() = default;

  // Reads the workbook and rebuilds the per-sheet tables; a file read before whose size and
  // time stamp are unchanged is not read again. Read errors pass on unchanged.
  void Open(const std::string& fileName);
  // Reads the workbook for a conversion that goes through `sheet` (a name as
  // TExcelReader::SelectSheet takes it, "ALL" or "") front to back: where the view can, it
  // keeps no cell and streams the records from a temporary file, so that memory does not grow
  // with the sheet; otherwise, and when the whole workbook is loaded already, as Open. An
  // unchanged file read before for the same sheet is not read again.
  void OpenForRecords(const std::string& fileName, const std::string& sheet);
  // True when Open would not read the file again: it was read whole and is unchanged.
  bool IsLoaded(const std::string& fileName) const;
  // Forgets the loaded file, so that the next Open reads it again.
  void Forget() { FStampSize = -1; }
  // Streamed views are off: every read holds the whole workbook (tests compare both).
  static inline bool ForceWholeWorkbook = false;

  const std::string& GetCurrentSheetName() const { return SheetNames[CurrentIndex]; }
  const TStringList& GetCurrentColumnNames() const { return ColumnNamesPerSheet[CurrentIndex]; }
  int32_t GetCurrentRowCount() const { return RowsPerSheet[CurrentIndex]; }
  int32_t GetRowCountAt(int index) const { return RowsPerSheet[index]; }
  void NextSheet() { SetSheetIndex(CurrentIndex + 1); }
  // True when a first-row text of the current sheet ends with "ID", "NAME" or "DATE".
  bool GuessHeader() const;
  // Position of the name in SheetNames, letter case ignored; -1 when missing.
  int IndexOfSheet(const std::string& name) const;
  // The sheet a selection names: the first for the empty name, otherwise the name with its
  // letter case ignored, and with or without a trailing "$"; -1 when missing ("ALL" is the
  // caller's).
  int SheetOfSelection(const std::string& name) const;

  virtual void SetSheetIndex(int index) { CurrentIndex = index; }
  // Display text of the cell at the 1-based row and column of the current sheet; empty
  // where no cell exists.
  virtual void GetCellString(std::string& text, int row, int col) = 0;
  // The same text as a view, into `buffer` or into the object's own row, valid until a cell of
  // another row is asked for.
  virtual std::string_view CellText(std::string& buffer, int row, int col) {
    GetCellString(buffer, row, col);
    return buffer;
  }
  // The number of columns up to the last cell of the 1-based row whose display text is not
  // empty (0 when there is none) in the current sheet.
  virtual int LastFilledColumn(int row) = 0;

  std::string FileName;
  int32_t CurrentIndex = 0;
  TStringList SheetNames;
  int32_t TotalRows = 0;
  std::vector<int32_t> RowsPerSheet;
  std::vector<TStringList> ColumnNamesPerSheet;
  // How often Open has read a file (tests show that an unchanged file is read once).
  int32_t ReadCount = 0;

 protected:
  virtual void LoadFile() = 0;
  // Reads FileName for records of `sheet` without keeping its cells; false when the file
  // was read whole instead (LoadFile), for cells the stream cannot give in order.
  virtual bool LoadFileStreamed(const std::string& /*sheet*/) {
    LoadFile();
    return false;
  }
  virtual void ListSheetNames() = 0;
  virtual int32_t GetRowCount(int index) = 0;
  virtual TStringList GetColumnNames(int index) = 0;

 private:
  void Load(const std::string& fileName, const std::string* streamedSheet);
  int64_t FStampSize = -1;
  int64_t FStampTime = 0;
  bool FStreamed = false;      // the load is a streamed view
  std::string FStreamedSheet;  // of this sheet selection
};

}  // namespace quarlen
