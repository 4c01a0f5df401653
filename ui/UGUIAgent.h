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
  // exception.log at error level and the error collector around the main window's run.
  void RunGUI() override;
  void ShowError(const std::string& message) override;
  void ReportErrors(const std::string& message) override;
  void ProcessMessages() override;
  bool Confirm(const std::string& message) override;

  // An exception that reached the event loop: logged at error level on "Global", shown,
  // and the collected error lines forgotten (they have just been reported).
  void HandleException(const std::string& message);

  // The error report; replaced by tests that must not block on a modal dialog.
  std::function<void(const std::string&)> ShowReport;
};

}  // namespace quarlen
