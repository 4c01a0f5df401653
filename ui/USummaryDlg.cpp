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
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "engine/UConvertSessionExecutor.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertSession.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"

namespace quarlen {

namespace {

QSpinBox* NumberField(QWidget* parent, const char* name) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(name);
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
  edtLogFile->SetFileName(GetAppDataFolder("Quarlen") +
                          QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log");
  form->addRow("Log File", edtLogFile);

  connect(cbbConvertRows, &QComboBox::currentTextChanged, this, [this] { cbbConvertRowsChange(); });
}

void TSimpleSummaryDlg::cbbConvertRowsChange() {
  edtConvertRows->setVisible(cbbConvertRows->currentText() == "Part");
}

void TSimpleSummaryDlg::PreparePage() {
  RowsSelectOptions = Session->RowsSelectOptions;
  MiscOptions = Session->MiscOptions;
  memSummary->setPlainText(QString::fromStdString(Session->GetDescription()));
  if (!Loaded) return;
  // A stored type that is neither item leaves the combo without a selection.
  cbbConvertRows->setCurrentIndex(cbbConvertRows->findText(QString::fromStdString(RowsSelectOptions->LoadRowsType)));
  cbbConvertRowsChange();
  edtConvertRows->setValue(std::max(0, RowsSelectOptions->LoadRows));
  edtSkipRows->setValue(std::max(0, RowsSelectOptions->SkipRows));
  edtErrorsToAllow->setValue(std::max(0, MiscOptions->ErrorsToAllow));
  edtLogFile->SetFileName(MiscOptions->LogFile);
}

void TSimpleSummaryDlg::SavePage() {
  RowsSelectOptions->LoadRowsType = cbbConvertRows->currentText().toStdString();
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
    if (Session->DestSetOptions)
      if (auto* dest = dynamic_cast<TFileDestOptions*>(Session->DestSetOptions->DestOptions.get()))
        destFile = dest->GetDestFile();
    std::string sourceFile = Session->GetSourceFile();
    if (!destFile.empty() && IsSameFile(logFile, destFile))
      message = "Log file can not same as dest data file.";
    else if (!sourceFile.empty() && IsSameFile(logFile, sourceFile))
      message = "Log file can not same as source data file.";
    if (!message.empty()) {
      UIServices().ShowMessage(message);
      SetFocusIfPossible(edtLogFile->Edit());
      return;
    }
  }
  GoNext();
}

}  // namespace quarlen
