// The ordered collections of a worksheet: cells, comments, hyperlinks, merged ranges and
// formulas keyed by (row, column) in row-major order, the enumerators over rectangular blocks
// of them, and the workbook's list of distinct cell formats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#include "spreadsheet/vqmNodePool.h"
#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// The key of an item: (row, column), row first, both unsigned.
inline uint64_t RowColKey(uint32_t row, uint32_t col) { return (static_cast<uint64_t>(row) << 32) | col; }
inline uint64_t ItemKey(const TCell& c) { return RowColKey(c.Row, c.Col); }
inline uint64_t ItemKey(const TsComment& c) { return RowColKey(c.Row, c.Col); }
inline uint64_t ItemKey(const TsHyperlink& h) { return RowColKey(h.Row, h.Col); }
inline uint64_t ItemKey(const TsCellRange& r) { return RowColKey(r.Row1, r.Col1); }
inline uint64_t ItemKey(const TsFormula& f) { return RowColKey(f.Row, f.Col); }
inline uint64_t ItemKey(uint64_t key) { return key; }
inline uint32_t ItemRow(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
inline uint32_t ItemCol(uint64_t key) { return static_cast<uint32_t>(key); }

struct TRowColLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return ItemKey(a) < ItemKey(b);
  }
};

template <class T>
class TsRowColEnumerator;

// An ordered collection of records, at most one per (row, column). Items are the tree nodes
// themselves, so a pointer to an item stays valid until that item is deleted, however many
// others are added or removed. Adding in row-major order costs amortised constant time. The
// nodes come from a pool of the collection's own (no heap block and header per item).
template <class T>
class TsRowColAVLTree {
 public:
  using Tree = std::set<T, TRowColLess, TsPoolAllocator<T>>;
  using Iterator = typename Tree::iterator;

  TsRowColAVLTree() : FTree(TRowColLess(), TsPoolAllocator<T>(&FPool)) {}
  TsRowColAVLTree(const TsRowColAVLTree&) = delete;
  TsRowColAVLTree& operator=(const TsRowColAVLTree&) = delete;
  virtual ~TsRowColAVLTree() = default;

  // The caller makes sure that no item exists at the key.
  T* Add(uint32_t row, uint32_t col) {
    uint64_t key = RowColKey(row, col);
    Iterator hint = FTree.end();
    if (!FTree.empty() && ItemKey(*std::prev(FTree.end())) > key) hint = FTree.lower_bound(key);
    Iterator it = FTree.emplace_hint(hint, row, col);
    FFirstCol = std::min(FFirstCol, col);
    FLastCol = std::max(FLastCol, col);
    return Mutable(it);
  }
  T* Find(uint32_t row, uint32_t col) const {
    if (FTree.empty()) return nullptr;
    auto it = FTree.find(RowColKey(row, col));
    return it == FTree.end() ? nullptr : Mutable(it);
  }
  void Delete(uint32_t row, uint32_t col) {
    auto it = FTree.find(RowColKey(row, col));
    if (it == FTree.end()) return;
    FTree.erase(it);
    if (FTree.empty()) ResetColumnBounds();
    else if (col == FFirstCol || col == FLastCol) FColumnBoundsKnown = false;
  }
  void Clear() {
    FTree.clear();
    FPool.Release();
    ResetColumnBounds();
  }
  // The smallest and largest column of the items (kept as items are added, so no pass over
  // them is needed); false when a deletion may have changed them since they were last known.
  // An empty collection gives 0xFFFFFFFF and 0.
  bool ColumnBounds(uint32_t& first, uint32_t& last) const {
    first = FFirstCol;
    last = FLastCol;
    return FColumnBoundsKnown;
  }
  void SetColumnBounds(uint32_t first, uint32_t last) {
    FFirstCol = first;
    FLastCol = last;
    FColumnBoundsKnown = true;
  }
  // Gives back the memory kept ready for more items (once a reader has filled the collection).
  void ReleaseSpare() { FPool.ReleaseSpare(); }
  size_t Count() const { return FTree.size(); }
  bool IsEmpty() const { return FTree.empty(); }
  T* GetFirst() const { return FTree.empty() ? nullptr : Mutable(FTree.begin()); }
  T* GetLast() const { return FTree.empty() ? nullptr : Mutable(std::prev(FTree.end())); }

  // Every item, from the first to the last row.
  TsRowColEnumerator<T> GetEnumerator() const { return TsRowColEnumerator<T>(this, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, false); }
  TsRowColEnumerator<T> GetRangeEnumerator(int64_t row1, int64_t col1, int64_t row2, int64_t col2) const {
    return TsRowColEnumerator<T>(this, row1, col1, row2, col2, false);
  }

  const Tree& Items() const { return FTree; }

  // The set hands out const items; the key fields are never changed through these pointers.
  static T* Mutable(typename Tree::const_iterator it) { return const_cast<T*>(&*it); }

 private:
  void ResetColumnBounds() { SetColumnBounds(0xFFFFFFFF, 0); }

  TsNodePool FPool;  // before the tree, which gives its nodes back when it goes
  Tree FTree;
  uint32_t FFirstCol = 0xFFFFFFFF;
  uint32_t FLastCol = 0;
  bool FColumnBoundsKnown = true;
};

// Visits the items of a block (rows StartRow..EndRow, columns StartCol..EndCol) in row-major
// order, or in the opposite order. Seeks past the parts of each row outside the block, so a
// block costs one tree seek per row entered plus one step per item visited.
template <class T>
class TsRowColEnumerator {
 public:
  TsRowColEnumerator(const TsRowColAVLTree<T>* collection, int64_t row1, int64_t col1, int64_t row2,
                     int64_t col2, bool reverse)
      : FCollection(collection), FReverse(reverse) {
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    StartRow = Clamp(row1);
    EndRow = Clamp(row2);
    StartCol = Clamp(col1);
    EndCol = Clamp(col2);
    if (EndRow == 0x7FFFFFFF && !collection->IsEmpty()) EndRow = collection->GetLast()->*RowField();
  }

  bool MoveNext() {
    const auto& tree = FCollection->Items();
    if (!FStarted) {
      FStarted = true;
      if (FReverse) {
        FCurrent = tree.upper_bound(RowColKey(EndRow, EndCol));
        return StepBack();
      }
      FCurrent = tree.lower_bound(RowColKey(StartRow, StartCol));
      return Settle();
    }
    if (FCurrent == tree.end()) return false;
    if (FReverse) return StepBack();
    ++FCurrent;
    return Settle();
  }

  T* GetCurrent() const {
    return FStarted && FCurrent != FCollection->Items().end() ? TsRowColAVLTree<T>::Mutable(FCurrent) : nullptr;
  }

  uint32_t StartRow, EndRow, StartCol, EndCol;

  // Range-for support: for (TCell* cell : cells.GetRangeEnumerator(...)).
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;
    explicit iterator(TsRowColEnumerator* e) : FEnum(e) { Advance(); }
    T* operator*() const { return FEnum->GetCurrent(); }
    iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const iterator& o) const { return FEnum == o.FEnum; }

   private:
    void Advance() {
      if (FEnum != nullptr && !FEnum->MoveNext()) FEnum = nullptr;
    }
    TsRowColEnumerator* FEnum;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(nullptr); }

 private:
  using ConstIterator = typename TsRowColAVLTree<T>::Tree::const_iterator;

  static uint32_t Clamp(int64_t v) { return v < 0 ? 0 : v > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(v); }
  static constexpr uint32_t T::*RowField() {
    if constexpr (std::is_same_v<T, TsCellRange>) return &TsCellRange::Row1;
    else return &T::Row;
  }

  // Forward: from FCurrent on, the first item inside the block.
  bool Settle() {
    const auto& tree = FCollection->Items();
    while (FCurrent != tree.end()) {
      uint64_t key = ItemKey(*FCurrent);
      uint32_t row = ItemRow(key), col = ItemCol(key);
      if (row > EndRow) break;
      if (col < StartCol) {
        FCurrent = tree.lower_bound(RowColKey(row, StartCol));
      } else if (col > EndCol) {
        if (row == 0xFFFFFFFF) break;
        FCurrent = tree.lower_bound(RowColKey(row + 1, StartCol));
      } else {
        return true;
      }
    }
    FCurrent = tree.end();
    return false;
  }

  // Reverse: the last item inside the block before FCurrent.
  bool StepBack() {
    const auto& tree = FCollection->Items();
    while (FCurrent != tree.begin()) {
      --FCurrent;
      uint64_t key = ItemKey(*FCurrent);
      uint32_t row = ItemRow(key), col = ItemCol(key);
      if (row < StartRow) break;
      if (col > EndCol) {
        FCurrent = tree.upper_bound(RowColKey(row, EndCol));
      } else if (col < StartCol) {
        if (row == 0) break;
        FCurrent = tree.upper_bound(RowColKey(row - 1, EndCol));
      } else {
        return true;
      }
    }
    FCurrent = tree.end();
    return false;
  }

  const TsRowColAVLTree<T>* FCollection;
  bool FReverse;
  bool FStarted = false;
  ConstIterator FCurrent{};
};

using TsCellEnumerator = TsRowColEnumerator<TCell>;
using TsCommentEnumerator = TsRowColEnumerator<TsComment>;
using TsHyperlinkEnumerator = TsRowColEnumerator<TsHyperlink>;
using TsCellRangeEnumerator = TsRowColEnumerator<TsCellRange>;
using TsFormulaEnumerator = TsRowColEnumerator<TsFormula>;

class TsCells : public TsRowColAVLTree<TCell> {
 public:
  explicit TsCells(TsWorksheet* worksheet = nullptr) : FWorksheet(worksheet) {}
  TCell* AddCell(uint32_t row, uint32_t col);
  TCell* FindCell(uint32_t row, uint32_t col) const { return Find(row, col); }
  TCell* GetFirstCell() const { return GetFirst(); }
  TCell* GetLastCell() const { return GetLast(); }
  TCell* GetFirstCellOfRow(uint32_t row) const;
  TCell* GetLastCellOfRow(uint32_t row) const;
  TsCellEnumerator GetRowEnumerator(uint32_t row, int64_t col1 = 0, int64_t col2 = 0x7FFFFFFF) const {
    return TsCellEnumerator(this, row, col1, row, col2, false);
  }
  TsCellEnumerator GetRowEnumeratorReverse(uint32_t row, int64_t col1 = 0, int64_t col2 = 0x7FFFFFFF) const {
    return TsCellEnumerator(this, row, col1, row, col2, true);
  }
  TsCellEnumerator GetReverseEnumerator() const { return TsCellEnumerator(this, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, true); }

 private:
  TsWorksheet* FWorksheet;
};

class TsComments : public TsRowColAVLTree<TsComment> {
 public:
  TsComment* AddComment(uint32_t row, uint32_t col, const std::string& text);
  void DeleteComment(uint32_t row, uint32_t col) { Delete(row, col); }
};

class TsHyperlinks : public TsRowColAVLTree<TsHyperlink> {
 public:
  TsHyperlink* AddHyperlink(uint32_t row, uint32_t col, const std::string& target, const std::string& tooltip);
  void DeleteHyperlink(uint32_t row, uint32_t col) { Delete(row, col); }
};

class TsMergedCells : public TsRowColAVLTree<TsCellRange> {
 public:
  TsCellRange* AddRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  void DeleteRange(uint32_t row1, uint32_t col1) { Delete(row1, col1); }
  TsCellRange* FindRangeWithCell(uint32_t row, uint32_t col) const;
};

class TsFormulas : public TsRowColAVLTree<TsFormula> {
 public:
  TsFormula* AddFormula(uint32_t row, uint32_t col, const std::string& text,
                        std::unique_ptr<TsFormulaParser> parser = nullptr);
  void DeleteFormula(const TCell* cell) {
    if (cell != nullptr) Delete(cell->Row, cell->Col);
  }
  TsFormula* FindFormula(uint32_t row, uint32_t col) const { return Find(row, col); }
  TsFormula* FindFormulaOfCell(const TCell* cell) const { return cell ? Find(cell->Row, cell->Col) : nullptr; }
};

// The workbook's cell formats; without duplicates, adding a format equal to a stored one gives
// the stored one's index.
class TsCellFormatList {
 public:
  explicit TsCellFormatList(bool allowDuplicates) : FAllowDuplicates(allowDuplicates) {}
  int Add(const TsCellFormat& format);
  TsCellFormat* GetItem(int i) const { return FItems[static_cast<size_t>(i)].get(); }
  int FindIndexOfID(int id) const;
  int IndexOf(const TsCellFormat& format) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  void Clear() { FItems.clear(); }
  bool AllowDuplicates() const { return FAllowDuplicates; }

 private:
  bool FAllowDuplicates;
  std::vector<std::unique_ptr<TsCellFormat>> FItems;
};

// Equality of cell formats as the list sees it (name and ID never count).
bool SameCellFormat(const TsCellFormat& stored, const TsCellFormat& added);

}  // namespace quarlen
