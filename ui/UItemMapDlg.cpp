/*
 * Builds and runs the wizard page that lists the items of a multi-item source and records which of
 * them the session converts. The constructor lays out the grid (a fixed row-number column plus six
 * data columns) and the Select All and Select None buttons, which tick or clear the Include
 * column. PreparePage binds the session's source-set and item-map options, which SavePage then
 * uses, and fills one row per source item. btnNextClick checks the ticked rows before moving on,
 * and SavePage writes the ticked names back into the options.
 */
#include "UItemMapDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UUIServices.h"
#include "app/UExceptions.h"
#include "app/UStringList.h"
#include "model/UConvertSession.h"
#include "model/UConvertTypeOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/UNToNItemMapOptions.h"
#include "model/USourceSetChoiceOptions.h"
#include "text/UStrUtils.h"

namespace quarlen {

TItemMapDlg::TItemMapDlg() {
  setObjectName("TItemMapDlg");
  auto* layout = new QVBoxLayout(pnlWork);
  grdItems = new TStringGrid(pnlWork);
  grdItems->setObjectName("grdItems");
  // ColCount counts the fixed column, so 7 gives the row-number column plus the six data columns
  // titled below.
  grdItems->SetColCount(7);
  const char* titles[] = {"Include", "Source Item", "Destination Item", "Fields", "Result", "Rows"};
  // Result and Rows start at width 0, so only the first four data columns take space.
  const int widths[] = {60, 140, 160, 120, 0, 0};
  for (int c = 0; c < 6; ++c) {
    grdItems->SetCell(c + 1, 0, titles[c]);
    grdItems->SetColWidth(c + 1, widths[c]);
  }
  // Without this, the header would stretch the last section (Rows) to fill the grid and undo its
  // width of 0.
  grdItems->horizontalHeader()->setStretchLastSection(false);
  layout->addWidget(grdItems, 1);
  pnlWorkBottom = new QWidget(pnlWork);
  pnlWorkBottom->setObjectName("pnlWorkBottom");
  auto* buttons = new QHBoxLayout(pnlWorkBottom);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnSelectAll = new QPushButton("Select All", pnlWorkBottom);
  btnSelectAll->setObjectName("btnSelectAll");
  btnSelectNone = new QPushButton("Select None", pnlWorkBottom);
  btnSelectNone->setObjectName("btnSelectNone");
  buttons->addWidget(btnSelectAll);
  buttons->addWidget(btnSelectNone);
  buttons->addStretch(1);
  layout->addWidget(pnlWorkBottom);
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { CheckAllGridRows(grdItems, colInclude); });
  connect(btnSelectNone, &QPushButton::clicked, this, [this] { UncheckAllGridRows(grdItems, colInclude); });
}

bool TItemMapDlg::FileDestination() const {
  return IsFileSetType(Session->ConvertTypeOptions->DestType);
}

void TItemMapDlg::PreparePage() {
  SourceSetOptions = dynamic_cast<TNItemSourceSetOptions*>(Session->SourceSetOptions);
  ItemMapOptions = dynamic_cast<TNToNItemMapOptions*>(Session->ItemMapOptions);
  // Both casts give null when the session holds other kinds of options, so the page stops here
  // before any pointer is used.
  if (!SourceSetOptions || !ItemMapOptions) throw Exception("The Map Items step needs a folder source and target.");

  TStringList selected;
  ItemMapOptions->GetSelectedSourceNames(selected);
  if (FileDestination()) {
    // For file destinations, Include, Destination Item and Fields are narrowed to 0 and the
    // buttons are hidden. The Include cells are still filled below and still carry the selection.
    for (int c : {colInclude, colDestItem, colFields}) grdItems->SetColWidth(c + 1, 0);
    pnlWorkBottom->setVisible(false);
  }
  const int count = SourceSetOptions->GetItemCount();
  const TStringList& names = SourceSetOptions->SetChooser->GetItemNames();
  // Title row plus one row per item; for example, 3 items give 4 rows, with data rows 1 to 3.
  grdItems->SetRowCount(count + 1);
  for (int i = 0; i < count; ++i) {
    const int row = i + 1;
    // An item past the end of the name list gets an empty name, and btnNextClick rejects that row
    // if it is ticked.
    const std::string name = i < names.Count() ? names[i] : std::string();
    // File names are told apart by letter case on this system.
    bool chosen = false;
    for (int k = 0; k < selected.Count() && !chosen; ++k) chosen = selected[k] == name;
    grdItems->SetCell(0, row, std::to_string(row));
    grdItems->SetCell(colSourceItem + 1, row, name);
    grdItems->SetCell(colInclude + 1, row, chosen ? "1" : "0");
  }
  // When Loaded is false, every row is ticked, replacing the ticks taken from the saved selection.
  if (!Loaded) CheckAllGridRows(grdItems, colInclude);
}

void TItemMapDlg::btnNextClick() {
  // Moves the grid to the failing data row only when one is given (row > 0). It returns void, so
  // `return fail(...)` leaves before GoNext.
  auto fail = [this](const std::string& message, int row) {
    UIServices().ShowMessage(message);
    if (row > 0) grdItems->SetRow(row);
    SetFocusIfPossible(grdItems);
  };
  bool any = false;
  // Stops at the first ticked row.
  for (int row = 1; row < grdItems->RowCount() && !any; ++row) any = grdItems->Cell(colInclude + 1, row) == "1";
  if (!any) return fail("please select map items", 0);
  for (int row = 1; row < grdItems->RowCount(); ++row) {
    if (grdItems->Cell(colInclude + 1, row) != "1") continue;
    if (grdItems->Cell(colSourceItem + 1, row).empty())
      return fail("please select Source Item at " + std::to_string(row), row);
  }
  GoNext();
}

void TItemMapDlg::SavePage() {
  // Items is emptied on each save; the chosen names go to SourceColumnOptions instead.
  ItemMapOptions->Items.clear();
  TStringList names;
  // Stays true only when no row is unticked, and also when the grid has no data rows.
  bool all = true;
  for (int row = 1; row < grdItems->RowCount(); ++row) {
    if (grdItems->Cell(colInclude + 1, row) == "1")
      names.Add(grdItems->Cell(colSourceItem + 1, row));
    else
      all = false;
  }
  ItemMapOptions->SourceColumnOptions->SetSelectedItemNames(names);
  ItemMapOptions->SourceColumnOptions->IncludeAllSourceItems = all;
}

}  // namespace quarlen
