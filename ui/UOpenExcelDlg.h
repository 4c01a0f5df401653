// The open page of Excel workbooks (.xls, .xlsx, .xlsb, .xlsm): the workbook file, one sheet
// of it or "All" sheets, whether the first row names the fields, and a preview of ten
// records with the sheet's record count. Choosing a sheet guesses its header row.
#pragma once

#include <string>

#include "UOpenSourceDlg.h"

class QCheckBox;
class QComboBox;

namespace quarlen {

class TExcelReader;
class TExcelSourceOptions;
class TStringGrid;

class TOpenExcelDlg : public TOpenSourceDlg {
 public:
  static constexpr int PreviewRowCount = 10;

  TOpenExcelDlg();

  // Selects the sheet named by the sheet box, guesses its header and previews it once.
  void ApplySheet();
  // Reads at most ten records of the chosen sheet into the grid, with the record count.
  void PreviewSheet();

  QComboBox* cbbSheet;
  QCheckBox* chkHeader;
  QLabel* lblRows;
  TStringGrid* grdSheet;
  int PreviewCount = 0;  // previews shown so far

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "Excel File: "; }
  std::string ValidatePrefix() const override { return "Excel File: "; }
  bool FileLoadPending() const override { return LoadedFileDiffers(); }

 private:
  // A sheet picked from the list or typed and confirmed; the same text again does nothing.
  void SheetChosen();
  void ClearPreview();
  // A loaded session's sheet and header flag into the controls, without guessing.
  void ShowStoredSettings();

  TExcelSourceOptions* ExcelOptions = nullptr;
  TExcelReader* Reader = nullptr;
  bool FStoredPending = false;  // a loaded session's settings not applied to its file yet
  std::string FAppliedSheet;    // the sheet box's text when a sheet was last applied
};

}  // namespace quarlen
