/*
 * Provides the final summary pages of a convert session. TSimpleSummaryDlg shows the session's
 * description and edits row selection, allowed errors and the log file. It reads them from the
 * session's options in PreparePage and writes them back in SavePage. Its btnNextClick refuses a
 * log file that is the source or target file, or that cannot be written, before calling GoNext.
 * TPreviewSummaryDlg adds a grid of the source's sample rows under their target column titles,
 * filled before the base PreparePage runs.
 */
#include "USummaryDlg.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UTargetCheck.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/ULogFileRule.h"
#include "app/URtl.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertSession.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/USourceSetOptions.h"

namespace quarlen {

namespace {

QSpinBox* NumberField(QWidget* parent, const char* name) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(name);
  // The range is non-negative, so PreparePage clamps negative stored values to 0 to match.
  field->setRange(0, INT_MAX);
  return field;
}

}  // namespace

TSimpleSummaryDlg::TSimpleSummaryDlg() {
  setObjectName("TSimpleSummaryDlg");
  auto* layout = new QVBoxLayout(pnlWork);
  auto* lblSummary = new QLabel("Summary", pnlWork);
  layout->addWidget(lblSummary);
  memSummary = new QPlainTextEdit(pnlWork);
  memSummary->setObjectName("memSummary");
  memSummary->setReadOnly(true);
  lblSummary->setBuddy(memSummary);
  layout->addWidget(memSummary, 1);

  auto* form = new QFormLayout();
  layout->addLayout(form);
  auto* rows = new QHBoxLayout();
  cbbConvertRows = new QComboBox(pnlWork);
  cbbConvertRows->setObjectName("cbbConvertRows");
  cbbConvertRows->addItems({"All", "Part"});
  cbbConvertRows->setCurrentIndex(0);
  edtConvertRows = NumberField(pnlWork, "edtConvertRows");
  // The count stays hidden until "Part" is chosen (cbbConvertRowsChange).
  edtConvertRows->setVisible(false);
  rows->addWidget(cbbConvertRows);
  rows->addWidget(edtConvertRows);
  rows->addStretch(1);
  form->addRow("Convert Rows", rows);
  edtSkipRows = NumberField(pnlWork, "edtSkipRows");
  form->addRow("Skip Rows", edtSkipRows);
  edtErrorsToAllow = NumberField(pnlWork, "edtErrorsToAllow");
  form->addRow("Errors to allow", edtErrorsToAllow);
  edtLogFile = new TFileNameEdit(pnlWork, TFileNameEdit::dkSave);
  edtLogFile->setObjectName("edtLogFile");
  edtLogFile->Filter = "Log files (*.log)|*.log|All Files (*.*)|*.*";
  edtLogFile->DefaultExt = "log";
  edtLogFile->InitialDir = GetDocumentsFolder();
  // The default log file is named by the current date as yyyyMMdd plus ".log", in the app-data
  // folder.
  edtLogFile->SetFileName(GetAppDataFolder("Quarlen") +
                          QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log");
  form->addRow("Log File", edtLogFile);

  // currentTextChanged also fires for setCurrentIndex in code. PreparePage still calls the handler
  // itself, because setting an unchanged index emits nothing.
  connect(cbbConvertRows, &QComboBox::currentTextChanged, this, [this] { cbbConvertRowsChange(); });
}

void TSimpleSummaryDlg::cbbConvertRowsChange() {
  edtConvertRows->setVisible(cbbConvertRows->currentText() == "Part");
}

void TSimpleSummaryDlg::PreparePage() {
  // SavePage writes through these into the objects the session holds.
  RowsSelectOptions = Session->RowsSelectOptions;
  MiscOptions = Session->MiscOptions;
  memSummary->setPlainText(QString::fromStdString(Session->GetShownDescription()));
  // The fields are filled from the options only when Loaded is set; otherwise they keep the
  // constructor's defaults.
  if (!Loaded) return;
  // A stored type that is neither item leaves the combo without a selection.
  cbbConvertRows->setCurrentIndex(cbbConvertRows->findText(QString::fromStdString(RowsSelectOptions->LoadRowsType)));
  cbbConvertRowsChange();
  edtConvertRows->setValue(std::max(0, RowsSelectOptions->LoadRows));
  edtSkipRows->setValue(std::max(0, RowsSelectOptions->SkipRows));
  edtErrorsToAllow->setValue(std::max(0, MiscOptions->ErrorsToAllow));
  // The stored log name replaces the dated default, even when it is empty.
  edtLogFile->SetFileName(MiscOptions->LogFile);
}

void TSimpleSummaryDlg::SavePage() {
  RowsSelectOptions->LoadRowsType = cbbConvertRows->currentText().toStdString();
  // Any text but "All" keeps the spin box value, so "Part" with 500 stores 500, while "All" stores
  // 0 whatever is shown.
  RowsSelectOptions->LoadRows = RowsSelectOptions->LoadRowsType != "All" ? edtConvertRows->value() : 0;
  RowsSelectOptions->SkipRows = edtSkipRows->value();
  MiscOptions->ErrorsToAllow = edtErrorsToAllow->value();
  MiscOptions->LogFile = edtLogFile->FileName();
}

void TSimpleSummaryDlg::btnNextClick() {
  const std::string logFile = edtLogFile->FileName();
  if (!logFile.empty()) {
    std::string message;
    std::string destFile;
    // Only a file target has a destination file; other targets leave destFile empty.
    if (Session->DestSetOptions)
      if (auto* dest = dynamic_cast<TFileDestOptions*>(Session->DestSetOptions->DestOptions.get()))
        destFile = dest->GetDestFile();
    std::string sourceFile = Session->GetSourceFile();
    const TLogFileRule logFileRule(logFile);
    // The target is checked before the source, so when both match, the message names the target.
    if (logFileRule.Is(destFile))
      message = "Log file can not same as dest data file.";
    else if (logFileRule.Is(sourceFile))
      message = "Log file can not same as source data file.";
    if (!message.empty()) {
      UIServices().ShowMessage(message);
      SetFocusIfPossible(edtLogFile->Edit());
      return;
    }
  }
  // The writability check runs only after the name checks pass. An empty log file skips both.
  if (CheckLogFileWritable()) GoNext();
}

bool TSimpleSummaryDlg::CheckLogFileWritable() {
  const std::string logFile = edtLogFile->FileName();
  if (logFile.empty()) return true;
  const std::string problem = FileWriteProblem(logFile, true);
  // An empty problem text means the file can be written.
  if (problem.empty()) return true;
  UIServices().ShowMessage("The log file can not be written: " + problem);
  SetFocusIfPossible(edtLogFile->Edit());
  return false;
}

TPreviewSummaryDlg::TPreviewSummaryDlg() {
  setObjectName("TPreviewSummaryDlg");
  // Summary on top, the preview in the middle, the settings below.
  auto* layout = static_cast<QVBoxLayout*>(pnlWork->layout());
  auto* lblPreview = new QLabel("Preview", pnlWork);
  grdPreview = new TStringGrid(pnlWork);
  grdPreview->setObjectName("grdPreview");
  grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lblPreview->setBuddy(grdPreview);
  layout->insertWidget(2, lblPreview);
  layout->insertWidget(3, grdPreview, 2);
}

void TPreviewSummaryDlg::PreparePage() {
  // A session without set options leaves these null, and FillPreview then shows an empty 1×1 grid.
  SourceOptions = Session->SourceSetOptions ? Session->SourceSetOptions->SourceOptions.get() : nullptr;
  DestOptions = Session->DestSetOptions ? Session->DestSetOptions->DestOptions.get() : nullptr;
  FillPreview();
  // The preview is filled before the base class reads the options and fills the fields.
  TSimpleSummaryDlg::PreparePage();
}

void TPreviewSummaryDlg::FillPreview() {
  grdPreview->clear();
  // Resetting to 1×1 first means missing options do not leave an earlier preview behind.
  grdPreview->SetColCount(1);
  grdPreview->SetRowCount(1);
  if (!SourceOptions || !DestOptions) return;
  const TStringList& names = SourceOptions->OriginNames;
  const TStringList& targets = DestOptions->DestNames;
  // Grid column 0 holds row numbers, source column i sits at grid column i + 1, and grid row 0
  // holds the titles.
  const int columns = names.Count();
  const int rows = static_cast<int>(SourceOptions->SampleRows.size());
  grdPreview->SetColCount(columns + 1);
  grdPreview->SetRowCount(rows + 1);
  if (columns > 0) grdPreview->SetColWidth(1, 64);
  auto show = [this](int col, int row, const std::string& text) {
    grdPreview->SetCell(col + 1, row, text);
    FitGridColumnToText(grdPreview, col, text);
  };
  // Titles: the target name of each selected column, at its place in the selection.
  if (targets.Count() == columns) {
    for (int i = 0; i < columns; ++i) {
      int at = SourceOptions->SelectedIndexOf(i);
      show(i, 0, at >= 0 && at < targets.Count() ? targets[at] : std::string());
    }
  } else if (targets.Count() > 0 && columns > 0) {
    for (int i = 0; i < columns; ++i) {
      grdPreview->SetCell(i + 1, 0, "");
      int at = SourceOptions->SelectedIndexOf(i);
      if (at < 0)
        grdPreview->SetColWidth(i + 1, 0);
      else if (at < targets.Count())
        show(i, 0, targets[at]);
    }
  }
  // With no columns, the row cells stay empty even though the row count was already set.
  if (columns == 0) return;
  for (int r = 1; r <= rows; ++r) {
    grdPreview->SetCell(0, r, std::to_string(r));
    const TStringList& sample = SourceOptions->SampleRows[r - 1];
    for (int i = 0; i < columns; ++i)
      if (SourceOptions->IsColumnSelected(i)) show(i, r, i < sample.Count() ? sample[i] : std::string());
  }
}

// The same file as the source or the target would be appended to by the run log.
void TPreviewSummaryDlg::btnNextClick() {
  // Unlike the base page, the source is checked before the target, and the files come from the
  // page's cached option pointers.
  const std::string logFile = edtLogFile->FileName();
  std::string message;
  if (!logFile.empty()) {
    auto* source = dynamic_cast<TFileSourceOptions*>(SourceOptions);
    auto* dest = dynamic_cast<TFileDestOptions*>(DestOptions);
    const TLogFileRule logFileRule(logFile);
    if (source && logFileRule.Is(source->GetSourceFile()))
      message = "Log file can not same as source data file.";
    else if (dest && logFileRule.Is(dest->GetDestFile()))
      message = "Log file can not same as dest data file.";
  }
  if (!message.empty()) {
    UIServices().ShowMessage(message);
    SetFocusIfPossible(edtLogFile->Edit());
    return;
  }
  if (CheckLogFileWritable()) GoNext();
}

}  // namespace quarlen
