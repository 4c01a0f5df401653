// One item's counters, texts and events. The record converter fills it; outputers
// subscribe to its events and turn them into log lines and progress displays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarlen {

class TConvertStatus;
using TConvertStatusEvent = std::function<void(TConvertStatus& sender)>;

class TConvertStatus {
 public:
  void Start();   // resets counters and texts, stamps the start, fires OnStart
  void Finish();  // stamps the end, fires OnFinish
  void DoError() { Fire(OnError); }
  void DoMessage() { Fire(OnMessage); }
  void DoProgress() { Fire(OnProgress); }
  double Elapsed() const;  // milliseconds since Start
  // An estimated total, or an exact one that missed the converted count without errors,
  // becomes the converted count.
  void FixTotal();

  TConvertStatusEvent OnStart, OnFinish, OnError, OnMessage, OnProgress;
  bool TotalIsEstimate = false;
  int32_t Total = 0;  // -1: the reader cannot tell
  int32_t Converted = 0;
  int32_t Errors = 0;
  double StartTick = 0;
  double EndTick = 0;
  std::string Message;
  bool MessageIsError = false;  // the message says why the item stopped (the error limit)
  std::string ErrorText;
  std::string SourceDesc;
  std::string DestDesc;
  // The item's first record error, where and why ("Line 5: <reason>"), and the bad-row file
  // that took its refused rows ("" for none).
  std::string FirstError;
  std::string BadFileName;
  // The records the item's target holds when that is not all it converted: 0 for a target left
  // as it was (a stop, the error limit), the part a pipe got; -1 when it holds them all.
  int32_t Kept = -1;
  // The records the item's target holds, as the run page's line and the run's total count them.
  int32_t Written() const { return Kept >= 0 ? Kept : Converted; }

  // For people, when records failed: how many, the first with its place and reason, and the
  // bad-row file; "" when none failed.
  std::string FailureSummary() const;

 private:
  void Fire(const TConvertStatusEvent& event) {
    if (event) event(*this);
  }
};

// Milliseconds of the monotonic clock, as the status, the converter and the monitors keep
// their ticks. Tests replace the clock to run elapsed-time logic without waiting;
// nullptr restores the steady clock.
double NowTick();
using TTickSource = double (*)();
void SetTickSource(TTickSource source);

}  // namespace quarlen
