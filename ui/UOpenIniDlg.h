// The open page of INI files: the file, the section to read (its keys become the columns),
// the file's preview text and a preview of the section's row.
#pragma once

#include "UOpenSourceDlg.h"

class QComboBox;
class QPlainTextEdit;

namespace quarlen {

class TIniReader;
class TIniSourceOptions;
class TStringGrid;

// The preview text of a file (in its detected encoding) into a memo; shared by the pages of
// structured files.
void LoadFileContent(QPlainTextEdit* memo, const std::string& fileName);

class TOpenIniDlg : public TOpenSourceDlg {
 public:
  static constexpr int PreviewRowCount = 10;

  TOpenIniDlg();

  void LoadSection();
  void PreviewSection();
  // Selects the named section, else the same name with a trailing "$" added or its "$"
  // removed; none of them: a message, and the focus on the list.
  void SelectSection(const std::string& name);

  QComboBox* cbbSection;
  QPlainTextEdit* memFileContent;
  TStringGrid* grdData;

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "INI File: "; }

 private:
  TIniSourceOptions* IniOptions = nullptr;
  TIniReader* Reader = nullptr;
};

}  // namespace quarlen
