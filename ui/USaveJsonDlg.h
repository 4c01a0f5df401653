// The "Set Target" page of a JSON file: the layout of the records and, for an array with a
// name, that name.
#pragma once

#include <QStringList>

#include "USaveTargetDlg.h"

class QComboBox;
class QLineEdit;

namespace quarlen {

// The five layouts both JSON pages offer, the first selected.
QComboBox* NewJsonFormatCombo(QWidget* parent);

class TSaveJsonDlg : public TSaveTargetDlg {
 public:
  TSaveJsonDlg();

  QComboBox* cbbJsonFormat;
  QLineEdit* edtArrayName;

  // The array name is shown only for "Array With Name".
  void cbbJsonFormatChange();

 protected:
  void PrepareFormat() override;
  bool ValidateFormat() override;
  void SaveFormat() override;
};

}  // namespace quarlen
