// The "Set Target Set" page of a folder of workbooks: the workbook kind (.xls or .xlsx) and
// how many records go into one sheet. The files take no encoding.
#pragma once

#include "USaveFileSetDlg.h"

class QSpinBox;

namespace quarlen {

class TExcelDestSetContainOptions;
class TRadioGroup;

class TSaveExcelSetDlg : public TSaveFileSetDlg {
 public:
  TSaveExcelSetDlg();

  TRadioGroup* rgFileType;
  QSpinBox* edtRecordsPerSheet;

  // "Xlsx (Excel 2007)" allows and proposes 1048576 records per sheet, "Xls (Excel)" 65536.
  void rgFileTypeClick();

 protected:
  void TakeContainer() override;
  std::string ContainerFolder() const override;
  void SetContainerFolder(const std::string& folder) override;
  void LoadFormat() override;
  void SaveFormat() override;

 private:
  TExcelDestSetContainOptions* ExcelContainer = nullptr;
};

}  // namespace quarlen
