/*
 * Implements the "Save Session" and "Create Batch File" dialogs and the adapters that hand them to
 * the session manager. TQtSessionDialogs copies the saver's data into a fresh TSessionSaveDlg,
 * runs it modally and copies OK, MakeBatch and the completed file name back.
 * TLogonBatchFileCreator wraps a TSimpleBatchFileCreateDlg with new TBatchOptions in a
 * TBatchFileDialog handle, which the manager fills with the session file and shows.
 * ConnectSessionManager points the manager at static instances of both.
 */
#include "USessionSaveDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "UFormHelpers.h"
#include "UOutputDlg.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/URtl.h"
#include "UTextViewerForm.h"
#include "text/UEncoding.h"

namespace quarlen {

namespace {

// Creates the file to prove it can be written and removes it again (the session save
// that follows must not keep an empty ".bak" of it); the system's reason on failure.
std::string ProbeCreateFile(const std::string& fileName) {
  // Mode "wb" truncates, so this probe is reached only for names that do not exist yet. errno is
  // read straight after the failed fopen, before another call can change it.
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  std::remove(fileName.c_str());
  return "";
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // With auto-default off, only the button given setDefault answers Enter, whichever button has
  // focus.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TSessionSaveDlg");
  setWindowTitle("Save Session");
  QPalette colours = palette();
  // Auto-fill is what makes the dialog paint the palette's Window colour as its background.
  colours.setColor(QPalette::Window, QColor(255, 251, 240));
  setPalette(colours);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  LblSessionDesc = new QLabel(this);
  LblSessionDesc->setObjectName("LblSessionDesc");
  // Plain text keeps characters such as "<" in the description from being read as rich text.
  LblSessionDesc->setTextFormat(Qt::PlainText);
  LblSessionDesc->setWordWrap(true);
  layout->addWidget(LblSessionDesc);
  lblSessionFile = new QLabel("Session File", this);
  lblSessionFile->setObjectName("lblSessionFile");
  layout->addWidget(lblSessionFile);
  edtSessionFile = new TFileNameEdit(this, TFileNameEdit::dkSave);
  edtSessionFile->setObjectName("edtSessionFile");
  // The Documents folder is the starting folder until SetData supplies one.
  edtSessionFile->InitialDir = GetDocumentsFolder();
  lblSessionFile->setBuddy(edtSessionFile);
  layout->addWidget(edtSessionFile);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnSave = Button(this, "BtnSave", "OK");
  BtnBatch = Button(this, "BtnBatch", "Save && Make Batch File");
  BtnCancel = Button(this, "BtnCancel", "Cancel");
  BtnSave->setDefault(true);
  for (QPushButton* button : {BtnSave, BtnBatch, BtnCancel}) buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(460, 180);
  connect(BtnSave, &QPushButton::clicked, this, [this] {
    // Both save buttons check the name first. A failed check keeps the dialog open with OK still
    // false.
    if (!CheckSessionFile()) return;
    OK = true;
    accept();
  });
  connect(BtnBatch, &QPushButton::clicked, this, [this] {
    if (!CheckSessionFile()) return;
    OK = true;
    // MakeBatch is set only here. It stays false otherwise because ShowSessionSaveDialog builds a
    // new dialog for each call.
    MakeBatch = true;
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    // Closing by Escape or the window frame also rejects, leaving OK false as here.
    OK = false;
    reject();
  });
}

void TSessionSaveDlg::SetData(const TSessionSaveDialogData& data) {
  edtSessionFile->SetFileName(data.FileName);
  edtSessionFile->Filter = data.FileFilter;
  edtSessionFile->DefaultExt = data.DefaultExt;
  // The folder of a preset file name wins over the saver's InitialDir. With both empty, the
  // Documents folder stays.
  if (!data.FileName.empty()) edtSessionFile->InitialDir = ExtractFilePath(data.FileName);
  else if (!data.InitialDir.empty()) edtSessionFile->InitialDir = data.InitialDir;
  LblSessionDesc->setText(QString::fromStdString(data.Description));
}

bool TSessionSaveDlg::CheckSessionFile() {
  std::string name = Trim(edtSessionFile->FileName());
  if (name.empty()) {
    UIServices().ShowMessage("Please choose/enter Sessoin file.");
    SetFocusIfPossible(edtSessionFile->Edit());
    return false;
  }
  // A bare name goes into the app-data "Quarlen" folder with spaces turned into underscores, so
  // "My Run" becomes that folder followed by "My_Run".
  if (ExtractFilePath(name).empty())
    name = GetAppDataFolder("Quarlen") + StringReplace(name, " ", "_");
  else
    name = ExpandFileName(name);  // the batch script changes folder before it runs
  // The extension is taken from the file-name part alone, so a dot in a folder name does not
  // count. "My_Run" with DefaultExt "x" becomes "My_Run.x"; a name that already has an extension
  // keeps it.
  if (ExtractFileExt(ExtractFileName(name)).empty() && !edtSessionFile->DefaultExt.empty())
    name += "." + edtSessionFile->DefaultExt;
  // Writing the completed name back into the field is how ShowSessionSaveDialog receives the final
  // name.
  edtSessionFile->SetFileName(name);
  // An existing file is not probed, since the probe's "wb" open would empty it.
  if (!FileExists(name)) {
    std::string error = ProbeCreateFile(name);
    if (!error.empty()) {
      UIServices().ShowMessage("Can not create Session file \"" + name + "\": " + error +
                               ", please select another file.");
      SetFocusIfPossible(edtSessionFile->Edit());
      return false;
    }
  }
  return true;
}

bool TQtSessionDialogs::AskYesNo(const std::string& message) { return UIServices().AskYesNo(message); }

void TQtSessionDialogs::ShowSessionSaveDialog(TSessionSaveDialogData& data) {
  // The active window is the parent, so the modal dialog sits over whatever window was in front.
  TSessionSaveDlg dialog(QApplication::activeWindow());
  dialog.SetData(data);
  ExecModal(dialog);
  // These are copied back even after Cancel. FileName is the completed name only when a save
  // button's check passed.
  data.OK = dialog.OK;
  data.MakeBatch = dialog.MakeBatch;
  data.FileName = dialog.edtSessionFile->FileName();
}

TSimpleBatchFileCreateDlg::TSimpleBatchFileCreateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TSimpleBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  layout->addLayout(grid);
  auto field = [&](int row, QLabel*& label, const char* labelName, const char* text, TFileNameEdit*& edit,
                   const char* editName) {
    label = new QLabel(text, this);
    label->setObjectName(labelName);
    edit = new TFileNameEdit(this, TFileNameEdit::dkSave);
    edit->setObjectName(editName);
    edit->SetReadOnly(true);  // chosen through the dialog
    edit->InitialDir = GetDocumentsFolder();
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
  };
  field(0, lblSessionFile, "lblSessionFile", "Session File", edtSessionFile, "edtSessionFile");
  field(1, lblLogFile, "lblLogFile", "Log File", edtLogFile, "edtLogFile");
  field(2, LblBatchFile, "LblBatchFile", "Batch File", edtBatchFile, "edtBatchFile");
  grid->setColumnStretch(1, 1);
  // The session and batch filters are set later by UpdateFilters; only the log filter is fixed
  // here.
  edtLogFile->Filter = "Log Files (*.log)|*.log";
  edtLogFile->DefaultExt = "log";
  edtBatchFile->DefaultExt = "sh";
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnOK = Button(this, "BtnOK", "OK");
  BtnScheduleTask = Button(this, "BtnScheduleTask", "Create && Schedule Task");
  BtnCancel = Button(this, "BtnCancel", "Cancel");
  BtnOK->setDefault(true);
  for (QPushButton* button : {BtnOK, BtnScheduleTask, BtnCancel}) buttons->addWidget(button);
  layout->addLayout(buttons);
  resize(520, 200);
  connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
  connect(BtnScheduleTask, &QPushButton::clicked, this, [this] { BtnScheduleTaskClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    Result = false;
    reject();
  });
  // FileNameChanged is ignored while SetSessionFile is filling the field, and also for a name
  // without an extension. Only a name with an extension rewrites the log and batch names.
  connect(edtSessionFile, &TFileNameEdit::FileNameChanged, this, [this] {
    if (FUpdating) return;
    if (!ExtractFileExt(ExtractFileName(edtSessionFile->FileName())).empty()) {
      UpdateFileNames();
      UpdateFilters();
    }
  });
}

void TSimpleBatchFileCreateDlg::SetParamName(const std::string& name) {
  // Only "task" in any letter case changes anything. BatchOptions must already be set for
  // ParamName to be recorded, which is why NewBatchFileDialog sets the options first.
  if (LowerCase(name) != "task") return;
  lblSessionFile->setText("Task File");
  if (BatchOptions) BatchOptions->ParamName = "task";
}

void TSimpleBatchFileCreateDlg::SetSessionFile(const std::string& fileName) {
  // The guard on FUpdating is what the FileNameChanged handler checks, so setting the field here
  // does not run the updates below a second time.
  TUpdatingGuard guard(FUpdating);
  edtSessionFile->SetFileName(fileName);
  UpdateFileNames();
  UpdateFilters();
}

void TSimpleBatchFileCreateDlg::UpdateFileNames() {
  const std::string session = edtSessionFile->FileName();
  // The log and batch names follow the session name: "/home/u/run.qss" gives "/home/u/run.log" and
  // "/home/u/run.sh".
  edtLogFile->SetFileName(ChangeFileExt(session, ".log"));
  edtBatchFile->SetFileName(ChangeFileExt(session, ".sh"));
}

void TSimpleBatchFileCreateDlg::UpdateFilters() {
  const std::string ext = ExtractFileExt(ExtractFileName(edtSessionFile->FileName()));
  // The session filter comes from the current extension, so ".qss" gives "Session File
  // (*.qss)|*.qss".
  edtSessionFile->Filter = "Session File (*" + ext + ")|*" + ext;
  edtBatchFile->Filter = "Batch File (*.sh)|*.sh";
  // Each field's file dialog then opens in the folder of that field's current name.
  for (TFileNameEdit* edit : {edtSessionFile, edtLogFile, edtBatchFile})
    edit->InitialDir = ExtractFilePath(edit->FileName());
}

bool TSimpleBatchFileCreateDlg::ExecuteDialog() {
  ExecModal(*this);
  // Result is true only after OK succeeded or the scheduling program started; Cancel sets it
  // false.
  return Result;
}

bool TSimpleBatchFileCreateDlg::ApplyAndSave() {
  // BatchOptions must be set before this runs; NewBatchFileDialog sets it.
  BatchOptions->SessionFile = edtSessionFile->FileName();
  BatchOptions->LogFile = edtLogFile->FileName();
  BatchOptions->BatchFile = edtBatchFile->FileName();
  if (!BatchOptions->Validate()) {
    UIServices().ShowMessage(BatchOptions->ErrorText);
    return false;
  }
  // A failure while writing the script is shown as an error and keeps the dialog open.
  try {
    BatchOptions->SaveBatchFile();
  } catch (const std::exception& e) {
    UIServices().ShowError(e.what());
    return false;
  }
  return true;
}

void TSimpleBatchFileCreateDlg::BtnOKClick() {
  if (!ApplyAndSave()) return;
  UIServices().ShowMessage("File " + BatchOptions->BatchFile + " Created.");
  Result = true;
  // Once the script is written, it opens in the text viewer with its detected encoding, and then
  // the dialog closes.
  TTextViewerForm::ShowTextFile(BatchOptions->BatchFile, DetectFileEncoding(BatchOptions->BatchFile), 0);
  accept();
}

void TSimpleBatchFileCreateDlg::BtnScheduleTaskClick() {
  if (!ApplyAndSave()) return;
  std::string error;
  // The script is already written at this point, so the dialog closes whether or not the program
  // starts. Result tells which happened, and a failure's reason is shown.
  Result = UIServices().StartProgram("Tallowick", {"application=" + BatchOptions->BatchFile}, error);
  if (!Result) UIServices().ShowError(error);
  accept();
}

namespace {

class TBatchDialogHandle : public TBatchFileDialog {
 public:
  // The wrapped dialog is built with the active window as its parent.
  TBatchDialogHandle() : Dialog(QApplication::activeWindow()) {}
  void SetSessionFile(const std::string& sessionFile) override { Dialog.SetSessionFile(sessionFile); }
  // The dialog's true or false result becomes 1 or 0.
  int ShowModal() override { return Dialog.ExecuteDialog() ? 1 : 0; }
  TSimpleBatchFileCreateDlg Dialog;
};

}  // namespace

// The options are set before the name so that SetParamName can write "task" into them.
std::unique_ptr<TBatchFileDialog> TLogonBatchFileCreator::NewBatchFileDialog() {
  auto handle = std::make_unique<TBatchDialogHandle>();
  handle->Dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
  handle->Dialog.SetParamName(ParamName);
  return handle;
}

void ConnectSessionManager(TSessionManager* manager) {
  // These static instances live for the whole program and are shared by every manager connected.
  static TQtSessionDialogs dialogs;
  static TLogonBatchFileCreator creator;
  // Passing nullptr only changes the run pages' manager; a manager connected earlier keeps its
  // pointers.
  if (manager) {
    manager->Dialogs = &dialogs;
    manager->BatchFileCreator = &creator;
  }
  SetRunPageSessionManager(manager);
}

}  // namespace quarlen
