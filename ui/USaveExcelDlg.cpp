/*
 * Builds the Excel target page's own controls (replace the file, sheet name, records per sheet) on
 * top of the save-target page. Each change of the file name sets the records-per-sheet limit to
 * the format's row limit and, for a file that exists, lists its sheets. PrepareFormat fills the
 * controls from loaded options or proposes the source's item name. ValidateFormat refuses a target
 * that is not writable, an empty or too-long sheet name, and more than 255 included fields for
 * xls. SaveFormat writes the three values back into the export options.
 */
#include "USaveExcelDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <filesystem>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UUIServices.h"
#include "model/UExcelExportOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceOptions.h"
#include "spreadsheet/UExcelWriter.h"
#include "spreadsheet/tarrowind.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

constexpr int XlsRowLimit = 65536;
constexpr int XlsxRowLimit = 1048576;

// An existing target that can not be read as a workbook: a plain error box with the reason.
void ReportError(const std::exception& error) { ShowInputError(error.what()); }

}  // namespace

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes, C3 A9, and
// counts as 1, so the sheet-name limit is checked in characters, not bytes.
size_t Utf8Length(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// A lock file beside the target also counts as the target being held open: for "a.xlsx" it is
// ".~lock.a.xlsx#" in the same folder.
bool IsTargetWritable(const std::string& fileName) {
  if (!IsFileWritable(fileName)) return false;
  const std::filesystem::path path(fileName);
  std::error_code ec;
  const auto lock = path.parent_path() / (".~lock." + path.filename().string() + "#");
  return !std::filesystem::exists(lock, ec);
}

TSaveExcelDlg::TSaveExcelDlg() : TSaveTargetDlg("TSaveExcelDlg", TFormatTable::Get("Excel"), false) {
  lblDataFile->setText("Filename");
  grdFieldMap->SetCell(colNullIf + 1, 0, "NULLIF");

  chkNewFile = new QCheckBox("Replace Existing File", pnlWork);
  chkNewFile->setObjectName("chkNewFile");
  chkNewFile->setChecked(true);
  FormatLayout->addRow(QString(), chkNewFile);

  lblSheetName = new QLabel("Sheet Name", pnlWork);
  cbbSheetName = new QComboBox(pnlWork);
  cbbSheetName->setObjectName("cbbSheetName");
  cbbSheetName->setEditable(true);
  cbbSheetName->setInsertPolicy(QComboBox::NoInsert);
  lblSheetName->setBuddy(cbbSheetName);
  FormatLayout->addRow(lblSheetName, cbbSheetName);

  lblRecordsPerSheet = new QLabel("Records Per Sheet", pnlWork);
  edtRecordsPerSheet = new QSpinBox(pnlWork);
  edtRecordsPerSheet->setObjectName("edtRecordsPerSheet");
  edtRecordsPerSheet->setRange(1, XlsRowLimit);
  edtRecordsPerSheet->setValue(XlsRowLimit);
  lblRecordsPerSheet->setBuddy(edtRecordsPerSheet);
  FormatLayout->addRow(lblRecordsPerSheet, edtRecordsPerSheet);

  // Changes made while Updating is set are skipped; a target that cannot be read as a workbook
  // reports its reason instead of ending the page.
  connect(edtDataFile->Edit(), &QLineEdit::textChanged, this, [this] {
    if (Updating) return;
    try {
      edtDataFileChange();
    } catch (const std::exception& error) {
      ReportError(error);
    }
  });
}

// Every file change resets records-per-sheet to the full limit, so PrepareFormat restores a loaded
// RecordLimit only after calling this.
void TSaveExcelDlg::edtDataFileChange() {
  const std::string fileName = edtDataFile->FileName();
  const int limit = IsXlsxFile(fileName) ? XlsxRowLimit : XlsRowLimit;
  edtRecordsPerSheet->setMaximum(limit);
  edtRecordsPerSheet->setValue(limit);

  std::error_code ec;
  // A new or empty name keeps the sheet list and typed name as they were.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return;
  const QString typed = cbbSheetName->currentText();
  cbbSheetName->clear();
  // clear() also empties the edit text; the guard puts the typed name back on every exit,
  // including when ReadFromFile throws.
  struct TRestore {
    QComboBox* Combo;
    QString Text;
    ~TRestore() { Combo->setEditText(Text); }
  } restore{cbbSheetName, typed};
  TsWorkbook workbook;
  workbook.ReadFromFile(fileName);
  for (int i = 0; i < workbook.GetWorksheetCount(); ++i)
    cbbSheetName->addItem(QString::fromStdString(workbook.GetWorksheetByIndex(i)->GetName()));
}

// Row 0 of the field grid is its header, so counting starts at row 1.
int TSaveExcelDlg::CountIncludedRows() const {
  int count = 0;
  for (int row = 1; row < grdFieldMap->RowCount(); ++row)
    if (IsTicked(grdFieldMap->Cell(colInclude + 1, row))) ++count;
  return count;
}

void TSaveExcelDlg::PrepareFormat() {
  auto& options = OptionsAs<TExcelExportOptions>(ExportOptions);
  try {
    edtDataFileChange();
  } catch (const std::exception& error) {
    ReportError(error);
  }
  if (Loaded) {
    chkNewFile->setChecked(options.ReplaceExistFile);
    cbbSheetName->setEditText(QString::fromStdString(options.SheetName));
    edtRecordsPerSheet->setValue(options.RecordLimit);
  } else {
    cbbSheetName->setEditText(QString::fromStdString(SourceOptions->ItemName));
  }
}

bool TSaveExcelDlg::ValidateFormat() {
  const std::string fileName = edtDataFile->FileName();
  if (!IsTargetWritable(fileName)) {
    UIServices().ShowMessage("Cannot write \"" + fileName + "\" now, it maybe opened in other programs.");
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  const std::string sheet = cbbSheetName->currentText().toStdString();
  if (sheet.empty()) {
    UIServices().ShowMessage("Choice or input sheet name");
    SetFocusIfPossible(cbbSheetName);
    return false;
  }
  if (Utf8Length(sheet) > ExcelSheetNameMax) {
    UIServices().ShowMessage("Sheet name max length is " + std::to_string(ExcelSheetNameMax));
    SetFocusIfPossible(cbbSheetName);
    return false;
  }
  // 255 is the xls column limit named in the message; xlsx targets skip this check.
  if (IsXlsFile(fileName) && CountIncludedRows() > 255) {
    UIServices().ShowMessage(
        "Field count is more then XLS file max column count 255, please try XLSX (Excel 2007) format.");
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  return true;
}

void TSaveExcelDlg::SaveFormat() {
  auto& options = OptionsAs<TExcelExportOptions>(ExportOptions);
  options.ReplaceExistFile = chkNewFile->isChecked();
  options.SheetName = cbbSheetName->currentText().toStdString();
  options.RecordLimit = edtRecordsPerSheet->value();
}

}  // namespace quarlen
