#include "UOpenExcelDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UExcelSourceOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "spreadsheet/UExcelObject.h"
#include "spreadsheet/UExcelReader.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TOpenExcelDlg::TOpenExcelDlg()
    : TOpenSourceDlg("TOpenExcelDlg", "Open an Excel file", TFormatTable::Get("Excel")) {

  // Created in tab order.
  auto* row = new QHBoxLayout();
  WorkLayout->addLayout(row);
  cbbSheet = new QComboBox(pnlWork);
  cbbSheet->setObjectName("cbbSheet");
  cbbSheet->setEditable(true);
  cbbSheet->setInsertPolicy(QComboBox::NoInsert);
  cbbSheet->setMinimumContentsLength(20);
  auto* lblSheet = new QLabel("Sheet", pnlWork);
  lblSheet->setBuddy(cbbSheet);
  chkHeader = new QCheckBox("Fieldname in Header", pnlWork);
  chkHeader->setObjectName("chkHeader");
  lblRows = new QLabel(pnlWork);
  lblRows->setObjectName("lblRows");
  row->addWidget(lblSheet);
  row->addWidget(cbbSheet);
  row->addWidget(chkHeader);
  row->addWidget(lblRows);
  row->addStretch(1);

  grdSheet = new TStringGrid(pnlWork);
  grdSheet->setObjectName("grdSheet");
  grdSheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
  WorkLayout->addWidget(grdSheet, 1);

  // A sheet applies when it is picked or its name is confirmed, never per keystroke.
  connect(cbbSheet, &QComboBox::activated, this, Guarded(&TOpenExcelDlg::SheetChosen));
  connect(cbbSheet->lineEdit(), &QLineEdit::editingFinished, this, Guarded(&TOpenExcelDlg::SheetChosen));
  connect(chkHeader, &QCheckBox::toggled, this, Guarded([this] {
            TWaitCursor wait;
            PreviewSheet();
          }));
}

void TOpenExcelDlg::BindSource() {
  ExcelOptions = dynamic_cast<TExcelSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!ExcelOptions) throw Exception("The Excel page needs an Excel source.");
  FileOptions = ExcelOptions;
  Reader = dynamic_cast<TExcelReader*>(GetOriginDataReader(ExcelOptions->DataReader.get()));
  if (!Reader) throw Exception(ExcelNotSupported);
  FStoredPending = Loaded && !ExcelOptions->GetSourceFile().empty();
}

void TOpenExcelDlg::ShowStoredSettings() {
  TUpdatingGuard updating(FUpdating);
  // "ALL" of a session file shows as the list's "All".
  const std::string sheet = UpperCase(ExcelOptions->Sheet) == "ALL" ? "All" : ExcelOptions->Sheet;
  const int index = cbbSheet->findText(Q(sheet), Qt::MatchFixedString);
  if (index >= 0)
    cbbSheet->setCurrentIndex(index);
  else
    cbbSheet->setCurrentText(Q(sheet));
  chkHeader->setChecked(ExcelOptions->HasHeader());
}

void TOpenExcelDlg::ClearPreview() {
  lblRows->clear();
  grdSheet->clear();
  grdSheet->SetRowCount(1);
  grdSheet->SetColCount(1);
}

void TOpenExcelDlg::LoadDataFile(const std::string& fileName) {
  // A long read shows the busy bar. It reads into a workbook of its own, so Stop leaves the
  // reader, the list and the preview on the file they showed; a file that is no workbook
  // fails here as well, before anything changes.
  if (!Reader->HoldsFile(fileName)) {
    std::shared_ptr<TExcelObject> workbook = TExcelReader::NewWorkbook();
    if (!RunLongLoad("Loading " + ExtractFileName(fileName) + " ...", [workbook, fileName] { workbook->Open(fileName); }))
      return;
    Reader->AdoptWorkbook(workbook);
  }
  LoadedFile = fileName;
  const TStringList& names = Reader->GetSheetNames();
  {
    TUpdatingGuard updating(FUpdating);
    cbbSheet->clear();
    if (names.Count() > 0) {
      cbbSheet->addItem("All");
      for (const std::string& name : names) cbbSheet->addItem(Q(name));
      cbbSheet->setCurrentIndex(1);
    }
    ComboDropDown(cbbSheet);
  }
  ClearPreview();
  FAppliedSheet.clear();
  if (names.Count() == 0) return;
  if (FStoredPending && fileName == ExcelOptions->GetSourceFile()) {
    // A loaded session: its own sheet and header flag, previewed once, nothing guessed.
    FStoredPending = false;
    ShowStoredSettings();
    FAppliedSheet = S(cbbSheet->currentText());
    Reader->SelectSheet(FAppliedSheet);
    PreviewSheet();
    return;
  }
  FAppliedSheet = S(cbbSheet->currentText());
  ApplySheet();
}

void TOpenExcelDlg::ApplyStoredSettings() {
  // The file was not loaded (it has gone, or its load was stopped): the stored settings are
  // shown all the same, and applied when the file loads.
  if (FStoredPending) ShowStoredSettings();
}

void TOpenExcelDlg::SheetChosen() {
  const std::string sheet = S(cbbSheet->currentText());
  if (cbbSheet->count() == 0 || sheet == FAppliedSheet) return;
  FAppliedSheet = sheet;  // a failing name is reported once, not again on leaving the box
  ApplySheet();
}

void TOpenExcelDlg::ApplySheet() {
  ClearPreview();
  bool guess = false;
  {
    TWaitCursor wait;
    Reader->SelectSheet(S(cbbSheet->currentText()));
    guess = Reader->GuessHeader();
  }
  if (chkHeader->isChecked() == guess) {
    TWaitCursor wait;
    PreviewSheet();
  } else {
    chkHeader->setChecked(guess);  // its change handler previews
  }
}

void TOpenExcelDlg::PreviewSheet() {
  if (cbbSheet->count() == 0) return;
  ClearPreview();
  Reader->SetFileName(LoadedFile);
  Reader->SetSheetName(S(cbbSheet->currentText()));
  Reader->SetHasHeader(chkHeader->isChecked());
  ++PreviewCount;
  Reader->Open();
  try {
    lblRows->setText(Q(IntToStr(Reader->GetRecordCount()) + " Rows"));
    FillGridFromReader(grdSheet, *Reader, PreviewRowCount);
  } catch (...) {
    Reader->Close();
    throw;
  }
  Reader->Close();
}

void TOpenExcelDlg::SaveSourceKeys() {
  ExcelOptions->SetSheet(S(cbbSheet->currentText()));
  ExcelOptions->Header = chkHeader->isChecked();
}

}  // namespace quarlen
