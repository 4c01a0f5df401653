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
  // A signal ends every step, also one that began after it: the program is on its way out.
  if (StopRequests != StopsAtStart || StopSignalled()) throw EStepStopped();
}

void RequestStepStop() { ++StopRequests; }

void SetLongStepDisplay(TLongStepDisplay display) { Display() = std::move(display); }

}  // namespace quarlen
