/*
 * Builds the JSON single-file page: a layout combo, with an array-name edit beside it that is
 * visible only for the first layout. PrepareFormat fills both from the stored JSON export options,
 * or proposes the source item's name. ValidateFormat requires a name only for that first layout.
 * SaveFormat stores the combo text and the name.
 */
#include "USaveJsonDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "UFormHelpers.h"
#include "UUIServices.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/UJsonExportOptions.h"
#include "model/USourceOptions.h"

namespace quarlen {

QComboBox* NewJsonFormatCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("cbbJsonFormat");
  // cbbJsonFormatChange and ValidateFormat both test index 0, so "Array With Name" must stay
  // first.
  combo->addItems({"Array With Name", "Array Without Name", "MongoDB Export Format", "JSON Lines", "One By One"});
  combo->setCurrentIndex(0);
  return combo;
}

TSaveJsonDlg::TSaveJsonDlg() : TSaveTargetDlg("TSaveJsonDlg", TFormatTable::Get("Json")) {
  lblDataFile->setText("Filename");
  lblEncoding->setText("Encoding");
  cbbJsonFormat = NewJsonFormatCombo(pnlWork);
  edtArrayName = new QLineEdit(pnlWork);
  edtArrayName->setObjectName("edtArrayName");
  auto* row = new QHBoxLayout();
  row->addWidget(cbbJsonFormat);
  // A stretch of 1 gives the name edit the width the combo leaves over.
  row->addWidget(edtArrayName, 1);
  auto* label = new QLabel("JSON Format", pnlWork);
  label->setBuddy(cbbJsonFormat);
  FormatLayout->addRow(label, row);
  connect(cbbJsonFormat, &QComboBox::currentIndexChanged, this, [this] {
    if (!Updating) cbbJsonFormatChange();
  });
}

void TSaveJsonDlg::cbbJsonFormatChange() { edtArrayName->setVisible(cbbJsonFormat->currentIndex() == 0); }

void TSaveJsonDlg::PrepareFormat() {
  auto& json = OptionsAs<TJsonExportOptions>(ExportOptions);
  TUpdatingGuard guard(Updating);
  if (Loaded) {
    // A stored layout missing from the list is appended and selected by ShowComboText, so it is
    // kept.
    ShowComboText(cbbJsonFormat, json.JsonFormat);
    edtArrayName->setText(QString::fromStdString(json.ArrayName));
  } else {
    edtArrayName->setText(QString::fromStdString(SourceOptions->ItemName));
  }
  // Run by hand because the guard suppresses the change handler while the combo is set.
  cbbJsonFormatChange();
}

bool TSaveJsonDlg::ValidateFormat() {
  // Any layout but the first passes, as does any non-empty name, including one made only of
  // spaces.
  if (cbbJsonFormat->currentIndex() != 0 || !edtArrayName->text().isEmpty()) return true;
  UIServices().ShowMessage("Please input array name.");
  SetFocusIfPossible(edtArrayName);
  return false;
}

void TSaveJsonDlg::SaveFormat() {
  auto& json = OptionsAs<TJsonExportOptions>(ExportOptions);
  json.JsonFormat = cbbJsonFormat->currentText().toStdString();
  json.ArrayName = edtArrayName->text().toStdString();
}

}  // namespace quarlen
