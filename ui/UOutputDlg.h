// The "Convert Data" step: asks once per forward entry whether to start, runs the session
// with a record progress bar (and, for folder sources, a file progress bar), lets the user
// stop the run, view the written target, save the session and close the wizard.
//
// The run executes on the main thread inside the page; the engine lets the window process
// its events about once a second, so Stop (and, after Stop, Close) can be clicked. Closing
// the wizard while a run is under way only stops it: the page closes once the run has
// returned, never under the running engine. A log pipe that no program reads yet is waited
// for, as quarlencmd waits for it, and Stop ends the wait.
#pragma once

#include <QString>

#include <memory>
#include <utility>

#include "UWizardDlg.h"
#include "app/UFileSystem.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quarlen {

class TConvertSessionExecutor;
class TDestDataViewer;
class TProgressBarControl;
class TLabelControl;
class TRunPageMemo;
class TProgressBatchOutputer;
class TProgressConvertOutputer;
class TSessionManager;

// The session manager the run pages save sessions through; without one Save Session is
// hidden and Close asks nothing.
void SetRunPageSessionManager(TSessionManager* manager);
TSessionManager* RunPageSessionManager();

class TOutputDlg : public TWizardDlg {
 public:
  TOutputDlg();
  ~TOutputDlg() override;
  void PreparePage() override;
  void SavePage() override {}
  void CloseRequested() override;

  void RunConvert();
  void Stop();
  // What the last run said failed and why, one line each: the error report names them.
  std::string RunFailures() const;
  // Shows the step of the run that has no records ("" when it is over).
  void ShowLongStep(const std::string& name);
  bool Running() const { return FRunning; }

  QLabel* lblNotify;
  QProgressBar* pbConvert;
  QLabel* lblPercent;
  QLabel* lblMessage;
  QPlainTextEdit* memOutput;
  QPushButton* btnStop;
  QPushButton* btnClose;
  QPushButton* btnSaveConfig;
  QPushButton* btnView;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void btnNextClick() override {}
  void Start();
  void btnViewClick();
  void btnSaveConfigClick();
  void btnCloseClick();
  // Puts a progress block (bar, percent, text, message) into the work panel.
  void AddProgressBlock(QLabel*& notify, QProgressBar*& bar, QLabel*& percent, QLabel*& message, const char* suffix);

  std::unique_ptr<TConvertSessionExecutor> Executor;
  std::unique_ptr<TProgressConvertOutputer> Outputer;
  std::unique_ptr<TDestDataViewer> Viewer;
  std::vector<std::unique_ptr<TProgressBarControl>> FBars;
  std::vector<std::unique_ptr<TLabelControl>> FLabels;
  std::unique_ptr<TRunPageMemo> FMemo;
  bool FRunning = false;
  bool FActivating = false;
  bool FStartPending = false;
  bool FCloseAfterRun = false;
  bool FStopRequested = false;  // the user stopped the run under way
  bool FWaitingForLog = false;  // the run waits for a program to read its log pipe
  TFileHandle FLogPipe;         // held while the run writes into the pipe its reader opened
  bool WaitForLogReader();
  std::pair<int, int> FBarBeforeStep{100, 0};
  QString FMessageBeforeStep;
  std::string FTargetBefore;     // the target file's stamp when the last run began
  bool FTargetWritten = false;   // the last run put it in place
  std::string TargetFile() const;
  std::string TargetStamp() const;
  TProgressBarControl* BarControl(QProgressBar* bar);
  TLabelControl* LabelControl(QLabel* label);
};

class TOutputAllDlg : public TOutputDlg {
 public:
  TOutputAllDlg();
  ~TOutputAllDlg() override;

  QLabel* lblBatchNotify;
  QProgressBar* pbBatch;
  QLabel* lblBatchPercent;
  QLabel* lblBatchMessage;
  QLabel* lblOutput;

 private:
  std::unique_ptr<TProgressBatchOutputer> BatchOutputer;
};

}  // namespace quarlen
