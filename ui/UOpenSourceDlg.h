// The frame every open-source page shares: the data-file field (choosable only on the page
// that starts the wizard), the common steps of entering and leaving the page, the checks of
// Next, the handling of a changed file name, and a busy bar with Stop for loads that take
// longer than about half a second.
//
// A format page derives from TOpenSourceDlg, adds its own controls to WorkLayout and fills in
// the hooks: BindSource (take its options and reader), LoadDataFile (an existing file was
// named), ApplyStoredSettings (a loaded session), AfterPrepare and SaveSourceKeys.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "UWizardDlg.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class QComboBox;

namespace quarlen {

struct TFormat;
class TFileNameEdit;
class TFileSourceOptions;

class TOpenSourceDlg : public TWizardDlg {
 public:
  // `caption` labels the file field ("Open a File"); `filter` is its dialog's filter in the
  // "Description|*.a;*.b" form (upper-case masks are added for the dialog).
  TOpenSourceDlg(const std::string& pageClass, const std::string& caption, const std::string& filter);
  // The filter and default extension of the format's source files (SetFormat).
  TOpenSourceDlg(const std::string& pageClass, const std::string& caption, const TFormat& format);
  ~TOpenSourceDlg() override;

  // Read-only file field unless first; binds; the stored file name (which loads the file);
  // for a loaded session the stored settings; then the page's own last steps.
  void PreparePage() override;
  // The source file, the page's keys, then the options' Refresh.
  void SavePage() override;
  // Next's checks: a read-only field passes; an empty name and a name that is no existing
  // file are refused with a message.
  bool ValidatePage();

  void SetFileFilter(const std::string& filter);
  // The format's filter and default extension for the file dialog.
  void SetFormat(const TFormat& format);
  // The trimmed file name of the field.
  std::string DataFileName() const;

  // Runs `work` on a helper thread while the window keeps repainting; after about half a
  // second the busy bar with Stop shows under the page. Returns false when Stop (or closing
  // the page) ended the wait: the page then keeps its values and must not use what the
  // work produces. The work touches nothing of the page; an exception it raises is raised
  // again here. Any earlier work that was stopped is waited for first, on the helper thread
  // (the bar shows meanwhile).
  bool RunLongLoad(const std::string& what, const std::function<void()>& work);
  // Waits for a stopped load that is still running (before shared caches are used again).
  void WaitForLongLoad();
  int LongLoadDelayMs = 500;
  // Runs on the helper thread before each load's work (tests hold a load back with it).
  std::function<void()> HoldLongLoad;

  QLabel* lblDataFile;
  TFileNameEdit* edtDataFile;
  QVBoxLayout* WorkLayout;  // the page's controls go below the file field
  QWidget* pnlBusy;
  QLabel* lblBusy;
  QProgressBar* pgBusy;
  QPushButton* btnStopBusy;

 protected:
  // Takes the session's source options (cast to the page's class) and the format reader.
  virtual void BindSource() = 0;
  // Loads an existing, named file into the page (lists, raw view, preview).
  virtual void LoadDataFile(const std::string& fileName) = 0;
  // A session loaded from a file with a source file: its stored settings into the controls.
  virtual void ApplyStoredSettings() {}
  // The page's last step of PreparePage.
  virtual void AfterPrepare() {}
  // Writes the page's keys into the options (the source file is already set).
  virtual void SaveSourceKeys() = 0;
  // A load of the named file was stopped (or failed), so the page still shows another
  // file: Next then loads it first and stays, instead of saving a file the page never
  // showed. Pages whose loads can be stopped keep LoadedFile and answer LoadedFileDiffers.
  virtual bool FileLoadPending() const { return false; }
  bool LoadedFileDiffers() const;
  // "XML File: ": the missing-file message of a changed name.
  virtual std::string FileChangePrefix() const { return "File: "; }
  // "File: ": the missing-file message of Next.
  virtual std::string ValidatePrefix() const { return "File: "; }

  // The name changed. The frame: a blank name does nothing; an existing file is logged,
  // loaded under the hourglass and remembered as the last open folder; a missing one set by
  // the program or the dialog is reported, a typed one is left to Next (no message per key).
  virtual void DataFileChanged(bool typed);
  void btnNextClick() override;
  void FormClose() override;

  // An exception of a handler (a file that can not be read as the page expects): a plain
  // error box with the reason; the page stays usable.
  static void ReportException(const std::exception& error);
  // Runs `handler`; its exception goes to ReportException instead of out of the event loop.
  static void Reported(const std::function<void()>& handler);
  // A slot for a control's change: nothing while the page sets its controls itself
  // (FUpdating), else `handler` (a callable or a member function of the page), Reported.
  template <class Handler>
  auto Guarded(Handler handler) {
    return [this, handler] {
      if (!FUpdating) Reported(handler);
    };
  }
  template <class Page>
  auto Guarded(void (Page::*handler)()) {
    return Guarded([page = static_cast<Page*>(this), handler] { (page->*handler)(); });
  }
  // Logs "Open File: <name>, FileSize: <size>".
  static void LogOpenFile(const std::string& fileName);
  // Shows a stored value in its list without running the list's change handler; a value the
  // list lacks leaves the list as it is with the message `messagePrefix` + "\"value\"." (none
  // for an empty value).
  void SelectStoredItem(QComboBox* box, const std::string& text, const std::string& messagePrefix);

  TFileSourceOptions* FileOptions = nullptr;  // set by BindSource
  bool FUpdating = false;
  // The file the page's lists and preview come from (pages whose loads can be stopped).
  std::string LoadedFile;

 private:
  struct TLongLoad;
  std::shared_ptr<TLongLoad> FLongLoad;
  std::thread FLongThread;
  bool FStopLongLoad = false;
};

// The filter with every mask also in upper case ("*.csv" -> "*.csv;*.CSV"), so a dialog that
// matches letter case lists "DATA.CSV" too; "*.*" and "*" stay as they are.
std::string WithUpperCaseMasks(const std::string& filter);

}  // namespace quarlen
