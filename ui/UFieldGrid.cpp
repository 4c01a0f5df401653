/*
 * Makes a string grid editable cell by cell, with each data column's behaviour chosen by the kind
 * stored for it. The delegate asks the grid for a column's kind on every paint, mouse or key event
 * and editor request, so SetColumnKind may be called before or after rows are filled. Check cells
 * keep "1" or "0" as their text and are flipped through ToggleCheck. Pick-list cells edit through
 * a combo filled from the grid's pick list. keyPressEvent passes a popup request to createEditor
 * through the one-shot OpenPickListOnEdit flag.
 */
#include "UFieldGrid.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace quarlen {

namespace {

// Paints and edits the cells by the kind of their column.
class TFieldGridDelegate : public QStyledItemDelegate {
 public:
  explicit TFieldGridDelegate(TFieldGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  // Check columns draw the item background with the text blanked, then a style check indicator
  // centred on the cell. Only the exact text "1" shows as ticked, so "0", empty or any other text
  // shows an empty box.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (FGrid->ColumnKind(index.column()) != TFieldGrid::ckCheck) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const bool checked = cell.text == "1";
    cell.text.clear();
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    QStyleOptionViewItem box = cell;
    box.rect = QRect(0, 0, style->pixelMetric(QStyle::PM_IndicatorWidth, &cell, cell.widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &cell, cell.widget));
    box.rect.moveCenter(option.rect.center());
    // Both state bits are cleared first, since the copied option may carry either of them from the
    // model.
    box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
  }

  // Check cells never open an editor, so the mouse and keyboard events that flip them are taken
  // here instead.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (FGrid->ColumnKind(index.column()) != TFieldGrid::ckCheck)
      return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the cell, such as a press dragged away, or by another button flips
        // nothing; returning false leaves the event to the view.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
        // The view's column is the data column, and its row is one less than the grid row, which
        // starts data at 1.
        FGrid->ToggleCheck(index.column(), index.row() + 1);
        return true;
      }
      case QEvent::MouseButtonDblClick:
        return true;  // the release before it has flipped the cell already
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other keys return false, so arrows and typing still reach the view.
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Select) return false;
        FGrid->ToggleCheck(index.column(), index.row() + 1);
        return true;
      }
      default:
        return false;
    }
  }

  // Check and read-only columns get no editor, so an edit trigger there does nothing; text columns
  // use the default line edit.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    switch (FGrid->ColumnKind(index.column())) {
      case TFieldGrid::ckCheck:
      case TFieldGrid::ckReadOnly:
        return nullptr;
      case TFieldGrid::ckPickList: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        // NoInsert keeps typed text out of the item list, while setModelData still stores that
        // text as the cell's value.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Pick lists are kept by grid column, one past the data column.
        combo->addItems(FGrid->PickList(index.column() + 1));
        if (FGrid->OpenPickListOnEdit) {
          // Cleared before use, so only the edit that keyPressEvent started opens the list. The
          // zero timer waits until the view has placed and shown the editor; with the combo as
          // context, the call is dropped if the editor is gone first.
          FGrid->OpenPickListOnEdit = false;
          QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        }
        return combo;
      }
      case TFieldGrid::ckText:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // On an editable combo, setCurrentText shows the cell's text even when it is not one of the
      // items.
      combo->setCurrentText(index.data(Qt::EditRole).toString());
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  TFieldGrid* FGrid;
};

}  // namespace

TFieldGrid::TFieldGrid(QWidget* parent) : TStringGrid(parent) {
  // Overrides the base grid's whole-row selection and its lack of edit triggers: single cells are
  // selected, and typing a key starts an edit.
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Tab leaves the grid for the next control; the arrow keys move between the cells.
  setTabKeyNavigation(false);
  setItemDelegate(new TFieldGridDelegate(this));
}

void TFieldGrid::SetColumnKind(int col, TColumnKind kind) {
  if (col < 0) return;
  // A negative column is ignored, and columns between the old end and col are filled in as text
  // columns.
  if (static_cast<size_t>(col) >= FKinds.size()) FKinds.resize(col + 1, ckText);
  FKinds[col] = kind;
}

TFieldGrid::TColumnKind TFieldGrid::ColumnKind(int col) const {
  // Columns never set, and negative ones, count as text.
  return col >= 0 && static_cast<size_t>(col) < FKinds.size() ? FKinds[col] : ckText;
}

void TFieldGrid::ToggleCheck(int col, int row) {
  // Anything other than "1" becomes "1", so an empty cell turns ticked.
  SetCell(col + 1, row, Cell(col + 1, row) == "1" ? "0" : "1");
}

void TFieldGrid::CommitEdit() {
  if (!Editing()) return;
  // indexWidget gives the editor that is open on the current cell.
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) {
    // The editor of another cell: the focused widget inside the viewport.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
      if (widget->parentWidget() == viewport()) {
        // When no editor sits on the current cell, an open one is found as the child of the
        // viewport that is or holds the focused widget.
        editor = widget;
        break;
      }
  }
  if (!editor) return;
  // commitData writes the editor's value through the delegate's setModelData before closeEditor
  // drops the editor; closing first would lose the typed text.
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TFieldGrid::EnsureCurrentCell() {
  // Picks data row 1 in the first visible column, skipping hidden width-0 columns so the user can
  // see the current cell. Nothing happens when a cell is already current or the grid has no rows.
  if (currentIndex().isValid() || rowCount() == 0) return;
  for (int col = 0; col < columnCount(); ++col)
    if (!isColumnHidden(col)) {
      setCurrentCell(0, col);
      return;
    }
}

void TFieldGrid::focusInEvent(QFocusEvent* event) {
  EnsureCurrentCell();
  TStringGrid::focusInEvent(event);
}

void TFieldGrid::keyPressEvent(QKeyEvent* event) {
  EnsureCurrentCell();
  // Alt+Down also counts with other modifiers held, while F4 counts only with none.
  const bool openList = (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
                        (event->key() == Qt::Key_F4 && !event->modifiers());
  if (openList && !Editing() && ColumnKind(currentIndex().column()) == ckPickList) {
    OpenPickListOnEdit = true;
    // When edit refuses, the flag is reset so a later ordinary edit does not open the list. The
    // event is accepted either way, so Alt+Down does not also move the current cell down.
    if (!edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr)) OpenPickListOnEdit = false;
    event->accept();
    return;
  }
  TStringGrid::keyPressEvent(event);
}

TFieldGrid* AddFieldGrid(QWidget* parent, QBoxLayout* layout, const char* name,
                         const std::vector<TFieldGridColumn>& columns, int includeCol, QPushButton*& selectAll,
                         QPushButton*& selectNone) {
  auto* grid = new TFieldGrid(parent);
  grid->setObjectName(name);
  // One more column than data columns: grid column 0 is the row header, so data column c is grid
  // column c+1.
  grid->SetColCount(static_cast<int>(columns.size()) + 1);
  for (size_t c = 0; c < columns.size(); ++c) {
    const int col = static_cast<int>(c);
    grid->SetCell(col + 1, 0, columns[c].Title);
    // A width of 0 hides the column.
    grid->SetColWidth(col + 1, columns[c].Width);
    grid->SetColumnKind(col, columns[c].Kind);
  }
  // Without stretching, the last column keeps the width it was given.
  grid->horizontalHeader()->setStretchLastSection(false);
  layout->addWidget(grid, 1);

  auto* buttons = new QHBoxLayout();
  selectAll = new QPushButton("Select All", parent);
  selectAll->setObjectName("btnSelectAll");
  selectNone = new QPushButton("Select None", parent);
  selectNone->setObjectName("btnSelectNone");
  for (QPushButton* button : {selectAll, selectNone}) {
    // With autoDefault off, a focused button never becomes the default button, so it does not take
    // an Enter meant for another control.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // includeCol is a data column. With the grid as context object, both connections end when the
  // grid is destroyed.
  QObject::connect(selectAll, &QPushButton::clicked, grid, [grid, includeCol] { CheckAllGridRows(grid, includeCol); });
  QObject::connect(selectNone, &QPushButton::clicked, grid, [grid, includeCol] { UncheckAllGridRows(grid, includeCol); });
  return grid;
}

}  // namespace quarlen
