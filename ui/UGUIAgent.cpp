/*
 * Runs the Qt GUI mode. The application object funnels exceptions from event handlers to a handler
 * the agent sets, and Init wires that handler and the error collector's report to ShowError.
 * RunGUI starts the collector, connects the session manager and runs the main window. After the
 * loop ends, it undoes those steps in reverse order.
 */
#include "UGUIAgent.h"

#include <QMessageBox>

#include <iostream>

#include "UExceptionReport.h"
#include "UMainForm.h"
#include "USessionSaveDlg.h"
#include "app/UAppSettings.h"
#include "app/UExceptionStat.h"
#include "app/ULog.h"
#include "app/UQuarlen.h"

namespace quarlen {

TQuarlenApplication::TQuarlenApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuarlenApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (ExceptionHandler) ExceptionHandler(e.what());
  } catch (...) {
    if (ExceptionHandler) ExceptionHandler("Unknown exception");
  }
  // After an exception, the event counts as not handled.
  return false;
}

TGUIAgent::TGUIAgent() : ShowReport(ShowExceptionReport) {}

void TGUIAgent::Init() {
  // Nothing is set when the running application is not a TQuarlenApplication. Both lambdas hold
  // this, so the agent must outlive the event loop and the collector's use.
  if (auto* app = dynamic_cast<TQuarlenApplication*>(QCoreApplication::instance()))
    app->ExceptionHandler = [this](const std::string& message) { HandleException(message); };
  TExceptionStat::ShowReport = [this](const std::string& message) { ShowError(message); };
}

void TGUIAgent::HandleException(const std::string& message) {
  TLog::GlobalLogger()->Error(message);
  ShowError(message);
  TExceptionStat::Clear();
}

void TGUIAgent::RunGUI() {
  TExceptionStat::Init();

  QGuiApplication::setApplicationDisplayName("Quarlen");
  // The application's session manager saves sessions from the run pages.
  auto* app = TApp::HasInstance() ? dynamic_cast<TQuarlen*>(TApp::GetInstance()) : nullptr;
  ConnectSessionManager(app ? app->SessionManager.get() : nullptr);
  {
    // The main window lives in its own scope, so it is destroyed before the session manager is
    // disconnected and the collector finished.
    TMainForm mainForm;
    mainForm.show();
    QApplication::exec();
  }

  ConnectSessionManager(nullptr);
  TExceptionStat::Done();
}

void TGUIAgent::ShowError(const std::string& message) {
  // Without an application or a report function, the message goes to standard error.
  if (!QCoreApplication::instance() || !ShowReport) {
    std::cerr << ShownMessage(message) << std::endl;
    return;
  }
  ShowReport(ShownMessage(message));
}

void TGUIAgent::ReportErrors(const std::string& message) {
  const std::string failures = RunFailures ? RunFailures() : std::string();
  // Failures are appended after a line break, only when there are any.
  TExceptionStat::ReportIfErrors(failures.empty() ? message : message + "\n" + failures);
}

void TGUIAgent::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool TGUIAgent::Confirm(const std::string& message) {
  QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                  QString::fromStdString(ShownMessage(message)), QMessageBox::Ok | QMessageBox::Cancel,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  // Escape answers Cancel, so only an explicit OK confirms.
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace quarlen
