// The "Open Source Set" step of the folder wizards: the folder and file mask whose files
// are converted (optionally with every sub folder), a preview of what the mask finds, the
// file-name column, and where successful files are moved after a run.
#pragma once

#include <string>

#include "UWizardDlg.h"
#include "text/UFolderScanner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quarlen {

class TFileSourceOptions;
class TFolderChoiceOptions;

// A folder field: an edit and a "..." button that opens the folder dialog.
class TFolderEdit : public QWidget {
 public:
  explicit TFolderEdit(QWidget* parent = nullptr);
  // Without the blanks around it, as the session loader reads it (TFileNameEdit::FileName).
  std::string Folder() const;
  void SetFolder(const std::string& folder);
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }
  std::string DialogTitle;
  void Browse();

 private:
  QLineEdit* FEdit;
  QToolButton* FButton;
};

class TOpenFolderDlg : public TWizardDlg {
 public:
  TOpenFolderDlg();
  // The masks of the source type, separated by ";"; the first is shown.
  void SetFileFilters(const std::string& maskList) override;
  void PreparePage() override;
  void SavePage() override;

  void PreviewFolder();
  void ScanFolder();
  bool CheckFolderInputs();

  TFolderEdit* edtDataFolder;
  QComboBox* cbbFilter;
  QCheckBox* chkRecursive;
  QPushButton* btnPreview;
  QLabel* lblFileCount;
  QLabel* lblFirstFile;
  QCheckBox* chkFileNameAsColumn;
  QCheckBox* chkWithoutExt;
  QCheckBox* chkMoveFiles;
  QLabel* lblMoveToFolder;
  TFolderEdit* edtMoveToFolder;
  TFolderScanner Scanner;

 protected:
  void btnNextClick() override;

 private:
  std::string FilterText() const;
  // The folder, mask and recursion the scanner's result belongs to; a scan of other
  // inputs is stale.
  bool ScanIsCurrent() const;
  std::string FScannedFolder, FScannedMask;
  bool FScannedRecursive = false;
  bool FScanned = false;
  TFolderChoiceOptions* FolderOptions = nullptr;
  TFileSourceOptions* SourceOptions = nullptr;
};

// True when both name the same folder once links, "." and ".." and a trailing "/" are
// resolved (a folder that does not exist is compared by its absolute form).
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace quarlen
