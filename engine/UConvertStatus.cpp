// Convert status: counters and event firing.
#include "engine/UConvertStatus.h"

#include "app/URtl.h"

namespace quarlen {

namespace {
TTickSource TickSource = nullptr;
}

double NowTick() { return TickSource ? TickSource() : static_cast<double>(GetTickCount64()); }

void SetTickSource(TTickSource source) { TickSource = source; }

void TConvertStatus::Start() {
  Converted = 0;
  Errors = 0;
  Message.clear();
  ErrorText.clear();
  StartTick = NowTick();
  Fire(OnStart);
}

void TConvertStatus::Finish() {
  EndTick = NowTick();
  Fire(OnFinish);
}

double TConvertStatus::Elapsed() const { return NowTick() - StartTick; }

void TConvertStatus::FixTotal() {
  if ((Total != Converted && Errors == 0) || TotalIsEstimate) Total = Converted;
}

}  // namespace quarlen
