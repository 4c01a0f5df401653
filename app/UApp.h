// The root of the application class chain: the name and the two modes. Started with at
// least one parameter the program runs the command line without windows; without any it
// runs the GUI through the user-interface agent.
#pragma once

#include <string>
#include <vector>

#include "app/UAppGlobals.h"

namespace quarlen {

class TApp {
 public:
  virtual ~TApp();
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // The singleton; raises Exception "TApp not create." when there is none.
  static TApp* GetInstance();
  static bool HasInstance() { return FInstance != nullptr; }

  virtual bool IsCmdLineMode() const { return !Params.empty(); }
  virtual void InitEngineSettings() {}
  // The whole run; returns the exit status of the process.
  virtual int Run();
  // The command-line run; returns the exit status.
  virtual int RunCmdLine();
  virtual std::string GetVersionText();

  std::string Name;
  std::vector<std::string> Params;

 protected:
  // Raises EAbort when an application already exists; then creates the user-interface
  // agent into GlobalUIAgent and lets it hook the exception event.
  explicit TApp(std::vector<std::string> params);

  static TApp* FInstance;
};

}  // namespace quarlen
