// The "Set Target Set" page of a folder of JSON files: the layout of the records.
#pragma once

#include "USaveFileSetDlg.h"

namespace quarlen {

class TSaveJsonSetDlg : public TSaveFileSetDlg {
 public:
  TSaveJsonSetDlg();
  QComboBox* cbbJsonFormat;

 protected:
  void LoadFormat() override;
  void SaveFormat() override;
};

}  // namespace quarlen
