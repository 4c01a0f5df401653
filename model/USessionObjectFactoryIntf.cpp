// The registration of the option makers.
#include "model/USessionObjectFactoryIntf.h"

#include "app/UExceptions.h"

namespace quarlen {

namespace {
// This stays null until a factory registers itself, and again after
// SetModelObjectFactory(nullptr).
TModelObjectFactoryIntf* GModelFactory = nullptr;
}

void SetModelObjectFactory(TModelObjectFactoryIntf* factory) { GModelFactory = factory; }

TModelObjectFactoryIntf& ModelObjectFactory() {
  // Because this raises instead of returning null, callers can use the reference directly.
  if (!GModelFactory) throw Exception("No session object factory is registered.");
  return *GModelFactory;
}

}  // namespace quarlen
