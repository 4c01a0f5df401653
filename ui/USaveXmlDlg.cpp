/*
 * Set Target page of an XML file: root and record element names in line edits and a fixed-choice
 * node-type combo. On a new session the table name is taken from the source item; a loaded
 * session's stored node type is restored. Both names must be filled before the page passes
 * validation.
 */
#include "USaveXmlDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "UFormHelpers.h"
#include "UUIServices.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceOptions.h"
#include "model/UXmlExportOptions.h"

namespace quarlen {

QStringList XmlFieldNodeTypes() { return {"Child Element", "Attribute"}; }

// Not editable, so currentText is always one of the list's items or a text ShowComboText added.
QComboBox* NewFieldNodeTypeCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("cbbFieldNodeType");
  combo->addItems(XmlFieldNodeTypes());
  combo->setCurrentIndex(0);
  return combo;
}

TSaveXmlDlg::TSaveXmlDlg() : TSaveTargetDlg("TSaveXmlDlg", TFormatTable::Get("Xml")) {
  edtRootName = new QLineEdit(pnlWork);
  edtRootName->setObjectName("edtRootName");
  edtRecordName = new QLineEdit(pnlWork);
  edtRecordName->setObjectName("edtRecordName");
  cbbFieldNodeType = NewFieldNodeTypeCombo(pnlWork);
  FormatLayout->addRow("Root Name:", edtRootName);
  FormatLayout->addRow("Record Name:", edtRecordName);
  FormatLayout->addRow("Node Type:", cbbFieldNodeType);
}

void TSaveXmlDlg::PrepareFormat() {
  auto& xml = OptionsAs<TXmlExportOptions>(ExportOptions);
  // On a new session the combo keeps index 0, "Child Element", and SetTableName runs before the
  // edits are filled, so they show RootName and RecordName as they stand after it.
  if (Loaded)
    ShowComboText(cbbFieldNodeType, xml.FieldNodeType);
  else
    xml.SetTableName(SourceOptions->ItemName);
  edtRootName->setText(QString::fromStdString(xml.RootName));
  edtRecordName->setText(QString::fromStdString(xml.RecordName));
}

bool TSaveXmlDlg::ValidateFormat() {
  // The root name is checked first: the first empty edit gets the message and the focus, and the
  // page fails. Only an empty text fails, so a name of spaces passes.
  for (auto [edit, message] : {std::pair{edtRootName, "Please input root node name."},
                               std::pair{edtRecordName, "Please input record node name."}}) {
    if (!edit->text().isEmpty()) continue;
    UIServices().ShowMessage(message);
    SetFocusIfPossible(edit);
    return false;
  }
  return true;
}

void TSaveXmlDlg::SaveFormat() {
  auto& xml = OptionsAs<TXmlExportOptions>(ExportOptions);
  // A stored node type that ShowComboText added to the list is saved back unchanged.
  xml.FieldNodeType = cbbFieldNodeType->currentText().toStdString();
  xml.RootName = edtRootName->text().toStdString();
  xml.RecordName = edtRecordName->text().toStdString();
}

}  // namespace quarlen
