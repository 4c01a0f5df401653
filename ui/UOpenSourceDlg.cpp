#include "UOpenSourceDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "UFormHelpers.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

struct TOpenSourceDlg::TLongLoad {
  std::atomic<bool> Done{false};
  std::exception_ptr Error;
};

std::string WithUpperCaseMasks(const std::string& filter) {
  TStringList parts, masks;
  SplitString(filter, "|", parts);
  std::string result;
  for (int i = 0; i < parts.Count(); ++i) {
    std::string part = parts[i];
    if (i % 2 == 1) {  // a pattern list
      SplitString(parts[i], ";", masks);
      for (const std::string& mask : masks)
        if (UpperCase(mask) != mask) part += ";" + UpperCase(mask);
    }
    result += (i > 0 ? "|" : "") + part;
  }
  return result;
}

TOpenSourceDlg::TOpenSourceDlg(const std::string& pageClass, const std::string& caption, const std::string& filter) {
  setObjectName(QString::fromStdString(pageClass));
  WorkLayout = new QVBoxLayout(pnlWork);
  lblDataFile = new QLabel(QString::fromStdString(caption), pnlWork);
  lblDataFile->setObjectName("lblDataFile");
  WorkLayout->addWidget(lblDataFile);
  edtDataFile = new TFileNameEdit(pnlWork);
  edtDataFile->setObjectName("edtDataFile");
  edtDataFile->Edit()->setObjectName("edtDataFileText");
  lblDataFile->setBuddy(edtDataFile);
  SetFileFilter(filter);
  edtDataFile->InitialDir = GetLastOpenFolder();
  WorkLayout->addWidget(edtDataFile);

  // The busy bar sits between the page's controls and the buttons, outside pnlWork, so it
  // stays usable while the page's controls wait.
  pnlBusy = new QWidget(pnlRight);
  pnlBusy->setObjectName("pnlBusy");
  auto* busy = new QHBoxLayout(pnlBusy);
  lblBusy = new QLabel(pnlBusy);
  lblBusy->setObjectName("lblBusy");
  pgBusy = new QProgressBar(pnlBusy);
  pgBusy->setObjectName("pgBusy");
  pgBusy->setRange(0, 0);
  btnStopBusy = new QPushButton("Stop", pnlBusy);
  btnStopBusy->setObjectName("btnStopBusy");
  btnStopBusy->setAutoDefault(false);
  busy->addWidget(lblBusy);
  busy->addWidget(pgBusy, 1);
  busy->addWidget(btnStopBusy);
  if (auto* right = qobject_cast<QVBoxLayout*>(pnlRight->layout())) right->insertWidget(1, pnlBusy);
  pnlBusy->setVisible(false);
  connect(btnStopBusy, &QPushButton::clicked, this, [this] { FStopLongLoad = true; });

  // setText clears the edit's modified flag; typing sets it: so a change knows its origin.
  connect(edtDataFile->Edit(), &QLineEdit::textChanged, this,
          [this] { Reported([this] { DataFileChanged(edtDataFile->Edit()->isModified()); }); });
}

TOpenSourceDlg::TOpenSourceDlg(const std::string& pageClass, const std::string& caption, const TFormat& format)
    : TOpenSourceDlg(pageClass, caption, std::string()) {
  SetFormat(format);
}

TOpenSourceDlg::~TOpenSourceDlg() {
  FStopLongLoad = true;
  if (FLongThread.joinable()) FLongThread.join();
}

void TOpenSourceDlg::SetFileFilter(const std::string& filter) { edtDataFile->Filter = WithUpperCaseMasks(filter); }

void TOpenSourceDlg::SetFormat(const TFormat& format) {
  SetFileFilter(format.OpenFilter);
  edtDataFile->DefaultExt = format.OpenExt;
}

void TOpenSourceDlg::Reported(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ReportException(error);
  }
}

std::string TOpenSourceDlg::DataFileName() const { return edtDataFile->FileName(); }

void TOpenSourceDlg::PreparePage() {
  edtDataFile->SetReadOnly(!IsFirst);
  edtDataFile->Button()->setEnabled(IsFirst);
  BindSource();
  const std::string sourceFile = FileOptions ? FileOptions->GetSourceFile() : std::string();
  if (!sourceFile.empty()) {
    // The same name again emits no change, but the page must load it all the same.
    if (edtDataFile->FileName() == sourceFile)
      Reported([this] { DataFileChanged(false); });
    else
      edtDataFile->SetFileName(sourceFile);
    if (Loaded) ApplyStoredSettings();
  }
  AfterPrepare();
}

void TOpenSourceDlg::SavePage() {
  WaitForLongLoad();
  FileOptions->SetSourceFile(DataFileName());
  SaveSourceKeys();
  // Without a file (a later page whose folder had none) there is nothing to sample; the
  // run names the missing file.
  if (!DataFileName().empty()) FileOptions->Refresh();
}

namespace {

// The end of the message for a name that is no file to read: a pipe or a device says what it
// is (a folder keeps the page's own words).
std::string NoFileSuffix(const std::string& name) {
  const std::string kind = NonRegularFileKind(name);
  if (kind.empty() || kind == "a folder") return "\"" + name + "\" not exists.";
  return "\"" + name + "\" is " + kind + ", not a regular file.";
}

}  // namespace

bool TOpenSourceDlg::ValidatePage() {
  if (edtDataFile->Edit()->isReadOnly()) return true;
  const std::string name = edtDataFile->FileName();
  if (name.empty()) {
    UIServices().ShowMessage("Please select data file.");
    SetFocusIfPossible(edtDataFile->Edit());
    return false;
  }
  if (!FileExists(name)) {
    UIServices().ShowMessage(ValidatePrefix() + NoFileSuffix(name));
    return false;
  }
  return true;
}

bool TOpenSourceDlg::LoadedFileDiffers() const {
  const std::string name = DataFileName();
  return !name.empty() && name != LoadedFile && FileExists(name);
}

void TOpenSourceDlg::btnNextClick() {
  if (!ValidatePage()) return;
  if (FileLoadPending()) {
    Reported([this] { DataFileChanged(false); });
    return;
  }
  WaitForLongLoad();
  // A sample that cannot be read is reported; the page stays.
  Reported([this] { GoNext(); });
}

void TOpenSourceDlg::FormClose() { FStopLongLoad = true; }

void TOpenSourceDlg::DataFileChanged(bool typed) {
  if (FUpdating) return;
  const std::string name = DataFileName();
  if (name.empty()) return;
  if (FileExists(name)) {
    LogOpenFile(name);
    {
      TWaitCursor wait;
      LoadDataFile(name);
    }
    RememberOpenFolder(edtDataFile);
  } else if (!typed) {
    UIServices().ShowMessage(FileChangePrefix() + NoFileSuffix(name));
  }
}

void TOpenSourceDlg::LogOpenFile(const std::string& fileName) {
  std::string size;
  try {
    size = GetFileSizeText(fileName);
  } catch (const std::exception&) {
  }
  LogDebug("Open File: " + fileName + ", FileSize: " + size);
}

void TOpenSourceDlg::ReportException(const std::exception& error) { ShowInputError(error.what()); }

void TOpenSourceDlg::WaitForLongLoad() {
  if (FLongThread.joinable()) FLongThread.join();
  FLongLoad.reset();
}

bool TOpenSourceDlg::RunLongLoad(const std::string& what, const std::function<void()>& work) {
  // A stopped load that still runs goes first, on the helper thread: loads never overlap,
  // and the window does not wait for one that the user gave up.
  std::thread previous = std::move(FLongThread);
  auto load = std::make_shared<TLongLoad>();
  FLongLoad = load;
  FStopLongLoad = false;
  FLongThread = std::thread([load, work, hold = HoldLongLoad, previous = std::move(previous)]() mutable {
    if (previous.joinable()) previous.join();
    try {
      if (hold) hold();
      work();
    } catch (...) {
      load->Error = std::current_exception();
    }
    load->Done = true;
  });

  QElapsedTimer clock;
  clock.start();
  bool shown = false;
  // While the bar shows, only Stop (and closing) may act: the page's own controls wait.
  const bool workEnabled = pnlWork->isEnabled();
  const bool bottomEnabled = pnlBottom->isEnabled();
  while (!load->Done && !FStopLongLoad) {
    if (!shown && clock.elapsed() >= LongLoadDelayMs) {
      shown = true;
      lblBusy->setText(QString::fromStdString(what));
      pnlWork->setEnabled(false);
      pnlBottom->setEnabled(false);
      pnlBusy->setVisible(true);
      btnStopBusy->setFocus();
      // The window works on: the pointer says so, not the hourglass of the caller.
      QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    if (shown)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(shown ? 10 : 2);
  }
  if (shown) {
    QApplication::restoreOverrideCursor();
    pnlBusy->setVisible(false);
    pnlWork->setEnabled(workEnabled);
    pnlBottom->setEnabled(bottomEnabled);
  }
  if (!load->Done) return false;  // stopped: the thread is joined before the next use
  FLongThread.join();
  FLongLoad.reset();
  if (load->Error) std::rethrow_exception(load->Error);
  return true;
}

void TOpenSourceDlg::SelectStoredItem(QComboBox* box, const std::string& text, const std::string& messagePrefix) {
  const int found = box->findText(QString::fromStdString(text), Qt::MatchExactly);
  if (found < 0) {
    if (!text.empty()) UIServices().ShowMessage(messagePrefix + "\"" + text + "\".");
    return;
  }
  TUpdatingGuard updating(FUpdating);
  box->setCurrentIndex(found);
}

}  // namespace quarlen
