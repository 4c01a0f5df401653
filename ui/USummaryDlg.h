// The "Summary" step: what the session converts, and the settings that hold for the whole
// run (which rows, rows to skip, bad records to tolerate, the run log).
#pragma once

#include "UWizardDlg.h"

class QComboBox;
class QPlainTextEdit;
class QSpinBox;

namespace quarlen {

class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TDestOptions;
class TFileNameEdit;
class TSourceOptions;
class TStringGrid;

class TSimpleSummaryDlg : public TWizardDlg {
 public:
  TSimpleSummaryDlg();
  void PreparePage() override;
  void SavePage() override;

  QPlainTextEdit* memSummary;
  QComboBox* cbbConvertRows;
  QSpinBox* edtConvertRows;
  QSpinBox* edtSkipRows;
  QSpinBox* edtErrorsToAllow;
  TFileNameEdit* edtLogFile;

 protected:
  // Refuses a log file that is the source or the target file: the run appends to its log.
  void btnNextClick() override;
  void cbbConvertRowsChange();
  // Refuses (with the reason) a log file that the run could not write; false then.
  bool CheckLogFileWritable();

  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;
};

// The summary with a preview of the sample rows under their target names, for targets that
// are tables of a database.
class TPreviewSummaryDlg : public TSimpleSummaryDlg {
 public:
  TPreviewSummaryDlg();
  void PreparePage() override;

  TStringGrid* grdPreview;

 protected:
  void btnNextClick() override;
  void FillPreview();

  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
};

}  // namespace quarlen
