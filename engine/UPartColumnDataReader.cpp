// Column selection over a reader. The index texts are parsed once per Open so the record path
// only looks up integers.
#include "engine/UPartColumnDataReader.h"

#include <algorithm>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

TPartColumnDataReader::TPartColumnDataReader(TDataReader* inner, const TStringList* indexes)
    : TFilterDataReader(inner), FIndexes(indexes) {
  // Parsing here as well as in Open makes the column count and names usable before the reader is
  // opened.
  ReadIndexes();
}

void TPartColumnDataReader::ReadIndexes() {
  // Clearing first lets a later Open replace the list rather than append to it; StrToInt raises on
  // a text that is not an integer.
  FInnerColumns.clear();
  for (const std::string& text : *FIndexes) FInnerColumns.push_back(StrToInt(text));
}

int TPartColumnDataReader::InnerColumn(int index) const {
  // Example: with 3 selected columns, index 3 throws "List index out of bounds (3)"; a stored -1
  // is returned as is, and callers treat it as an empty column.
  if (index >= 0 && index < static_cast<int>(FInnerColumns.size())) return FInnerColumns[index];
  throw Exception("List index out of bounds (" + IntToStr(index) + ")");
}

void TPartColumnDataReader::Open() {
  ReadIndexes();
  TFilterDataReader::Open();
}

int TPartColumnDataReader::GetColumnCount() { return static_cast<int>(FInnerColumns.size()); }

std::string TPartColumnDataReader::GetColumnName(int index) {
  int inner = InnerColumn(index);
  return inner == -1 ? std::string() : FInner->GetColumnName(inner);
}

int TPartColumnDataReader::GetRawValueCount() {
  // Example: 2 selected columns over 5 inner columns, and an inner record with 7 values, gives 2 +
  // (7 - 5) = 4; a record shorter than the inner columns adds nothing.
  return GetColumnCount() + std::max(0, FInner->GetRawValueCount() - FInner->GetColumnCount());
}

std::string_view TPartColumnDataReader::GetValue(int index) {
  const int columns = GetColumnCount();
  // Example: with 2 selected columns and 5 inner columns, index 2 reads inner value 5 and index 3
  // reads inner value 6.
  if (index >= columns && index < GetRawValueCount())
    return FInner->GetValue(index - columns + FInner->GetColumnCount());
  int inner = InnerColumn(index);
  return inner == -1 ? std::string_view() : FInner->GetValue(inner);
}

std::string_view TPartColumnDataReader::FilteredValue(int index) {
  int inner = InnerColumn(index);
  return inner == -1 ? std::string_view() : FInner->FilteredValue(inner);
}

TPartColumnDataReader* TPartColumnDataReaderAdapter::CreateReader(TDataReader* inner,
                                                                  const TStringList* indexes) {
  // The previous decorator is destroyed before the new one is built.
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(inner, indexes);
  return FReader.get();
}

}  // namespace quarlen
