#include "USaveSqlSetDlg.h"

#include <QComboBox>
#include <QFormLayout>

#include "USaveSqlDlg.h"
#include "model/USqlExportOptions.h"

namespace quarlen {

TSaveSqlSetDlg::TSaveSqlSetDlg() : TSaveFileSetDlg("TSaveSqlSetDlg") {
  cbbDBType = NewDBTypeCombo(pnlWork);
  FormatLayout->addRow("DB Type:", cbbDBType);
}

void TSaveSqlSetDlg::LoadFormat() {
  ShowComboText(cbbDBType, OptionsAs<TSqlExportOptions>(ExportOptions).DestDBType);
}

void TSaveSqlSetDlg::SaveFormat() {
  TSqlExportOptions& sql = OptionsAs<TSqlExportOptions>(ExportOptions);
  sql.SetDestDBType(cbbDBType->currentText().toStdString());
  // The page offers no mode. An empty mode means a script that first deletes every row of
  // the table, which nobody chose here: the scripts insert, as the single-file page does by
  // default. A mode the session already holds is kept.
  if (sql.DestMode.empty()) sql.DestMode = "Insert";
}

}  // namespace quarlen
