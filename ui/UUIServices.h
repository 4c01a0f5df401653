// The services windows ask of the desktop: message boxes, questions, file and folder
// dialogs, opening a link and starting another program. Pages call them through
// UIServices(), so tests put a recording stand-in in place of the real dialogs.
#pragma once

#include <deque>
#include <string>
#include <vector>

class QWidget;

namespace quarlen {

struct TFileDialogOptions {
  std::string Title;
  std::string Filter;      // "Description|*.a;*.b|Other|*.*" pairs
  std::string DefaultExt;  // without the point; added to a name typed without one
  std::string InitialDir;
  std::string FileName;
};

class TUIServices {
 public:
  virtual ~TUIServices() = default;
  // An information box with OK.
  virtual void ShowMessage(const std::string& text) = 0;
  // An error box with OK.
  virtual void ShowError(const std::string& text) = 0;
  // Yes and No; true only for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // OK and Cancel; true only for OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // The chosen file; empty when the dialog was cancelled.
  virtual std::string OpenFileName(const TFileDialogOptions& options) = 0;
  virtual std::string SaveFileName(const TFileDialogOptions& options) = 0;
  virtual std::string SelectFolder(const std::string& title, const std::string& initialDir) = 0;
  // Opens a web address, a "mailto:" link or a document with the desktop's handler.
  virtual void OpenUrl(const std::string& url) = 0;
  // Starts a program found through PATH with its arguments (no shell) without waiting for
  // it; false with the reason in `error` when it cannot be started.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            std::string& error) = 0;
};

// The services in use: the Qt ones unless a test installed its own.
TUIServices& UIServices();
// Installs `services` (not owned); nullptr restores the Qt ones.
void SetUIServices(TUIServices* services);

// The filter in Qt's form: "Quarlen Session (*.qsn)|*.qsn" gives "Quarlen Session (*.qsn)",
// masks joined by blanks, "*.*" meaning every file ("*"); pairs joined by ";;".
std::string QtFileFilter(const std::string& filter);

// Stand-in for tests: records every call as one text line and answers from queues
// (an empty queue answers No, Cancel, an empty name and a started program).
class TRecordingUIServices : public TUIServices {
 public:
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  std::string OpenFileName(const TFileDialogOptions& options) override;
  std::string SaveFileName(const TFileDialogOptions& options) override;
  std::string SelectFolder(const std::string& title, const std::string& initialDir) override;
  void OpenUrl(const std::string& url) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    std::string& error) override;

  std::vector<std::string> Calls;  // "message: text", "open file: filter", "url: ..." ...
  std::deque<bool> Answers;
  std::deque<std::string> FileNames;
  std::string StartError;  // when set, StartProgram fails with it
  TFileDialogOptions LastFileDialog;

 private:
  bool NextAnswer();
  std::string NextFileName();
};

}  // namespace quarlen
