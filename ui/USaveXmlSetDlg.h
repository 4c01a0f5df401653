// The "Set Target Set" page of a folder of XML files: whether fields become child elements
// or attributes.
#pragma once

#include "USaveFileSetDlg.h"

namespace quarlen {

class TSaveXmlSetDlg : public TSaveFileSetDlg {
 public:
  TSaveXmlSetDlg();
  QComboBox* cbbFieldNodeType;

 protected:
  void LoadFormat() override;
  void SaveFormat() override;
};

}  // namespace quarlen
