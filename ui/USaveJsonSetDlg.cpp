/*
 * Adds the JSON layout combo to the folder page. LoadFormat and SaveFormat read and write only the
 * layout of the container's JSON export options; there is no array name here.
 */
#include "USaveJsonSetDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "USaveJsonDlg.h"
#include "model/UJsonExportOptions.h"

namespace quarlen {

TSaveJsonSetDlg::TSaveJsonSetDlg() : TSaveFileSetDlg("TSaveJsonSetDlg") {
  lblDataFolder->setText("Data Folder");
  lblEncoding->setText("Encoding");
  cbbJsonFormat = NewJsonFormatCombo(pnlWork);
  FormatLayout->addRow("JSON Format", cbbJsonFormat);
}

// A stored layout missing from the list is appended by ShowComboText rather than lost.
void TSaveJsonSetDlg::LoadFormat() {
  ShowComboText(cbbJsonFormat, OptionsAs<TJsonExportOptions>(ExportOptions).JsonFormat);
}

void TSaveJsonSetDlg::SaveFormat() {
  OptionsAs<TJsonExportOptions>(ExportOptions).JsonFormat = cbbJsonFormat->currentText().toStdString();
}

}  // namespace quarlen
