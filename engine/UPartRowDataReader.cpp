// Row window over a reader. The window ends itself after MaxRows records, so it does not
// depend on the engine comparing its count with an exact total.
#include "engine/UPartRowDataReader.h"

#include <algorithm>

namespace quarlen {

TPartRowDataReader::TPartRowDataReader(TDataReader* inner, int firstRow, int maxRows)
    : TFilterDataReader(inner), FFirstRow(firstRow), FMaxRows(maxRows) {}

void TPartRowDataReader::Open() {
  FInner->Open();
  FFreshlyPositioned = false;
  GotoIndex(0);
}

void TPartRowDataReader::GotoIndex(int index) {
  // The engine asks for row 0 right after Open; repositioning would read the skipped rows again.
  if (!(index == 0 && FFreshlyPositioned)) FInner->GotoIndex(std::max(0, FFirstRow + index - 1));
  FRowsRead = std::max(0, index);
  FFreshlyPositioned = index == 0;
}

bool TPartRowDataReader::HasNext() { return FRowsRead < FMaxRows && FInner->HasNext(); }

void TPartRowDataReader::Next() {
  FInner->Next();
  ++FRowsRead;
  FFreshlyPositioned = false;
}

int TPartRowDataReader::GetRecordIndex() { return FInner->GetRecordIndex() - FFirstRow + 1; }

int TPartRowDataReader::DoGetRecordCount() {
  // 64-bit so that a huge MaxRows or FirstRow cannot overflow before the cut.
  long long count = static_cast<long long>(FInner->GetRecordCount()) - FFirstRow + 1;
  count = std::min<long long>(count, FMaxRows);
  return static_cast<int>(std::max<long long>(count, 0));
}

}  // namespace quarlen
