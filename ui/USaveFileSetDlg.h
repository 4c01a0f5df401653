// The "Set Target Set" step of the N-to-N wizard: a target folder that receives one file per
// source item, the format's settings for every file, and optionally one column map for all
// items ("Map Columns For Similar Files"). TSaveFileSetDlg is the page of HTML folders and
// the base of the other formats' pages, which add their controls to FormatLayout.
#pragma once

#include <QWidget>

#include <string>

#include "UOpenFolderDlg.h"
#include "USaveTargetDlg.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarlen {

class TFieldGrid;
class TFileDestOptions;
class TFileExportOptions;
class TFolderContainOptions;
class TNItemDestSetOptions;
class TSourceOptions;

class TSaveFileSetDlg : public TWizardDlg {
 public:
  // Data columns of grdFields.
  enum { colInclude, colSource, colDest, colDateFormat, colNumeric, colNullIf };

  explicit TSaveFileSetDlg(const char* className = "TSaveFileSetDlg", bool hasEncoding = true);

  void PreparePage() override;
  void SavePage() override;
  // The folder (set, existing), then the field grid when the map is on.
  virtual bool ValidatePage();
  // The grid and its buttons are shown exactly while the map is on.
  void cbMapColumnsClick();

  QLabel* lblDataFolder;
  TFolderEdit* edtDataFolder;
  QLabel* lblEncoding = nullptr;
  QComboBox* cbbEncoding = nullptr;  // none on the Excel page
  QCheckBox* cbMapColumns;
  TFieldGrid* grdFields;
  QPushButton* btnSelectAll;
  QPushButton* btnSelectNone;

 protected:
  void btnNextClick() override;
  // Takes the container of the session's target set; the Excel page takes its own kind.
  virtual void TakeContainer();
  virtual std::string ContainerFolder() const;
  virtual void SetContainerFolder(const std::string& folder);
  // The format's part of PreparePage for a loaded session, and of SavePage.
  virtual void LoadFormat() {}
  virtual void SaveFormat() {}

  QFormLayout* FormatLayout;  // Data Folder, Encoding, then the format's rows
  TSourceOptions* SourceOptions = nullptr;
  TNItemDestSetOptions* SetOptions = nullptr;
  TFolderContainOptions* Container = nullptr;  // null on the Excel page
  TFileDestOptions* DestOptions = nullptr;
  TFileExportOptions* ExportOptions = nullptr;  // the container's
  bool Updating = false;
};

}  // namespace quarlen
