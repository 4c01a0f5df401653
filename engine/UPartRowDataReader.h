// Exposes a window of the wrapped reader's rows: at most MaxRows records starting with the
// inner record number FirstRow (1-based).
#pragma once

#include "engine/UFilterDataReader.h"

namespace quarlen {

// The window holds by itself: Open (and GotoIndex(0)) position the inner reader at FirstRow,
// and HasNext answers false once MaxRows records were read, so the window is exact whether the
// inner record count is exact or only an estimate.
class TPartRowDataReader : public TFilterDataReader {
 public:
  TPartRowDataReader(TDataReader* inner, int firstRow, int maxRows);

  int GetFirstRow() const { return FFirstRow; }
  int GetMaxRows() const { return FMaxRows; }

  void Open() override;
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  int GetRecordIndex() override;

 protected:
  // inner count - FirstRow + 1, cut to MaxRows, 0 when negative.
  int DoGetRecordCount() override;

 private:
  int FFirstRow;
  int FMaxRows;
  int FRowsRead = 0;           // records read through the window since it was positioned
  bool FFreshlyPositioned = false;  // positioned and nothing read since
};

}  // namespace quarlen
