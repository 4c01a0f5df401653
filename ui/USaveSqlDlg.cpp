/*
 * Builds the SQL single-file page: the dialect, the table, the statement mode and an update-key
 * combo that is shown only for update and upsert. The dialect decides whether "Upsert" is offered;
 * UpdateModeList adjusts the list inside an Updating guard, and cbbModeChange then sets the key's
 * visibility. PrepareFormat loads stored values or proposes the item name as the table, then lists
 * the source's column names as keys. SaveFormat stores everything, writing an empty mode as
 * "Insert".
 */
#include "USaveSqlDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UUIServices.h"
#include "app/URtl.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceOptions.h"
#include "model/USqlExportOptions.h"

namespace quarlen {

namespace {

const char* const InsertMode = "Insert";
const char* const UpsertMode = "Upsert";

}  // namespace

QComboBox* NewDBTypeCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("cbbDBType");
  combo->addItems({"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server", "SQLite"});
  // A new session proposes MySQL.
  combo->setCurrentText("MySQL");
  return combo;
}

TSaveSqlDlg::TSaveSqlDlg() : TSaveTargetDlg("TSaveSqlDlg", TFormatTable::Get("Sql")) {
  // The 200 width is set both for PreparePage's later resizing and for the grid as it stands now.
  SetDateColumnWidth(200);
  grdFieldMap->SetColWidth(colDateFormat + 1, 200);
  cbbDBType = NewDBTypeCombo(pnlWork);
  edtTable = new QLineEdit(pnlWork);
  edtTable->setObjectName("edtTable");
  cbbMode = new QComboBox(pnlWork);
  cbbMode->setObjectName("cbbMode");
  cbbMode->addItems({InsertMode, "Update", UpsertMode});
  cbbMode->setCurrentIndex(0);
  lblUpdateKey = new QLabel("Update Key:", pnlWork);
  cbbUpdateKey = new QComboBox(pnlWork);
  cbbUpdateKey->setObjectName("cbbUpdateKey");
  cbbUpdateKey->setEditable(true);
  // A typed key stays as the current text without being added to the list.
  cbbUpdateKey->setInsertPolicy(QComboBox::NoInsert);
  lblUpdateKey->setBuddy(cbbUpdateKey);
  FormatLayout->addRow("DB Type:", cbbDBType);
  FormatLayout->addRow("Table Name:", edtTable);
  FormatLayout->addRow("Convert Mode:", cbbMode);
  FormatLayout->addRow(lblUpdateKey, cbbUpdateKey);
  // The key starts hidden because the first mode, Insert, needs no key.
  lblUpdateKey->setVisible(false);
  cbbUpdateKey->setVisible(false);
  connect(cbbDBType, &QComboBox::currentIndexChanged, this, [this] {
    if (!Updating) cbbDBTypeChange();
  });
  connect(cbbMode, &QComboBox::currentIndexChanged, this, [this] {
    if (!Updating) cbbModeChange();
  });
}

void TSaveSqlDlg::UpdateModeList() {
  const QString type = cbbDBType->currentText();
  // This is an exact text comparison. A stored type appended by ShowComboText that differs from
  // these names keeps "Upsert".
  const bool noUpsert = type == "Access" || type == "DBF";
  const int at = cbbMode->findText(UpsertMode);
  // The guard stops removeItem and setCurrentIndex from firing cbbModeChange midway; callers run
  // it afterwards.
  TUpdatingGuard guard(Updating);
  if (noUpsert && at >= 0) {
    const bool wasSelected = cbbMode->currentIndex() == at;
    cbbMode->removeItem(at);
    // The page never leaves the mode empty: an empty mode would write a replace script.
    if (wasSelected) cbbMode->setCurrentIndex(cbbMode->findText(InsertMode));
  } else if (!noUpsert && at < 0) {
    cbbMode->addItem(UpsertMode);
  }
}

void TSaveSqlDlg::cbbDBTypeChange() {
  UpdateModeList();
  cbbModeChange();
}

void TSaveSqlDlg::cbbModeChange() {
  // The text is lowercased, so letter case does not affect whether the key is shown.
  const std::string mode = LowerCase(cbbMode->currentText().toStdString());
  const bool keyed = mode == "update" || mode == "upsert";
  lblUpdateKey->setVisible(keyed);
  cbbUpdateKey->setVisible(keyed);
}

void TSaveSqlDlg::FillUpdateKeyItems() {
  // The items change, the key typed or stored stays.
  const QString key = cbbUpdateKey->currentText();
  cbbUpdateKey->clear();
  for (const std::string& name : SourceOptions->OriginNames) cbbUpdateKey->addItem(QString::fromStdString(name));
  cbbUpdateKey->setCurrentText(key);
}

void TSaveSqlDlg::PrepareFormat() {
  auto& sql = OptionsAs<TSqlExportOptions>(ExportOptions);
  {
    TUpdatingGuard guard(Updating);
    if (Loaded) {
      // Stored names are matched without letter case; a value the lists lack is kept as
      // stored (the run refuses what it cannot write).
      ShowComboText(cbbDBType, sql.DestDBType);
      // The list is fitted to the stored type before the mode is shown. A stored "Upsert" under
      // Access or DBF is then appended again by ShowComboText, as stored.
      UpdateModeList();
      // An empty stored mode is shown as Insert, matching what SaveFormat writes.
      ShowComboText(cbbMode, sql.DestMode.empty() ? std::string(InsertMode) : sql.DestMode);
      edtTable->setText(QString::fromStdString(sql.DestTable));
      // The stored key is set before FillUpdateKeyItems, which keeps the current text across the
      // refill.
      cbbUpdateKey->setCurrentText(QString::fromStdString(sql.DestUpdateKey));
    } else {
      edtTable->setText(QString::fromStdString(SourceOptions->ItemName));
    }
    FillUpdateKeyItems();
  }
  // Run outside the guard by hand, since the handler was suppressed while the mode was set.
  cbbModeChange();
}

void TSaveSqlDlg::AfterFillGrid() {
  // Only new sessions get the replacement; loaded names stay as stored.
  if (!Loaded) ReplaceSlashInNames();
}

void TSaveSqlDlg::ReplaceSlashInNames() {
  // Row 0 is the header. Grid columns are the data columns shifted by one.
  for (int row = 1; row < grdFieldMap->RowCount(); ++row) {
    std::string name = grdFieldMap->Cell(colDest + 1, row);
    if (name.find('/') == std::string::npos) continue;
    for (char& c : name)
      if (c == '/') c = '_';
    grdFieldMap->SetCell(colDest + 1, row, name);
  }
}

bool TSaveSqlDlg::ValidateFormat() {
  if (!edtTable->text().isEmpty()) return true;
  UIServices().ShowMessage("Please input table name.");
  SetFocusIfPossible(edtTable);
  return false;
}

void TSaveSqlDlg::SaveFormat() {
  auto& sql = OptionsAs<TSqlExportOptions>(ExportOptions);
  sql.SetDestDBType(cbbDBType->currentText().toStdString());
  sql.DestTable = edtTable->text().toStdString();
  const std::string mode = cbbMode->currentText().toStdString();
  // An empty mode is saved as Insert, so the page never stores an empty mode.
  sql.DestMode = mode.empty() ? InsertMode : mode;
  sql.DestUpdateKey = cbbUpdateKey->currentText().toStdString();
}

}  // namespace quarlen
