/*
 * Builds and tears down the application's owned objects around a self-registering singleton. The
 * constructor records the object in FInstance, and Create makes the session factory, the database
 * factories and then the application objects. A failure there frees everything through Destroy and
 * ends with EAbort. FDestroyed lets Destroy run at most once. Run deletes the object after the
 * base run, so nothing may use it afterwards.
 */
#include "app/UConvertApp.h"

#include "app/UAppGlobals.h"
#include "app/UExceptions.h"
#include "app/UUIAgent.h"

namespace quarlen {

TConvertApp::TConvertApp(std::vector<std::string> params) : TDataApp(std::move(params)) {
  FInstance = this;
}

TConvertApp::~TConvertApp() {
  if (!FDestroyed) {  // freed without FreeInstance: at least drop what is not virtual
    GlobalSessionObjectFactory = nullptr;
    SessionObjectFactory.reset();
  }
  if (FInstance == this) FInstance = nullptr;
}

void TConvertApp::Create() {
  try {
    CreateSessionObjectFactory();
    CreateDBFactories();
    // The global is set only once both factory steps have succeeded.
    GlobalSessionObjectFactory = SessionObjectFactory.get();
    CreateAppObjects();
  } catch (const std::exception& e) {
    Abort(e.what());
  } catch (...) {
    Abort("Unknown exception");
  }
}

void TConvertApp::Abort(const std::string& message) {
  Destroy();
  GlobalUIAgent->ShowError(message);
  throw EAbort();
}

void TConvertApp::Destroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  GlobalSessionObjectFactory = nullptr;
  SessionObjectFactory.reset();
  FreeDBFactories();
  FreeAppObjects();
  if (FInstance == this) FInstance = nullptr;
}

void TConvertApp::FreeInstance() {
  // An instance that is not a TConvertApp, or none, is left alone.
  auto* app = dynamic_cast<TConvertApp*>(FInstance);
  if (!app) return;
  app->Destroy();
  delete app;
}

int TConvertApp::Run() {
  int status = TDataApp::Run();
  // The object is deleted here, so the status is read before this call.
  FreeInstance();
  return status;
}

}  // namespace quarlen
