// The "Set Target Set" page of a folder of delimited-text files: the settings of
// TSaveTxtDlg for every file, and the file type ("txt", "csv", "tsv") of the files written.
#pragma once

#include "USaveFileSetDlg.h"
#include "USaveTxtDlg.h"

namespace quarlen {

class TSaveTxtSetDlg : public TSaveFileSetDlg {
 public:
  TSaveTxtSetDlg();
  void SetFileType(const std::string& fileType) override;

  QComboBox* cbbDelimiter;
  QComboBox* cbbQuote;
  QCheckBox* chkHeader;
  QCheckBox* chkReplaceCRLF;
  std::string FileType = "txt";

 protected:
  void LoadFormat() override;
  void SaveFormat() override;

 private:
  TTxtFormatControls FFormat;
};

}  // namespace quarlen
