/*
 * Folder page of XML files: only the node-type combo, restored from and saved to
 * TXmlExportOptions.
 */
#include "USaveXmlSetDlg.h"

#include <QComboBox>
#include <QFormLayout>

#include "USaveXmlDlg.h"
#include "model/UXmlExportOptions.h"

namespace quarlen {

TSaveXmlSetDlg::TSaveXmlSetDlg() : TSaveFileSetDlg("TSaveXmlSetDlg") {
  cbbFieldNodeType = NewFieldNodeTypeCombo(pnlWork);
  FormatLayout->addRow("Node Type:", cbbFieldNodeType);
}

void TSaveXmlSetDlg::LoadFormat() {
  // There is no Loaded check here, so the combo always shows the options' stored FieldNodeType.
  ShowComboText(cbbFieldNodeType, OptionsAs<TXmlExportOptions>(ExportOptions).FieldNodeType);
}

void TSaveXmlSetDlg::SaveFormat() {
  OptionsAs<TXmlExportOptions>(ExportOptions).FieldNodeType = cbbFieldNodeType->currentText().toStdString();
}

}  // namespace quarlen
