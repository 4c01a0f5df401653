// A step of a run that does not pass through the record loop and may take seconds (a
// workbook being written at the end of an item) names itself with a TLongStep, and the code
// doing the work calls KeepResponsive now and then. While a step runs, KeepResponsive lets
// the user interface handle its events at most every tenth of a second, so the run page
// shows the step and its Stop and the window's close act; after a stop of the run (or a stop
// signal, UStopSignals) it raises EStepStopped, so the step ends at once and leaves its target
// as it was. Outside a step it does nothing, so code shared with other callers may call it
// freely.
#pragma once

#include <functional>
#include <string>

#include "app/UExceptions.h"

namespace quarlen {

class EStepStopped : public Exception {
 public:
  EStepStopped() : Exception("Stopped") {}
};

class TLongStep {
 public:
  // Shows `name` (through the display the run page set) and lets it be seen at once.
  explicit TLongStep(const std::string& name);
  ~TLongStep();
  TLongStep(const TLongStep&) = delete;
  TLongStep& operator=(const TLongStep&) = delete;
};

void KeepResponsive();

// A stop of the run (the executor's Stop): a step that began before it ends.
void RequestStepStop();

// A target took its new content (the rename that replaced it, or the last byte a pipe got):
// from that moment its run can no longer leave it as it was, so a stop that comes before the
// item ends is for what follows the item, and KeepResponsive raises no more in the step that
// wrote it. The run forgets it when its next item begins.
void NoteTargetWritten(const std::string& target);
// The target written since ForgetWrittenTarget; "" for none.
const std::string& WrittenTarget();
void ForgetWrittenTarget();

// Shows the name of the running step; "" when it has ended. The run page sets it.
using TLongStepDisplay = std::function<void(const std::string& name)>;
void SetLongStepDisplay(TLongStepDisplay display);

}  // namespace quarlen
