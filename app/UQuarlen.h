// The final application class: creates the singleton on the first request and owns the
// product's application objects (session manager and batch-file dialog creator).
#pragma once

#include <memory>

#include "app/UQuarlenApp.h"

namespace quarlen {

class TSessionManager;
class TLogonBatchFileCreator;

class TQuarlen : public TQuarlenApp {
 public:
  // Raises EAbort when an application already exists.
  explicit TQuarlen(std::vector<std::string> params);
  // The singleton, created with ProgramParams on the first call. Raises EAbort when the
  // start-up fails (the failure has been shown through the agent).
  static TQuarlen* GetInstance();

  void CreateAppObjects() override;
  void FreeAppObjects() override;

  std::shared_ptr<TLogonBatchFileCreator> BatchFileCreator;
  std::shared_ptr<TSessionManager> SessionManager;
};

}  // namespace quarlen
