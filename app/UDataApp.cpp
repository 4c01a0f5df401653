/*
 * Gives the application singleton as a TDataApp, raising Exception when FInstance is null or of
 * another kind.
 */
#include "app/UDataApp.h"

#include "app/UExceptions.h"

namespace quarlen {

TDataApp* TDataApp::GetDataApp() {
  auto* app = dynamic_cast<TDataApp*>(FInstance);
  if (!app) throw Exception("TDataApp not create.");
  return app;
}

}  // namespace quarlen
