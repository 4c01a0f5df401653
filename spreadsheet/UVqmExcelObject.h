// The workbook view over the spreadsheet model: any format the model reads.
#pragma once

#include <memory>
#include <set>

#include "spreadsheet/UExcelObject.h"
#include "spreadsheet/vqmclasses.h"

namespace quarlen {

class TsWorkbook;
class TsWorksheet;

class TVqmExcelObject : public TExcelObject {
 public:
  TVqmExcelObject();
  ~TVqmExcelObject() override;

  void SetSheetIndex(int index) override;
  void GetCellString(std::string& text, int row, int col) override;
  int LastFilledColumn(int row) override;

  std::unique_ptr<TsWorkbook> Workbook;

 protected:
  // Reads FileName with format detection; the workbook's messages go to the log as warnings.
  void LoadFile() override;
  void ListSheetNames() override;
  int32_t GetRowCount(int index) override;
  TStringList GetColumnNames(int index) override;

 private:
  // The cell at the 1-based row and column, nullptr where none exists.
  const TCell* CellAt(int row, int col);

  TsWorksheet* FSheet = nullptr;
  // Where the last cell lookup ended: records ask for their cells in order, so the next one is
  // a few steps on instead of a search of the whole sheet.
  std::set<TCell, TRowColLess>::const_iterator FCursor;
  uint64_t FCursorKey = 0;
  bool FHasCursor = false;
};

// Logs the workbook messages as warnings on the global log: the first 20, then their count.
// `what` says which read or write they come from.
void LogWorkbookMessages(const std::vector<std::string>& messages, const std::string& what);

}  // namespace quarlen
