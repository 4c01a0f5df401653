// The "Open Url" step of a URL source: the address, the local file it is downloaded into
// (proposed in the Downloads folder of the per-user data folder; one of the program's own
// files is refused), the download with progress and Stop. Next passes only after a
// download that completed for exactly the address and file shown.
#pragma once

#include <memory>
#include <string>

#include "UWizardDlg.h"
#include "engine/UGUIProgressMonitor.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quarlen {

class TFileDownloader;
class TFileNameEdit;
class TFileSourceOptions;

class TOpenUrlDlg : public TWizardDlg {
 public:
  TOpenUrlDlg();
  ~TOpenUrlDlg() override;
  // The source type ("Csv", "Excel" ...): the extension of the proposed file.
  void SetFileType(const std::string& fileType) override { SourceType = fileType; }
  void PreparePage() override;
  void SavePage() override;

  // The last part of the address's path without its query and fragment, "a" when empty,
  // without extension (UrlFileBaseName of app/UUrl.h).
  std::string UrlFileBaseName() const;
  // The extension of the source format's files ("xls" for Excel, "csv" for Csv); the type in
  // lower case for a type the format table does not list.
  std::string DefaultDownloadExt() const;
  bool CheckUrlInputs();
  void DownloadUrl();
  bool CheckDownloaded();
  bool Downloading() const { return FDownloading; }
  // Escape and the window's close button stop a running download first.
  void CloseRequested() override;

  QLineEdit* edtUrl;
  TFileNameEdit* edtSaveToFileName;
  QPushButton* btnSaveFile;
  QPushButton* btnStopSave;
  QProgressBar* pgSaveFile;
  QLabel* lblPercent;
  QLabel* lblMessage;
  QLabel* lblNotify;
  std::string SourceType;
  TGUIProgressMonitor Monitor;
  std::unique_ptr<TFileDownloader> Downloader;

 protected:
  void btnNextClick() override;
  void btnCancelClick() override;
  void FormClose() override;

 private:
  void edtUrlChange();
  void StopDownload();
  // The address without the blanks and tabs around it, as the session loader reads it back.
  std::string Url() const;
  std::unique_ptr<TProgressBarControl> FBar;
  std::unique_ptr<TLabelControl> FMessageLabel, FNotifyLabel, FPercentLabel;
  TFileSourceOptions* SourceOptions = nullptr;
  bool FDownloading = false;
  // The address and file of the last download that completed; cleared by any change.
  bool FDownloaded = false;
  std::string FDownloadedUrl, FDownloadedFile;
};

}  // namespace quarlen
