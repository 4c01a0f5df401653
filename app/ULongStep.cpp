#include "app/ULongStep.h"

#include <chrono>
#include <cstdint>

#include "app/UAppGlobals.h"
#include "app/UStopSignals.h"
#include "app/UUIAgent.h"

namespace quarlen {

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto PumpInterval = std::chrono::milliseconds(100);

int Depth = 0;
uint64_t StopRequests = 0;
uint64_t StopsAtStart = 0;  // of the outermost step
TClock::time_point LastPump;
bool WrittenInStep = false;  // the outermost step wrote its target

std::string& Written() {
  static std::string target;
  return target;
}

TLongStepDisplay& Display() {
  static TLongStepDisplay display;
  return display;
}

void Pump() {
  LastPump = TClock::now();
  if (GlobalUIAgent) GlobalUIAgent->ProcessMessages();
}

}  // namespace

TLongStep::TLongStep(const std::string& name) {
  if (Depth++ > 0) return;
  StopsAtStart = StopRequests;
  WrittenInStep = false;
  if (Display()) Display()(name);
  Pump();
}

TLongStep::~TLongStep() {
  if (--Depth == 0 && Display()) Display()("");
}

void KeepResponsive() {
  if (Depth == 0) return;
  if (TClock::now() - LastPump >= PumpInterval) Pump();
  PollStopSignal();
  // What is written stays written: the step finishes what follows (the backup, the lock).
  if (WrittenInStep) return;
  // A signal ends every step, also one that began after it: the program is on its way out.
  if (StopRequests != StopsAtStart) throw EStepStopped();
  if (StopSignalled()) {
    NoteStopSignalActed();
    throw EStepStopped();
  }
}

void RequestStepStop() { ++StopRequests; }

void NoteTargetWritten(const std::string& target) {
  Written() = target;
  if (Depth > 0) WrittenInStep = true;
}

const std::string& WrittenTarget() { return Written(); }

void ForgetWrittenTarget() { Written().clear(); }

void SetLongStepDisplay(TLongStepDisplay display) { Display() = std::move(display); }

}  // namespace quarlen
