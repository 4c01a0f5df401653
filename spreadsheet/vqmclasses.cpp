// Worksheet collections and the cell-format list.
#include "spreadsheet/vqmclasses.h"

namespace quarlen {

// Add expects no item at the key, so callers look first with FindCell; the new cell gets this
// collection's worksheet as its owner.
TCell* TsCells::AddCell(uint32_t row, uint32_t col) {
  TCell* cell = Add(row, col);
  cell->Worksheet = FWorksheet;
  return cell;
}

// lower_bound of (row, 0) lands on the row's first item or on the first item after the row. The
// row test rejects the second case: with cells at (2,5) and (4,0), row 3 lands on (4,0) and gives
// nullptr.
TCell* TsCells::GetFirstCellOfRow(uint32_t row) const {
  auto it = Items().lower_bound(RowColKey(row, 0));
  return it != Items().end() && it->Row == row ? Mutable(it) : nullptr;
}

// upper_bound of (row, 0xFFFFFFFF) lies just past the row's last item, and one step back reaches
// it. The begin test keeps that step from going before the first item.
TCell* TsCells::GetLastCellOfRow(uint32_t row) const {
  auto it = Items().upper_bound(RowColKey(row, 0xFFFFFFFF));
  if (it == Items().begin()) return nullptr;
  --it;
  return it->Row == row ? Mutable(it) : nullptr;
}

// An existing comment keeps its node and gets the new text, so the one-item-per-key rule that Add
// relies on holds and pointers to it stay valid.
TsComment* TsComments::AddComment(uint32_t row, uint32_t col, const std::string& text) {
  TsComment* comment = Find(row, col);
  if (comment == nullptr) comment = Add(row, col);
  comment->Text = text;
  return comment;
}

TsHyperlink* TsHyperlinks::AddHyperlink(uint32_t row, uint32_t col, const std::string& target,
                                        const std::string& tooltip) {
  TsHyperlink* link = Find(row, col);
  if (link == nullptr) link = Add(row, col);
  link->Target = target;
  link->Tooltip = tooltip;
  return link;
}

TsCellRange* TsMergedCells::AddRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  TsCellRange* range = Find(row1, col1);
  if (range == nullptr) range = Add(row1, col1);
  range->Row2 = row2;
  range->Col2 = col2;
  return range;
}

TsCellRange* TsMergedCells::FindRangeWithCell(uint32_t row, uint32_t col) const {
  // Only ranges whose corner lies in or above the row can hold the cell.
  for (const TsCellRange& r : Items()) {
    // Items are ordered by Row1, so once a corner lies below the row no later range can hold the
    // cell; ranges ending above the row are passed over.
    if (r.Row1 > row) break;
    if (row <= r.Row2 && col >= r.Col1 && col <= r.Col2) return const_cast<TsCellRange*>(&r);
  }
  return nullptr;
}

TsFormula* TsFormulas::AddFormula(uint32_t row, uint32_t col, const std::string& text,
                                  std::unique_ptr<TsFormulaParser> parser) {
  TsFormula* formula = Find(row, col);
  if (formula == nullptr) formula = Add(row, col);
  formula->Text = text;
  formula->Parser = std::move(parser);
  // A replaced formula keeps its node; moving in the new parser destroys the old one, and
  // CalcState restarts at 0 either way.
  formula->CalcState = 0;
  return formula;
}

// Only fields flagged in the shared UsedFormattingFields are compared. Two formats without uffFont
// but with different FontIndex count as equal.
bool SameCellFormat(const TsCellFormat& stored, const TsCellFormat& added) {
  const TsUsedFormattingFields used = added.UsedFormattingFields;
  if (stored.UsedFormattingFields != used) return false;
  if ((used & uffFont) && stored.FontIndex != added.FontIndex) return false;
  if ((used & uffTextRotation) && stored.TextRotation != added.TextRotation) return false;
  if ((used & uffHorAlign) && stored.HorAlignment != added.HorAlignment) return false;
  if ((used & uffVertAlign) && stored.VertAlignment != added.VertAlignment) return false;
  if ((used & uffBorder) && stored.Border != added.Border) return false;
  // Border styles count even when uffBorder is clear.
  for (int b = 0; b < kCellBorderCount; ++b)
    if (!(stored.BorderStyles[b] == added.BorderStyles[b])) return false;
  if ((used & uffBackground) &&
      (stored.Background.Style != added.Background.Style || stored.Background.BgColor != added.Background.BgColor ||
       stored.Background.FgColor != added.Background.FgColor))
    return false;
  if ((used & uffNumberFormat) &&
      (stored.NumberFormatIndex != added.NumberFormatIndex || stored.NumberFormat != added.NumberFormat ||
       stored.NumberFormatStr != added.NumberFormatStr))
    return false;
  if ((used & uffBiDi) && stored.BiDiMode != added.BiDiMode) return false;
  return stored.Protection == added.Protection;
}

int TsCellFormatList::IndexOf(const TsCellFormat& format) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameCellFormat(*FItems[i], format)) return static_cast<int>(i);
  return -1;
}

// Each format is copied into its own heap block, so GetItem pointers survive the vector growing.
int TsCellFormatList::Add(const TsCellFormat& format) {
  if (!FAllowDuplicates) {
    int i = IndexOf(format);
    if (i >= 0) return i;
  }
  FItems.push_back(std::make_unique<TsCellFormat>(format));
  return Count() - 1;
}

// Gives the first index with that ID, or -1.
int TsCellFormatList::FindIndexOfID(int id) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ID == id) return static_cast<int>(i);
  return -1;
}

}  // namespace quarlen
