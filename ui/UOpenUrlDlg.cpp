/*
 * Runs the wizard step that downloads an address to a local file for the later steps to open.
 * Editing the address proposes a save name in the downloads folder; Save File runs TFileDownloader
 * inside the click handler, processing Qt events during the transfer and reporting progress
 * through Monitor's Qt controls. FDownloaded with FDownloadedUrl and FDownloadedFile records which
 * address and file the last completed transfer matched; editing either field clears it, and Next
 * goes on only while both fields still match. Cancel and close requests stop a running transfer
 * before the wizard is cancelled.
 */
#include "UOpenUrlDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "UFormHelpers.h"
#include "UQtProgressControls.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "app/USecrets.h"
#include "app/UUrl.h"
#include "app/UUrlDownload.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TOpenUrlDlg::TOpenUrlDlg() {
  setObjectName("TOpenUrlDlg");
  auto* layout = new QVBoxLayout(pnlWork);
  auto* grid = new QGridLayout();
  layout->addLayout(grid);
  edtUrl = new QLineEdit(pnlWork);
  edtUrl->setObjectName("edtUrl");
  auto* lblUrl = new QLabel("Url:", pnlWork);
  lblUrl->setBuddy(edtUrl);
  edtSaveToFileName = new TFileNameEdit(pnlWork, TFileNameEdit::dkSave);
  edtSaveToFileName->setObjectName("edtSaveToFileName");
  edtSaveToFileName->Filter = "All files (*.*)|*.*";
  auto* lblSaveTo = new QLabel("Save To: ", pnlWork);
  lblSaveTo->setBuddy(edtSaveToFileName);
  grid->addWidget(lblUrl, 0, 0);
  grid->addWidget(edtUrl, 0, 1);
  grid->addWidget(lblSaveTo, 1, 0);
  grid->addWidget(edtSaveToFileName, 1, 1);

  auto* buttons = new QHBoxLayout();
  layout->addLayout(buttons);
  btnSaveFile = new QPushButton("Save File", pnlWork);
  btnSaveFile->setObjectName("btnSaveFile");
  btnSaveFile->setAutoDefault(false);
  btnStopSave = new QPushButton("Stop", pnlWork);
  btnStopSave->setObjectName("btnStopSave");
  btnStopSave->setToolTip("Stop Save");
  btnStopSave->setAutoDefault(false);
  btnStopSave->setEnabled(false);
  buttons->addWidget(btnSaveFile);
  buttons->addWidget(btnStopSave);
  buttons->addStretch(1);

  auto* progress = new QHBoxLayout();
  layout->addLayout(progress);
  pgSaveFile = new QProgressBar(pnlWork);
  pgSaveFile->setObjectName("pgSaveFile");
  pgSaveFile->setTextVisible(false);
  pgSaveFile->setValue(0);
  lblPercent = new QLabel(pnlWork);
  lblPercent->setObjectName("lblPercent");
  progress->addWidget(pgSaveFile, 1);
  progress->addWidget(lblPercent);
  lblMessage = new QLabel(pnlWork);
  lblMessage->setObjectName("lblMessage");
  lblNotify = new QLabel(pnlWork);
  lblNotify->setObjectName("lblNotify");
  lblNotify->setWordWrap(true);
  lblNotify->setTextFormat(Qt::PlainText);
  layout->addWidget(lblMessage);
  layout->addWidget(lblNotify);
  layout->addStretch(1);

  // Monitor gets raw pointers to these wrappers, which the unique_ptr members own.
  FBar = std::make_unique<TQtProgressBar>(pgSaveFile);
  FMessageLabel = std::make_unique<TQtLabel>(lblMessage);
  FNotifyLabel = std::make_unique<TQtLabel>(lblNotify);
  FPercentLabel = std::make_unique<TQtLabel>(lblPercent);
  Monitor.SetControls(FBar.get(), FMessageLabel.get(), FNotifyLabel.get(), FPercentLabel.get());
  Monitor.UnitText = "bytes";

  // Any edit of the address clears the download and replaces the Save To name, including one the
  // user chose.
  connect(edtUrl, &QLineEdit::textChanged, this, [this] { edtUrlChange(); });
  connect(edtSaveToFileName, &TFileNameEdit::FileNameChanged, this, [this] { FDownloaded = false; });
  connect(btnSaveFile, &QPushButton::clicked, this, [this] {
    if (CheckUrlInputs()) DownloadUrl();
  });
  connect(btnStopSave, &QPushButton::clicked, this, [this] { StopDownload(); });
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

void TOpenUrlDlg::PreparePage() {
  SourceOptions = dynamic_cast<TFileSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!SourceOptions) throw Exception("The Open Url step needs a file source.");
  // Only a loaded session fills the fields; the Save To name is restored only when an address was
  // stored with it.
  if (!Loaded) return;
  edtUrl->setText(Q(SourceOptions->SourceUrl));
  if (!SourceOptions->SourceUrl.empty()) edtSaveToFileName->SetFileName(SourceOptions->GetSourceFile());
}

void TOpenUrlDlg::SavePage() {
  SourceOptions->SourceUrl = Url();
  SourceOptions->SetSourceFile(edtSaveToFileName->FileName());
}

std::string TOpenUrlDlg::UrlFileBaseName() const {
  // The user and password, query and fragment of the address never become part of a file
  // name, which the session stores and every run logs.
  return quarlen::UrlFileBaseName(Url());
}

// A control character at its ends stays, to be refused with the address, as the loader keeps it.
std::string TOpenUrlDlg::Url() const {
  // Only spaces and tabs are trimmed; for example "\t abc  " gives "abc", and text that is all
  // spaces and tabs gives an empty string.
  const std::string text = edtUrl->text().toStdString();
  const size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string TOpenUrlDlg::DefaultDownloadExt() const {
  const TFormat* format = TFormatTable::FindSource(SourceType);
  // A source type missing from the format table is used lowercased as the extension, so "ABC"
  // gives "abc".
  return format ? format->Ext : LowerCase(SourceType);
}

void TOpenUrlDlg::edtUrlChange() {
  FDownloaded = false;
  // A folder of its own: a name the address chooses never meets the program's settings,
  // lists or logs beside it.
  edtSaveToFileName->SetFileName(GetDownloadsFolder() + UrlFileBaseName() + "." + DefaultDownloadExt());
}

bool TOpenUrlDlg::CheckUrlInputs() {
  // The checks run in order and stop at the first failure, focusing the field it concerns.
  if (Trim(Url()).empty()) {
    UIServices().ShowMessage("Please enter URL.");
    SetFocusIfPossible(edtUrl);
    return false;
  }
  if (edtSaveToFileName->FileName().empty()) {
    UIServices().ShowMessage("Please enter \"Save To\" filename.");
    SetFocusIfPossible(edtSaveToFileName->Edit());
    return false;
  }
  // Refuses a Save To name that is one of the program's own files, with the reason the refusal
  // gives.
  if (IsProgramOwnFile(edtSaveToFileName->FileName())) {
    UIServices().ShowMessage(ProgramOwnFileRefusal(edtSaveToFileName->FileName()));
    SetFocusIfPossible(edtSaveToFileName->Edit());
    return false;
  }
  return true;
}

void TOpenUrlDlg::DownloadUrl() {
  const std::string url = Url();
  const std::string file = edtSaveToFileName->FileName();
  // Cleared before starting, so a failed or stopped transfer leaves no download counted.
  FDownloaded = false;
  btnSaveFile->setEnabled(false);
  btnStopSave->setEnabled(true);
  FDownloading = true;
  bool complete = false;
  std::string failure;
  {
    TWaitCursor wait;
    try {
      // The downloader is made once and reused; processing events during the transfer keeps the
      // Stop button and the fields responsive.
      if (!Downloader) {
        Downloader = std::make_unique<TFileDownloader>();
        Downloader->SetProgressMonitor(&Monitor);
        Downloader->ProcessMessages = [] { QCoreApplication::processEvents(); };
      }
      // Creates the destination folder first, so a new path under the downloads folder can be
      // written.
      ForceFolders(ExtractFilePath(file));
      complete = Downloader->Download(url, file);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  FDownloading = false;
  btnSaveFile->setEnabled(true);
  btnStopSave->setEnabled(false);
  // Only a transfer of what the fields still show counts.
  FDownloaded = complete && url == Url() && file == edtSaveToFileName->FileName();
  if (FDownloaded) {
    FDownloadedUrl = url;
    FDownloadedFile = file;
  }
  if (!failure.empty()) {
    // The message goes both to the progress label and to an error box.
    failure = ShownMessage(failure);
    Monitor.ShowMessage(failure);
    UIServices().ShowError(failure);
  }
}

bool TOpenUrlDlg::CheckDownloaded() {
  if (!CheckUrlInputs()) return false;
  const std::string file = edtSaveToFileName->FileName();
  std::string problem;
  // A missing file is reported before an incomplete or outdated download.
  if (!FileExists(file))
    problem = "File " + file + " not exists.";
  else if (!FDownloaded || FDownloadedUrl != Url() || FDownloadedFile != file)
    problem = "Download not complete, please try again.";
  if (problem.empty()) return true;
  UIServices().ShowMessage(problem);
  SetFocusIfPossible(edtSaveToFileName->Edit());
  return false;
}

void TOpenUrlDlg::btnNextClick() {
  // Next is ignored while a transfer runs, since processed events let its click through.
  if (FDownloading) return;
  if (CheckDownloaded()) GoNext();
}

void TOpenUrlDlg::StopDownload() {
  // Does nothing before the first download has created the downloader.
  if (Downloader) Downloader->Stop();
}

void TOpenUrlDlg::btnCancelClick() {
  StopDownload();
  CancelWizard();
}

void TOpenUrlDlg::CloseRequested() {
  StopDownload();
  CancelWizard();
}

// Closing the form only stops the transfer; it does not cancel the wizard.
void TOpenUrlDlg::FormClose() { StopDownload(); }

}  // namespace quarlen
