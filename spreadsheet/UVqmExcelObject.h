// The workbook view over the spreadsheet model: any format the model reads.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "spreadsheet/UCellSpill.h"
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
  std::string_view CellText(std::string& buffer, int row, int col) override;
  int LastFilledColumn(int row) override;

  std::unique_ptr<TsWorkbook> Workbook;
  // The last read kept no cell: the records come from its temporary file.
  bool IsStreamed() const { return FStreamedView; }
  // Bytes of a streamed read's cells held in memory before they go to a temporary file (tests
  // make it 0, so that the file is read too).
  static inline size_t SpillMemoryBound = TCellSpill::kMemoryBound;

 protected:
  // Reads FileName with format detection; the workbook's messages go to the log as warnings.
  void LoadFile() override;
  // Reads in virtual mode: the display texts of the wanted sheets' cells go to a temporary
  // file in the order they come, and only each sheet's size and first row stay in memory.
  bool LoadFileStreamed(const std::string& sheet) override;
  void ListSheetNames() override;
  int32_t GetRowCount(int index) override;
  TStringList GetColumnNames(int index) override;

 private:
  // The cell at the 1-based row and column, nullptr where none exists.
  const TCell* CellAt(int row, int col);
  // Streamed view: brings the 0-based row of the current sheet into FRowViews.
  void LoadStreamedRow(uint32_t row);

  // What the streamed read learnt of each sheet.
  struct TStreamedSheet {
    int64_t SpillStart = -1;  // offset of its first cell in the file; -1 when none is there
    bool HasCells = false;
    bool Unordered = false;  // a cell came before or at the place of an earlier one
    uint64_t LastKey = 0;
    uint32_t LastRow = 0, LastCol = 0;
    std::map<uint32_t, std::string> FirstRow;  // texts of row 0 by column
  };
  bool FStreamedView = false;
  std::vector<TStreamedSheet> FStreamedSheets;
  std::unique_ptr<TCellSpill> FSpill;
  // The row in FRowViews; FSpill may hold the cell after it, read ahead. A view is of the
  // spill's memory where the cells stay there, else of a copy in FRowTexts (a deque, so that
  // growing it leaves its texts in place).
  int64_t FRowSheet = -1, FRowIndex = -1;
  std::vector<std::string_view> FRowViews;
  std::deque<std::string> FRowTexts;
  std::vector<uint32_t> FRowStamps;  // a text counts where its stamp is FRowStamp
  uint32_t FRowStamp = 0;
  bool FHasAhead = false;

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
