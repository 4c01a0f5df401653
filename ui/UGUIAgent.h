// The user-interface agent on Qt: the application object that keeps exceptions from
// crossing the event loop, and the agent that runs the GUI mode around the main window.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

#include "app/UUIAgent.h"

namespace quarlen {

// Every event goes through notify; an exception thrown by a handler is caught here and
// handed to ExceptionHandler, so none crosses the event loop.
class TQuarlenApplication : public QApplication {
 public:
  TQuarlenApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  std::function<void(const std::string&)> ExceptionHandler;
};

class TGUIAgent : public TUIAgent {
 public:
  TGUIAgent();
  // Sets the application's exception event to HandleException and lets the error
  // collector show its reports through the error report dialog.
  void Init() override;
  // The error collector around the main window's run. Nothing of an error is written to
  // disk: the debug log in memory holds it, and the error report sends it only when the
  // user asks.
  void RunGUI() override;
  void ShowError(const std::string& message) override;
  // The report of errors logged during a run: `message`, then what RunFailures says failed.
  void ReportErrors(const std::string& message) override;
  void ProcessMessages() override;
  bool Confirm(const std::string& message) override;

  // An exception that reached the event loop: logged at error level on "Global", shown,
  // and the collected error lines forgotten (they have just been reported).
  void HandleException(const std::string& message);

  // The error report; replaced by tests that must not block on a modal dialog.
  std::function<void(const std::string&)> ShowReport;
  // Set by a run page while its run goes: the lines that say what failed and why.
  std::function<std::string()> RunFailures;
};

}  // namespace quarlen
