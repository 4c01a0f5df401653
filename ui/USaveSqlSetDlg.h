// The "Set Target Set" page of a folder of SQL scripts: the database dialect of every script.
#pragma once

#include "USaveFileSetDlg.h"

namespace quarlen {

class TSaveSqlSetDlg : public TSaveFileSetDlg {
 public:
  TSaveSqlSetDlg();
  QComboBox* cbbDBType;

 protected:
  void LoadFormat() override;
  void SaveFormat() override;
};

}  // namespace quarlen
