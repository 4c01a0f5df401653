/*
 * Builds the workbook-folder page on the file-set base with no encoding row, and adds a
 * workbook-kind choice and a records-per-sheet box to FormatLayout. Its settings live in an Excel
 * container instead of a folder container. TakeContainer therefore nulls Container and
 * ExportOptions, and the folder is read and written through ExcelContainer. LoadFormat and
 * SaveFormat carry the kind and the per-sheet limit.
 */
#include "USaveExcelSetDlg.h"

#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>

#include "USelectTypeDlg.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UNItemDestSetOptions.h"

namespace quarlen {

namespace {

// These are the per-sheet row limits of the two workbook kinds. The box starts with the .xls limit
// as both its maximum and its value.
constexpr int XlsRowLimit = 65536;
constexpr int XlsxRowLimit = 1048576;

}  // namespace

TSaveExcelSetDlg::TSaveExcelSetDlg() : TSaveFileSetDlg("TSaveExcelSetDlg", false) {
  rgFileType = new TRadioGroup("File Type:", {"Xls (Excel)", "Xlsx (Excel 2007)"}, 2, pnlWork);
  rgFileType->setObjectName("rgFileType");
  edtRecordsPerSheet = new QSpinBox(pnlWork);
  edtRecordsPerSheet->setObjectName("edtRecordsPerSheet");
  edtRecordsPerSheet->setRange(1, XlsRowLimit);
  edtRecordsPerSheet->setValue(XlsRowLimit);
  FormatLayout->addRow(rgFileType);
  FormatLayout->addRow("Records Per Sheet:", edtRecordsPerSheet);
  rgFileType->OnClick = [this] { rgFileTypeClick(); };
}

void TSaveExcelSetDlg::rgFileTypeClick() {
  // Only index 1 ("Xlsx (Excel 2007)") gives the larger limit; any other index gives 65536. The
  // value is set after the maximum so that the full limit is proposed.
  const int limit = rgFileType->ItemIndex() == 1 ? XlsxRowLimit : XlsRowLimit;
  edtRecordsPerSheet->setMaximum(limit);
  edtRecordsPerSheet->setValue(limit);
}

void TSaveExcelSetDlg::TakeContainer() {
  // The base class checks Container before touching the encoding, so nulling it keeps the base
  // away from a folder container this page lacks.
  ExcelContainer = &OptionsAs<TExcelDestSetContainOptions>(SetOptions->SetContainer.get());
  Container = nullptr;
  ExportOptions = nullptr;
}

std::string TSaveExcelSetDlg::ContainerFolder() const { return ExcelContainer->DestFolder; }
void TSaveExcelSetDlg::SetContainerFolder(const std::string& folder) { ExcelContainer->DestFolder = folder; }

void TSaveExcelSetDlg::LoadFormat() {
  for (int i = 0; i < rgFileType->Count(); ++i)
    if (rgFileType->Button(i)->text().toStdString() == ExcelContainer->FileType) rgFileType->SetItemIndex(i);
  // The kind first: it sets the limit that the stored record count must fit.
  rgFileTypeClick();
  edtRecordsPerSheet->setValue(ExcelContainer->RecordLimit);
}

void TSaveExcelSetDlg::SaveFormat() {
  ExcelContainer->FileType = rgFileType->SelectedText().toStdString();
  ExcelContainer->RecordLimit = edtRecordsPerSheet->value();
}

}  // namespace quarlen
