#include "UOutputDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <filesystem>

#include "UFormHelpers.h"
#include "UGUIAgent.h"
#include "UQtProgressControls.h"
#include "UUIServices.h"
#include "app/UAppGlobals.h"
#include "app/UExceptionStat.h"
#include "app/ULongStep.h"
#include "app/ULog.h"
#include "app/ULogFileRule.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UProgressBatchOutputer.h"
#include "engine/UProgressConvertOutputer.h"
#include "model/UConvertSession.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestDataViewer.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"
#include "model/USessionManager.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

TSessionManager* FRunPageSessionManager = nullptr;

// The task session as the session saver sees it.
class TSaveablePageSession : public TSaveableSession {
 public:
  explicit TSaveablePageSession(TConvertSession& session) : Session(session) {}
  bool IsEmpty() override { return Session.IsEmpty(); }
  bool IsModified() override { return Session.IsModified(); }
  std::string GetCaption() override { return Session.GetCaption(); }
  std::string GetFileName() override { return Session.FileName; }
  std::string GetFileFilter() override { return Session.FileFilter; }
  std::string GetDefaultExt() override { return Session.DefaultExt; }
  void Save(const std::string& fileName) override { Session.Save(fileName); }
  TConvertSession& Session;
};

}  // namespace

// The output memo. What the page says of a run before the executor begins it (that it waits
// for a program to read its log pipe) stays above the run's lines, which the executor clears
// the memo for.
class TRunPageMemo : public TMemoControl {
 public:
  explicit TRunPageMemo(QPlainTextEdit* memo) : Memo(memo) {}
  // Lines name files and values from outside: shown as the dialogs show messages.
  void AddLine(const std::string& text) override { Memo->appendPlainText(Shown(text)); }
  void Clear() override {
    Memo->clear();
    for (const QString& line : BeforeRun) Memo->appendPlainText(line);
  }
  void BeginRun() { BeforeRun.clear(); }
  void AddBeforeRun(const std::string& text) {
    BeforeRun.append(Shown(text));
    Memo->appendPlainText(BeforeRun.back());
  }

 private:
  static QString Shown(const std::string& text) { return QString::fromStdString(ShownMessage(text)); }
  QPlainTextEdit* Memo;
  QStringList BeforeRun;
};

void SetRunPageSessionManager(TSessionManager* manager) { FRunPageSessionManager = manager; }
TSessionManager* RunPageSessionManager() { return FRunPageSessionManager; }

TOutputDlg::TOutputDlg() {
  setObjectName("TOutputDlg");
  auto* layout = new QVBoxLayout(pnlWork);
  pnlWork->setLayout(layout);
  AddProgressBlock(lblNotify, pbConvert, lblPercent, lblMessage, "");
  auto* caption = new QLabel("Output", pnlWork);
  caption->setObjectName("lblOutput");
  layout->addWidget(caption);
  memOutput = new QPlainTextEdit(pnlWork);
  memOutput->setObjectName("memOutput");
  memOutput->setReadOnly(true);
  // A long path wraps where it must instead of widening the page.
  memOutput->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  caption->setBuddy(memOutput);
  layout->addWidget(memOutput, 1);

  btnNext->setVisible(false);
  btnCancel->setVisible(false);
  auto* buttons = static_cast<QHBoxLayout*>(pnlBottom->layout());
  btnStop = new QPushButton("Stop", pnlBottom);
  btnStop->setObjectName("btnStop");
  btnClose = new QPushButton("Close", pnlBottom);
  btnClose->setObjectName("btnClose");
  btnClose->setToolTip("Close wizard and see import results");
  btnSaveConfig = new QPushButton("Save Session", pnlBottom);
  btnSaveConfig->setObjectName("btnSaveConfig");
  btnView = new QPushButton("View", pnlBottom);
  btnView->setObjectName("btnView");
  for (QPushButton* button : {btnStop, btnClose, btnSaveConfig, btnView}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  btnStop->setEnabled(false);
  btnView->setEnabled(false);
  btnSaveConfig->setVisible(RunPageSessionManager() != nullptr);

  Executor = std::make_unique<TConvertSessionExecutor>();
  Outputer = std::make_unique<TProgressConvertOutputer>();
  FMemo = std::make_unique<TRunPageMemo>(memOutput);
  Outputer->SetProgressControls(BarControl(pbConvert), LabelControl(lblMessage), LabelControl(lblNotify),
                                LabelControl(lblPercent), FMemo.get());
  Executor->SetOutputer(Outputer.get());

  connect(btnStop, &QPushButton::clicked, this, [this] { Stop(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnSaveConfig, &QPushButton::clicked, this, [this] { btnSaveConfigClick(); });
  connect(btnView, &QPushButton::clicked, this, [this] { btnViewClick(); });
}

TOutputDlg::~TOutputDlg() = default;

void TOutputDlg::AddProgressBlock(QLabel*& notify, QProgressBar*& bar, QLabel*& percent, QLabel*& message,
                                  const char* suffix) {
  auto* layout = static_cast<QVBoxLayout*>(pnlWork->layout());
  auto name = [suffix](const char* base) { return QString(base).replace("%", suffix); };
  // Labels that show paths shorten them in the middle, and the message wraps: the run page
  // never widens the window, and a message is read whole.
  notify = new TWrappedLabel(pnlWork);
  notify->setObjectName(name("lbl%Notify"));
  layout->addWidget(notify);
  auto* row = new QHBoxLayout();
  bar = new QProgressBar(pnlWork);
  bar->setObjectName(QString(suffix).isEmpty() ? "pbConvert" : "pbBatch");
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  percent = new QLabel(pnlWork);
  percent->setObjectName(name("lbl%Percent"));
  percent->setMinimumWidth(40);
  row->addWidget(bar, 1);
  row->addWidget(percent);
  layout->addLayout(row);
  message = new TElidedLabel(pnlWork);
  message->setObjectName(name("lbl%Message"));
  layout->addWidget(message);
}

TProgressBarControl* TOutputDlg::BarControl(QProgressBar* bar) {
  FBars.push_back(std::make_unique<TQtProgressBar>(bar));
  return FBars.back().get();
}

TLabelControl* TOutputDlg::LabelControl(QLabel* label) {
  FLabels.push_back(std::make_unique<TQtLabel>(label));
  return FLabels.back().get();
}

void TOutputDlg::PreparePage() { FStartPending = true; }

void TOutputDlg::showEvent(QShowEvent* event) {
  TWizardDlg::showEvent(event);
  // Once the page is on screen (and the wizard's loop runs), not inside the showing.
  if (FStartPending && !FActivating) QTimer::singleShot(0, this, [this] { Start(); });
}

void TOutputDlg::Start() {
  if (!FStartPending || FActivating || Closed()) return;
  FActivating = true;
  if (UIServices().AskOkCancel("Start Converting?")) RunConvert();
  FActivating = false;
  FStartPending = false;
  if (FCloseAfterRun) {
    FCloseAfterRun = false;
    btnCloseClick();
  }
}

void TOutputDlg::RunConvert() {
  if (FRunning) return;
  FRunning = true;
  for (QPushButton* button : {btnBack, btnClose, btnSaveConfig, btnView}) button->setEnabled(false);
  btnStop->setEnabled(true);
  btnStop->setFocus();
  // A run reports its own errors only: what an earlier run or a page logged is not its.
  TExceptionStat::Clear();
  Outputer->BeginRun();
  FMemo->BeginRun();
  FStopRequested = false;
  auto* agent = dynamic_cast<TGUIAgent*>(GlobalUIAgent);
  if (agent) agent->RunFailures = [this] { return RunFailures(); };
  FTargetBefore = TargetStamp();
  SetLongStepDisplay([this](const std::string& name) { ShowLongStep(name); });
  const bool stoppedBeforeStart = !WaitForLogReader();
  try {
    if (stoppedBeforeStart) Executor->StopBeforeStart();
    Executor->SetSession(Session);
    Executor->Execute();
  } catch (const std::exception& e) {
    // The executor guards its own run; this is the last net, so the buttons come back.
    TLog::GlobalLogger()->Error(e.what());
    FMemo->AddLine(e.what());
  }
  FLogPipe.Close();  // the run has written its last line
  SetLongStepDisplay(nullptr);
  Outputer->EndRun(FStopRequested);
  if (stoppedBeforeStart) {
    // No item ran to say on the message line that the run was stopped and what it left.
    std::string message = "Stopped.";
    for (const std::string& line : Outputer->ErrorLines()) message += " " + line;
    lblNotify->setText(QString::fromStdString(ShownMessage(message)));
  }
  if (agent) agent->RunFailures = nullptr;
  // The run itself says whether it put its target in place: a target that changed meanwhile
  // may be another run's, written while this one waited for it.
  FTargetWritten = !WrittenTarget().empty();
  for (QPushButton* button : {btnBack, btnClose, btnSaveConfig, btnView}) button->setEnabled(true);
  btnStop->setEnabled(false);
  FRunning = false;
  if (btnClose->isVisible()) btnClose->setFocus();
}

// A step without records (a workbook being saved): the bar runs without an end and the
// progress line names the step until it is over.
void TOutputDlg::ShowLongStep(const std::string& name) {
  if (!name.empty()) {
    FBarBeforeStep = {pbConvert->maximum(), pbConvert->value()};
    FMessageBeforeStep = lblMessage->text();
    pbConvert->setRange(0, 0);
    lblMessage->setText(QString::fromStdString(ShownMessage(name)));
    return;
  }
  pbConvert->setRange(0, FBarBeforeStep.first);
  pbConvert->setValue(FBarBeforeStep.second);
  lblMessage->setText(FMessageBeforeStep);
}

std::string TOutputDlg::RunFailures() const {
  std::string text;
  for (const std::string& line : Outputer->ErrorLines()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Opening a named pipe for writing waits until a program reads it, and nothing could end that
// wait: the run's log pipe is opened without waiting and looked at again while the page
// answers, until a reader comes or Stop ends the wait. Once open, the pipe is held until the
// run has written its last line, so that its reader never finds it without a writer between
// two lines. False when Stop ended the wait.
bool TOutputDlg::WaitForLogReader() {
  // Only the desktop program's runs write the log the Summary names.
  const std::string log = GUIRunning ? Session->GetLogFile() : std::string();
  if (log.empty() || FileFacts(log, true).Kind != fkPipe) return true;
  try {
    // A log that is a file of the run is refused at once, not waited for.
    CheckLogFileAgainstRun(TLogFileRule(log), *Session);
  } catch (const std::exception&) {
    return true;
  }
  int error = 0;
  // Another failure to open it: the run's first line says why.
  if (FLogPipe.OpenToAppendIfRead(log, error) || error != ENXIO) return true;
  Outputer->Clear();  // the last run's lines and progress
  FMemo->AddBeforeRun("Waiting for a program to read the log pipe \"" + log + "\".");
  ShowLongStep("Waiting for a program to read " + log + " ...");
  FWaitingForLog = true;
  FLogPipe.WaitToAppendIfRead(log, error, [this] {
    QCoreApplication::processEvents();
    return !FStopRequested;
  });
  FWaitingForLog = false;
  ShowLongStep("");
  if (!FStopRequested) return true;
  FLogPipe.Close();
  return false;
}

void TOutputDlg::Stop() {
  if (FRunning) FStopRequested = true;
  // A run that waits for a reader of its log has not begun: the wait ends, and with it the run,
  // before its first item.
  if (!FWaitingForLog) Executor->Stop();
  btnClose->setEnabled(true);
}

std::string TOutputDlg::TargetFile() const {
  auto* dest = dynamic_cast<TFileDestOptions*>(Session->DestSetOptions->DestOptions.get());
  return dest ? dest->GetDestFile() : std::string();
}

// Size and time of the one target file; "" when there is none (or one per item).
std::string TOutputDlg::TargetStamp() const {
  namespace fs = std::filesystem;
  if (Session->ConvertTypeOptions->IsNToN()) return "";
  const std::string file = TargetFile();
  std::error_code error;
  if (file.empty() || !fs::is_regular_file(file, error)) return "";
  const auto size = fs::file_size(file, error);
  const auto time = fs::last_write_time(file, error).time_since_epoch().count();
  return std::to_string(size) + "@" + std::to_string(time);
}

void TOutputDlg::btnViewClick() {
  // A target the run left as it was holds another run's rows: not what the user asks for.
  const std::string file = TargetFile();
  const std::string stamp = TargetStamp();
  if (!FTargetWritten && !stamp.empty()) {
    UIServices().ShowMessage("The last run did not write " + file +
                             (stamp == FTargetBefore ? "; it holds what it held before the run." : "."));
    return;
  }
  if (!Viewer) Viewer = GlobalSessionObjectFactory->NewDestDataViewer(Session->ConvertTypeOptions->DestType);
  try {
    Viewer->ShowDest(*Session->DestSetOptions->DestOptions);
  } catch (const std::exception& e) {
    UIServices().ShowError(e.what());
  }
}

void TOutputDlg::btnSaveConfigClick() {
  if (!RunPageSessionManager()) return;
  TSaveablePageSession saveable(*Session);
  RunPageSessionManager()->SaveSession(&saveable);
}

void TOutputDlg::btnCloseClick() {
  if (FRunning || FActivating) {
    // Never inside the engine: stop, and close once the run has returned.
    if (FRunning) Stop();
    FCloseAfterRun = true;
    return;
  }
  if (TSessionManager* manager = RunPageSessionManager()) {
    TSaveablePageSession saveable(*Session);
    if (manager->AskSaveSession(&saveable)) manager->SaveSession(&saveable);
  }
  ClosePage();
}

void TOutputDlg::CloseRequested() { btnCloseClick(); }

void TOutputDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FRunning) {
    Stop();
    event->accept();
    return;
  }
  TWizardDlg::keyPressEvent(event);
}

TOutputAllDlg::TOutputAllDlg() {
  setObjectName("TOutputAllDlg");
  auto* layout = static_cast<QVBoxLayout*>(pnlWork->layout());
  // The file bar sits above the record bar.
  int before = layout->count();
  AddProgressBlock(lblBatchNotify, pbBatch, lblBatchPercent, lblBatchMessage, "Batch");
  for (int i = before, at = 0; i < layout->count(); ++i, ++at) layout->insertItem(at, layout->takeAt(i));
  lblOutput = findChild<QLabel*>("lblOutput");
  BatchOutputer = std::make_unique<TProgressBatchOutputer>();
  std::string sourceType = CurrentConvertTypeOptions ? CurrentConvertTypeOptions->SourceType : std::string();
  BatchOutputer->SetProgressControls(BarControl(pbBatch), LabelControl(lblBatchMessage), LabelControl(lblBatchNotify),
                                     LabelControl(lblBatchPercent), GetSetItemNoun(sourceType));
  Executor->SetBatchOutputer(BatchOutputer.get());
}

TOutputAllDlg::~TOutputAllDlg() { Executor->SetBatchOutputer(nullptr); }

}  // namespace quarlen
