// Saving a session from the run page: the "Save Session" dialog with its name rules, the
// "Create Batch File" dialog that writes a shell script running the saved session, and the
// objects that connect them to the application's session manager.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "model/UBatchOptions.h"
#include "model/USessionManager.h"
#include "model/USessionSaver.h"

class QLabel;
class QPushButton;

namespace quarlen {

class TFileNameEdit;

class TSessionSaveDlg : public QDialog {
 public:
  explicit TSessionSaveDlg(QWidget* parent = nullptr);
  // Presets the fields from the saver's data.
  void SetData(const TSessionSaveDialogData& data);
  // Checks and completes the name in the field; shows the problem and fails otherwise.
  bool CheckSessionFile();

  QLabel* LblSessionDesc;
  QLabel* lblSessionFile;
  TFileNameEdit* edtSessionFile;
  QPushButton* BtnSave;
  QPushButton* BtnBatch;
  QPushButton* BtnCancel;
  bool OK = false;
  bool MakeBatch = false;
};

// The session saver's dialogs on this desktop.
class TQtSessionDialogs : public TSessionDialogs {
 public:
  bool AskYesNo(const std::string& message) override;
  void ShowSessionSaveDialog(TSessionSaveDialogData& data) override;
};

class TSimpleBatchFileCreateDlg : public QDialog {
 public:
  explicit TSimpleBatchFileCreateDlg(QWidget* parent = nullptr);
  void SetBatchOptions(std::unique_ptr<TBatchOptions> options) { BatchOptions = std::move(options); }
  void SetParamName(const std::string& name);
  void SetSessionFile(const std::string& fileName);
  void UpdateFileNames();
  void UpdateFilters();
  bool ExecuteDialog();
  // The three names into the options, checked, and the script written; false (with the
  // problem shown) otherwise.
  bool ApplyAndSave();

  QLabel* lblSessionFile;
  TFileNameEdit* edtSessionFile;
  QLabel* lblLogFile;
  TFileNameEdit* edtLogFile;
  QLabel* LblBatchFile;
  TFileNameEdit* edtBatchFile;
  QPushButton* BtnOK;
  QPushButton* BtnScheduleTask;
  QPushButton* BtnCancel;
  std::unique_ptr<TBatchOptions> BatchOptions;
  bool Result = false;

 private:
  void BtnOKClick();
  void BtnScheduleTaskClick();
  bool FUpdating = false;
};

// Makes the batch-file dialog for the session manager.
class TLogonBatchFileCreator : public TBatchFileCreator {
 public:
  std::unique_ptr<TBatchFileDialog> NewBatchFileDialog() override;
  std::string ParamName;  // empty in this product: the scripts use "session="
};

// Gives the manager this desktop's dialogs and batch-file creator and makes it the run
// pages' manager; nullptr disconnects.
void ConnectSessionManager(TSessionManager* manager);

}  // namespace quarlen
