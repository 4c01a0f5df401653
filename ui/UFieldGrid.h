// The field grid of the target pages: a string grid whose cells the user edits in place.
// Check columns show a box over their "1"/"0" text (a click or Space flips it), read-only
// columns take no edits, pick-list columns edit through a drop-down of the column's pick
// list (Alt+Down or F4 opens it) and the other columns through a line edit that typing opens.
#pragma once

#include <vector>

#include "UGridHelpers.h"

class QBoxLayout;
class QPushButton;

namespace quarlen {

class TFieldGrid : public TStringGrid {
 public:
  enum TColumnKind { ckText, ckCheck, ckReadOnly, ckPickList };

  explicit TFieldGrid(QWidget* parent = nullptr);

  // The kind of a data column (counted from 0, as the grid routines count).
  void SetColumnKind(int col, TColumnKind kind);
  TColumnKind ColumnKind(int col) const;
  // Writes an open cell edit into its cell and closes the editor; pages call it before
  // their checks, so a name still being typed counts.
  void CommitEdit();
  // Flips the check cell at (data column, data row from 1).
  void ToggleCheck(int col, int row);
  // True while a cell editor is open.
  bool Editing() const { return state() == QAbstractItemView::EditingState; }

  // Set while Alt+Down starts an edit, so the pick list opens with the editor.
  bool OpenPickListOnEdit = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Entered by Tab with no current cell: the first cell becomes current, so Space and typing
  // act at once (also when a key comes before the focus event).
  void focusInEvent(QFocusEvent* event) override;

 private:
  void EnsureCurrentCell();
  std::vector<TColumnKind> FKinds;
};

struct TFieldGridColumn {
  const char* Title;
  int Width;  // 0 hides the column
  TFieldGrid::TColumnKind Kind;
};

// Adds to `layout` the field grid named `name` with these data columns and, below it, the
// buttons "Select All" and "Select None" that tick or clear every cell of `includeCol`.
TFieldGrid* AddFieldGrid(QWidget* parent, QBoxLayout* layout, const char* name,
                         const std::vector<TFieldGridColumn>& columns, int includeCol, QPushButton*& selectAll,
                         QPushButton*& selectNone);

}  // namespace quarlen
