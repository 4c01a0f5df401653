/*
 * Sets the session object factory from the maker the app services hold, or to null when they hold
 * none.
 */
#include "app/UQuarlenApp.h"

#include "app/UAppServices.h"

namespace quarlen {

void TQuarlenApp::CreateSessionObjectFactory() {
  const auto& make = AppServices().NewSessionObjectFactory;
  SessionObjectFactory = make ? make() : nullptr;
}

}  // namespace quarlen
