// The "Set Target" page of an Excel workbook: whether an existing file is replaced, the sheet
// name (the sheets of an existing target are offered) and how many records go into one
// sheet, beside the target file and the field grid. Workbooks take no encoding.
#pragma once

#include <string>

#include "USaveTargetDlg.h"

class QCheckBox;
class QSpinBox;

namespace quarlen {

class TSaveExcelDlg : public TSaveTargetDlg {
 public:
  TSaveExcelDlg();

  QCheckBox* chkNewFile;
  QLabel* lblSheetName;
  QComboBox* cbbSheetName;
  QLabel* lblRecordsPerSheet;
  QSpinBox* edtRecordsPerSheet;

  // A new file name: the records-per-sheet limit of its workbook kind (set to the maximum)
  // and, for an existing file, its sheet names in the combo with the typed name kept.
  // Raises the reader's error for an existing file that is no workbook (the typed sheet name
  // is kept also then).
  void edtDataFileChange();
  // The field-grid rows whose Include cell is "1".
  int CountIncludedRows() const;

 protected:
  void PrepareFormat() override;
  bool ValidateFormat() override;
  void SaveFormat() override;
};

// Excel's limit for a sheet name, in characters.
constexpr int ExcelSheetNameMax = 31;
// The number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& text);
// False when the file exists and cannot be opened for reading and writing, or an office
// program's lock file (".~lock.<name>#") lies beside it: the file is open elsewhere.
bool IsTargetWritable(const std::string& fileName);

}  // namespace quarlen
