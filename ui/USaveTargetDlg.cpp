#include "USaveTargetDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "model/UConvertSession.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"
#include "model/USourceSetOptions.h"
#include "text/UDateFormatMatcher.h"

namespace quarlen {

void ShowComboText(QComboBox* combo, const std::string& text) {
  if (text.empty()) {
    combo->setCurrentIndex(-1);
    return;
  }
  const QString wanted = QString::fromStdString(text);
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
  for (int row = 1; row < grid->RowCount(); ++row) {
    const int column = row - 1;
    int stored = -1;  // the place of the column's entry in the stored field list
    if (loaded && column < source.OriginColumnCount()) {
      if (source.IsColumnSelected(column))
        stored = source.SelectedIndexOf(column);
      else if (IsFileNameColumn(source, source.OriginNames[column]))
        stored = column;
    }
    std::string text;
    if (stored >= 0 && stored < dest.ItemCount()) text = dest.DestNullIfs.Values(dest.DestNames[stored], dest.DestNames);
    grid->SetCell(nullIfCol + 1, row, text);
  }
}

bool CheckFieldTexts(TStringGrid* grid, int includeCol, const std::vector<int>& textCols,
                     bool (*included)(const std::string& cell)) {
  for (int row = 1; row < grid->RowCount(); ++row) {
    if (!included(grid->Cell(includeCol + 1, row))) continue;
    for (int col : textCols) {
      if (grid->Cell(col + 1, row).find_first_of("|;") == std::string::npos) continue;
      UIServices().ShowMessage("column #" + std::to_string(row) +
                               " holds \"|\" or \";\", which a session cannot store; please change it.");
      SetFocusIfPossible(grid);
      grid->SetRow(row);
      return false;
    }
  }
  return true;
}

TSaveTargetDlg::TSaveTargetDlg(const char* className, const std::string& extension, bool hasEncoding)
    : Extension(extension) {
  setObjectName(className);
  auto* layout = new QVBoxLayout(pnlWork);
  FormatLayout = new QFormLayout();
  layout->addLayout(FormatLayout);

  lblDataFile = new QLabel("Filename:", pnlWork);
  edtDataFile = new TFileNameEdit(pnlWork, TFileNameEdit::dkSave);
  edtDataFile->setObjectName("edtDataFile");
  edtDataFile->DefaultExt = extension;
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
  grdFieldMap = new TFieldGrid(pnlWork);
  grdFieldMap->setObjectName("grdFieldMap");
  lblColumnsMap->setBuddy(grdFieldMap);
  grdFieldMap->SetColCount(6);
  const char* titles[] = {"Include", "Source Column", "Destination Column", "Date Format", "NULL IF"};
  const int widths[] = {60, 140, 160, FDateWidth, 0};
  const TFieldGrid::TColumnKind kinds[] = {TFieldGrid::ckCheck, TFieldGrid::ckReadOnly, TFieldGrid::ckText,
                                           TFieldGrid::ckPickList, TFieldGrid::ckText};
  for (int c = colInclude; c <= colNullIf; ++c) {
    grdFieldMap->SetCell(c + 1, 0, titles[c]);
    grdFieldMap->SetColWidth(c + 1, widths[c]);
    grdFieldMap->SetColumnKind(c, kinds[c]);
  }
  grdFieldMap->horizontalHeader()->setStretchLastSection(false);
  layout->addWidget(grdFieldMap, 1);

  auto* buttons = new QHBoxLayout();
  btnSelectAll = new QPushButton("Select All", pnlWork);
  btnSelectAll->setObjectName("btnSelectAll");
  btnSelectNone = new QPushButton("Select None", pnlWork);
  btnSelectNone->setObjectName("btnSelectNone");
  for (QPushButton* button : {btnSelectAll, btnSelectNone}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { CheckAllGridRows(grdFieldMap, colInclude); });
  connect(btnSelectNone, &QPushButton::clicked, this, [this] { UncheckAllGridRows(grdFieldMap, colInclude); });
}

std::string TSaveTargetDlg::DefaultFileName() const {
  return GetDocumentsFolder() + SourceOptions->ItemName + "." + Extension;
}

void TSaveTargetDlg::PreparePage() {
  SourceOptions = Session->SourceSetOptions->SourceOptions.get();
  DestOptions = &OptionsAs<TFileDestOptions>(Session->DestSetOptions->DestOptions.get());
  ExportOptions = DestOptions->ExportOptions.get();
  {
    TUpdatingGuard guard(Updating);
    if (Loaded) {
      edtDataFile->SetFileName(DestOptions->GetDestFile());
      if (cbbEncoding) ShowComboText(cbbEncoding, DestOptions->GetEncoding());
    } else {
      edtDataFile->SetFileName(DefaultFileName());
    }
  }
  PrepareFormat();
  // A target without date formats hides the column; one with them shows it again.
  grdFieldMap->SetColWidth(colDateFormat + 1, FDateWidth);
  if (Loaded)
    FillFieldGridFromDestItems(grdFieldMap, *Session, colInclude, colSource, colDest, colDateFormat, -1);
  else
    FillFieldGridFromSource(grdFieldMap, *Session, colInclude, colSource, colDest, colDateFormat, -1);
  FillNullIfCells(grdFieldMap, *Session, colNullIf, Loaded);
  AfterFillGrid();
}

bool TSaveTargetDlg::ValidatePage() {
  if (edtDataFile->FileName().empty()) {
    UIServices().ShowMessage("Please input data file name.");
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  if (!ValidateFormat()) return false;
  if (!ValidateFieldGrid(grdFieldMap, colInclude, colDest)) return false;
  return CheckFieldTexts(grdFieldMap, colInclude, {colDest, colDateFormat, colNullIf},
                         [](const std::string& cell) { return cell == "1"; });
}

void TSaveTargetDlg::btnNextClick() {
  grdFieldMap->CommitEdit();
  if (ValidatePage()) GoNext();
}

void TSaveTargetDlg::SavePage() {
  DestOptions->SetDestFile(edtDataFile->FileName());
  if (cbbEncoding) DestOptions->SetEncoding(cbbEncoding->currentText().toStdString());
  SaveFormat();
  SourceOptions->MapColumns = true;
  SourceOptions->ClearSelectedColumns();
  DestOptions->ClearDestItems();
  for (int row = 1; row < grdFieldMap->RowCount(); ++row) {
    if (grdFieldMap->Cell(colInclude + 1, row) != "1") continue;
    SourceOptions->AddSelectedColumn(row - 1, grdFieldMap->Cell(colSource + 1, row));
    TDestItemInfo info;
    ClearDestItemInfo(info);
    info.Name = grdFieldMap->Cell(colDest + 1, row);
    info.DateFormat = grdFieldMap->Cell(colDateFormat + 1, row);
    info.NullIf = grdFieldMap->Cell(colNullIf + 1, row);
    DestOptions->AddDestItem(info);
  }
  DestOptions->Refresh();
}

}  // namespace quarlen
