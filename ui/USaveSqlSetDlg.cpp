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
  OptionsAs<TSqlExportOptions>(ExportOptions).SetDestDBType(cbbDBType->currentText().toStdString());
}

}  // namespace quarlen
