// The open page of delimited text (TXT, CSV, TSV): the data file, how it is parsed
// (encoding, first row, delimiter, quote, multi-line records, column count, header), its
// first ten lines, and a preview of ten records. Every change asks the sniffer to guess
// again what depends on it, and shows the guesses.
#pragma once

#include "UOpenSourceDlg.h"
#include "text/UTxtReadParser.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QSpinBox;

namespace quarlen {

class TStringGrid;
class TTxtReader;
class TTxtSourceOptions;

class TOpenTxtDlg : public TOpenSourceDlg {
 public:
  static constexpr int HeadLineCount = 10;
  static constexpr int PreviewRowCount = 10;

  TOpenTxtDlg();
  // "Txt", "Csv" or "Tsv": default delimiter, extension and filter of the file dialog.
  void SetFileType(const std::string& fileType) override;

  void ResetParseControls();
  void LoadFileHead();
  void SniffFile();
  void PreviewFile();

  QComboBox* cbbEncoding;
  QLabel* lblFileSize;
  QSpinBox* edtStartRow;
  QPlainTextEdit* memFileData;
  QComboBox* cbbDelimiter;
  QComboBox* cbbQuote;
  QCheckBox* chkMultiLine;
  QSpinBox* edtFieldCount;
  QCheckBox* chkHeader;
  TStringGrid* grdSheet;

  std::string DefaultDelimiter = ",";
  TTxtReadParser Sniffer;

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string&) override {}
  void ApplyStoredSettings() override;
  void AfterPrepare() override;
  void SaveSourceKeys() override;
  void DataFileChanged(bool typed) override;

 private:
  // The settings as the controls show them.
  TTxtParseParams ControlParams() const;
  // Empties what shows the file: memo, preview and size.
  void ClearFileViews();
  // Empties the preview of records, where the file can not be read with the settings shown.
  void ClearPreview();
  // Counts the file's lines (for the readers' estimates) with the busy bar when it takes
  // long; false when Stop ended it.
  bool CountLines(const std::string& fileName);
  void ParseSettingChanged();
  void EncodingChanged();

  TTxtSourceOptions* TxtOptions = nullptr;
  TTxtReader* Reader = nullptr;
  int FStoredStartRow = 0;  // a loaded session's start row, kept selectable
};

}  // namespace quarlen
