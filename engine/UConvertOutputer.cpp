// Binding of the status events to the outputer's handlers.
#include "engine/UConvertOutputer.h"

#include "engine/UConvertStatus.h"

namespace quarlen {

void TConvertOutputer::AttachStatus(TConvertStatus& status) {
  status.OnStart = [this](TConvertStatus&) { DoStart(); };
  status.OnFinish = [this](TConvertStatus&) { DoFinish(); };
  status.OnError = [this](TConvertStatus&) { DoError(); };
  status.OnMessage = [this](TConvertStatus&) { DoMessage(); };
  status.OnProgress = [this](TConvertStatus&) { DoProgress(); };
}

}  // namespace quarlen
