// The engine's only way to the user interface: start the GUI, report an error, give the
// interface time during long work and ask a yes/no question. The desktop program installs
// a Qt agent; batch runs and tests use the headless one.
#pragma once

#include <string>

#include "app/ULog.h"

namespace quarlen {

class TUIAgent {
 public:
  virtual ~TUIAgent() = default;
  // Routes exceptions that reach the event loop to the agent's handler.
  virtual void Init() = 0;
  // Runs the GUI mode until the main window closes.
  virtual void RunGUI() = 0;
  // Shows the error report for the message.
  virtual void ShowError(const std::string& message) = 0;
  // Shows the error report only when error lines were collected during the GUI session.
  virtual void ReportErrors(const std::string& message) = 0;
  virtual void ProcessMessages() = 0;
  // OK/Cancel box; true only for OK.
  virtual bool Confirm(const std::string& message) = 0;
};

// No windows: errors go to stderr, questions are answered "Cancel", nothing else happens.
class THeadlessUIAgent : public TUIAgent {
 public:
  void Init() override {}
  void RunGUI() override;
  void ShowError(const std::string& message) override;
  void ReportErrors(const std::string& message) override;
  void ProcessMessages() override {}
  bool Confirm(const std::string&) override { return false; }
};

}  // namespace quarlen
