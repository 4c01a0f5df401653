/*
 * Holds the single-file target page and helpers that both page families share. TSaveTargetDlg lays
 * out the filename, an optional encoding row and a five-column field grid; subclasses add rows to
 * FormatLayout and hook PrepareFormat, ValidateFormat, SaveFormat and AfterFillGrid. PreparePage
 * loads stored or default values, runs PrepareFormat, fills the grid and its NULL IF cells, then
 * runs AfterFillGrid. btnNextClick commits the grid edit and validates, and SavePage turns column
 * mapping on and saves only ticked rows. The free helpers select combo text, fill NULL IF cells,
 * save the grid and refuse texts a session cannot store.
 */
#include "USaveTargetDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UTargetCheck.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "text/UDateFormatMatcher.h"
#include "text/UStrUtils.h"

namespace quarlen {

void ShowComboText(QComboBox* combo, const std::string& text) {
  if (text.empty()) {
    // Empty text leaves the combo with no selection rather than matching an item.
    combo->setCurrentIndex(-1);
    return;
  }
  const QString wanted = QString::fromStdString(text);
  // An exact, case-sensitive match is tried first, then a case-insensitive one, so "mysql" selects
  // "MySQL". Text that matches nothing is appended and selected, so a stored value survives.
  int index = combo->findText(wanted, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (index < 0) index = combo->findText(wanted, Qt::MatchFixedString);
  if (index < 0) {
    combo->addItem(wanted);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

void FillNullIfCells(TStringGrid* grid, TConvertSession& session, int nullIfCol, bool loaded) {
  TSourceOptions& source = *session.SourceSetOptions->SourceOptions;
  TDestOptions& dest = *session.DestSetOptions->DestOptions;
  // Row 0 is the header; row r shows source column r - 1.
  for (int row = 1; row < grid->RowCount(); ++row) {
    const int column = row - 1;
    int stored = -1;  // the place of the column's entry in the stored field list
    // New sessions, and rows beyond the origin columns, get an empty cell.
    if (loaded && column < source.OriginColumnCount()) {
      // A selected column is found by its place among the selected columns. An unselected
      // file-name column uses its own index.
      if (source.IsColumnSelected(column))
        stored = source.SelectedIndexOf(column);
      else if (IsFileNameColumn(source, source.OriginNames[column]))
        stored = column;
    }
    std::string text;
    // The index is checked against the stored item count. The NULL IF value is looked up by that
    // item's destination name.
    if (stored >= 0 && stored < dest.ItemCount()) text = dest.DestNullIfs.Values(dest.DestNames[stored], dest.DestNames);
    grid->SetCell(nullIfCol + 1, row, text);
  }
}

bool IsTicked(const std::string& cell) { return cell == "1"; }
bool IsNotCleared(const std::string& cell) { return cell != "0"; }

void SaveFieldGrid(TStringGrid* grid, TSourceOptions& source, TDestOptions& dest,
                   bool (*included)(const std::string& cell), const TFieldGridColumns& cols) {
  // Both lists are cleared and rebuilt from the included rows in grid order, so each row keeps
  // source column row - 1.
  source.ClearSelectedColumns();
  dest.ClearDestItems();
  for (int row = 1; row < grid->RowCount(); ++row) {
    if (!included(grid->Cell(cols.Include + 1, row))) continue;
    source.AddSelectedColumn(row - 1, grid->Cell(cols.Source + 1, row));
    TDestItemInfo info;
    ClearDestItemInfo(info);
    info.Name = grid->Cell(cols.Dest + 1, row);
    info.DateFormat = grid->Cell(cols.DateFormat + 1, row);
    info.NullIf = grid->Cell(cols.NullIf + 1, row);
    // cols.Numeric of -1 means there is no such column, and IsNumeric stays false; the single-file
    // page passes -1.
    info.IsNumeric = cols.Numeric >= 0 && grid->Cell(cols.Numeric + 1, row) == "1";
    dest.AddDestItem(info);
  }
}

bool CheckFieldTexts(TStringGrid* grid, int includeCol, const std::vector<int>& textCols,
                     bool (*included)(const std::string& cell)) {
  for (int row = 1; row < grid->RowCount(); ++row) {
    if (!included(grid->Cell(includeCol + 1, row))) continue;
    for (int col : textCols) {
      // A "|" or ";" in any checked text cell of an included row refuses the page. The row number
      // in the message is the grid row, counted from 1.
      if (grid->Cell(col + 1, row).find_first_of("|;") == std::string::npos) continue;
      UIServices().ShowMessage("column #" + std::to_string(row) +
                               " holds \"|\" or \";\", which a session cannot store; please change it.");
      SetFocusIfPossible(grid);
      // Only the first offending row is selected and reported.
      grid->SetRow(row);
      return false;
    }
  }
  return true;
}

TSaveTargetDlg::TSaveTargetDlg(const char* className, const TFormat& format, bool hasEncoding) {
  setObjectName(className);
  auto* layout = new QVBoxLayout(pnlWork);
  FormatLayout = new QFormLayout();
  layout->addLayout(FormatLayout);

  lblDataFile = new QLabel("Filename:", pnlWork);
  edtDataFile = new TFileNameEdit(pnlWork, TFileNameEdit::dkSave);
  edtDataFile->setObjectName("edtDataFile");
  // SetFormat fills Extension here, which DefaultFileName needs later.
  SetFormat(format);
  edtDataFile->InitialDir = GetDocumentsFolder();
  lblDataFile->setBuddy(edtDataFile->Edit());
  FormatLayout->addRow(lblDataFile, edtDataFile);
  if (hasEncoding) {
    lblEncoding = new QLabel("Encoding:", pnlWork);
    cbbEncoding = new QComboBox(pnlWork);
    cbbEncoding->setObjectName("cbbEncoding");
    FillEncodingComboBox(cbbEncoding);
    lblEncoding->setBuddy(cbbEncoding);
    FormatLayout->addRow(lblEncoding, cbbEncoding);
  }

  lblColumnsMap = new QLabel("Columns Map", pnlWork);
  layout->addWidget(lblColumnsMap);
  grdFieldMap = AddFieldGrid(pnlWork, layout, "grdFieldMap",
                             {{"Include", 60, TFieldGrid::ckCheck},
                              {"Source Column", 140, TFieldGrid::ckReadOnly},
                              {"Destination Column", 160, TFieldGrid::ckText},
                              {"Date Format", FDateWidth, TFieldGrid::ckPickList},
                              {"NULL IF", 0, TFieldGrid::ckText}},
                             colInclude, btnSelectAll, btnSelectNone);
  lblColumnsMap->setBuddy(grdFieldMap);
}

void TSaveTargetDlg::SetFormat(const TFormat& format) {
  Extension = format.Ext;
  edtDataFile->DefaultExt = format.Ext;
  edtDataFile->Filter = format.SaveFilter;
}

std::string TSaveTargetDlg::DefaultFileName() const {
  // The parts are joined with nothing added between the folder and the name. For example, item
  // "orders" with extension "csv" gives the documents folder followed by "orders.csv".
  return GetDocumentsFolder() + SourceOptions->ItemName + "." + Extension;
}

void TSaveTargetDlg::PreparePage() {
  SourceOptions = Session->SourceSetOptions->SourceOptions.get();
  DestOptions = &OptionsAs<TFileDestOptions>(Session->DestSetOptions->DestOptions.get());
  ExportOptions = DestOptions->ExportOptions.get();
  {
    // The guard keeps change handlers quiet while the file and encoding are set.
    TUpdatingGuard guard(Updating);
    if (Loaded) {
      edtDataFile->SetFileName(DestOptions->GetDestFile());
      if (cbbEncoding) ShowComboText(cbbEncoding, DestOptions->GetEncoding());
    } else {
      edtDataFile->SetFileName(DefaultFileName());
    }
  }
  // The format's part runs before the grid is filled. AfterFillGrid runs last, when the rows
  // exist.
  PrepareFormat();
  // A target without date formats hides the column; one with them shows it again.
  grdFieldMap->SetColWidth(colDateFormat + 1, FDateWidth);
  if (Loaded)
    FillFieldGridFromDestItems(grdFieldMap, *Session, colInclude, colSource, colDest, colDateFormat, -1);
  else
    FillFieldGridFromSource(grdFieldMap, *Session, colInclude, colSource, colDest, colDateFormat, -1);
  // The NULL IF cells are filled after the rows exist, from stored values only when Loaded.
  FillNullIfCells(grdFieldMap, *Session, colNullIf, Loaded);
  AfterFillGrid();
}

bool TSaveTargetDlg::ValidatePage() {
  if (edtDataFile->FileName().empty()) {  // blanks name no file either
    UIServices().ShowMessage("Please input data file name.");
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  if (!ValidateFormat()) return false;
  // The run refuses a target that is one of its sources; so does the page, by the same test.
  const std::string target = ExpandDateMacros(edtDataFile->FileName());
  for (const std::string& source : Session->GetSourceFiles()) {
    const std::string refusal = TargetIsSourceProblem(source, target);
    if (refusal.empty()) continue;
    UIServices().ShowMessage(refusal);
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  // The typed name is passed unexpanded. A non-empty result is the reason the file cannot be
  // written.
  const std::string problem = FileWriteProblem(edtDataFile->FileName());
  if (!problem.empty()) {
    UIServices().ShowMessage("The target file can not be written: " + problem);
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  // The grid is checked last. IsTicked counts a row only when its Include cell is exactly "1".
  if (!ValidateFieldGrid(grdFieldMap, colInclude, colDest)) return false;
  return CheckFieldTexts(grdFieldMap, colInclude, {colDest, colDateFormat, colNullIf}, IsTicked);
}

void TSaveTargetDlg::btnNextClick() {
  // Committing first makes an open cell edit count in both validation and SavePage.
  grdFieldMap->CommitEdit();
  if (ValidatePage()) GoNext();
}

void TSaveTargetDlg::SavePage() {
  DestOptions->SetDestFile(edtDataFile->FileName());
  if (cbbEncoding) DestOptions->SetEncoding(cbbEncoding->currentText().toStdString());
  SaveFormat();
  // A single file always maps its columns, so the flag is forced on.
  SourceOptions->MapColumns = true;
  SaveFieldGrid(grdFieldMap, *SourceOptions, *DestOptions, IsTicked, {colInclude, colSource, colDest, colDateFormat, -1, colNullIf});
  // Refresh runs after every destination value has been written.
  DestOptions->Refresh();
}

}  // namespace quarlen
