// Third level of the application chain: the session object factory, the database-side
// factories and the application objects, made after construction and freed together with
// the singleton at the end of the run.
#pragma once

#include <memory>

#include "app/UDataApp.h"

namespace quarlen {

class TConvertSessionObjectFactory;

class TConvertApp : public TDataApp {
 public:
  ~TConvertApp() override;

  // The run, then the singleton frees itself: the object is gone when Run returns.
  int Run() override;

  // Frees the singleton, if any: its owned objects first, then the object itself.
  static void FreeInstance();

  virtual void CreateSessionObjectFactory() = 0;
  virtual void CreateDBFactories() = 0;
  virtual void FreeDBFactories() = 0;
  virtual void CreateAppObjects() {}
  virtual void FreeAppObjects() {}

  std::shared_ptr<TConvertSessionObjectFactory> SessionObjectFactory;

 protected:
  // Registers the new object as the singleton.
  explicit TConvertApp(std::vector<std::string> params);
  // Second phase, run by the creator right after construction: the factories and the
  // application objects. A failure is shown through the agent, everything made so far is
  // freed and EAbort ends the start-up.
  void Create();

 private:
  void Destroy();
  [[noreturn]] void Abort(const std::string& message);
  bool FDestroyed = false;
};

}  // namespace quarlen
