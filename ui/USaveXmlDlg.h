// The "Set Target" page of an XML file: root and record element names and whether the
// fields become child elements or attributes.
#pragma once

#include <QStringList>

#include "USaveTargetDlg.h"

class QComboBox;
class QLineEdit;

namespace quarlen {

// The node types both XML pages offer, the first selected.
QStringList XmlFieldNodeTypes();
QComboBox* NewFieldNodeTypeCombo(QWidget* parent);

class TSaveXmlDlg : public TSaveTargetDlg {
 public:
  TSaveXmlDlg();

  QLineEdit* edtRootName;
  QLineEdit* edtRecordName;
  QComboBox* cbbFieldNodeType;

 protected:
  void PrepareFormat() override;
  bool ValidateFormat() override;
  void SaveFormat() override;
};

}  // namespace quarlen
