// Convert status: counters and event firing.
#include "engine/UConvertStatus.h"

#include "app/URtl.h"

namespace quarlen {

namespace {
TTickSource TickSource = nullptr;
}

// Uses the installed tick source when one is set; otherwise it reads GetTickCount64, which counts
// milliseconds.
double NowTick() { return TickSource ? TickSource() : static_cast<double>(GetTickCount64()); }

void SetTickSource(TTickSource source) { TickSource = source; }

void TConvertStatus::Start() {
  Converted = 0;
  Errors = 0;
  Message.clear();
  ErrorText.clear();
  FirstError.clear();
  BadFileName.clear();
  // Kept -1 makes Written fall back to Converted until the run records a partial target.
  Kept = -1;
  StartTick = NowTick();
  Fire(OnStart);
}

void TConvertStatus::Finish() {
  EndTick = NowTick();
  Fire(OnFinish);
}

double TConvertStatus::Elapsed() const { return NowTick() - StartTick; }

std::string TConvertStatus::FailureSummary() const {
  if (Errors <= 0) return "";
  // Errors 3 gives "3 records failed"; Errors 1 gives "1 record failed".
  std::string text = IntToStr(Errors) + (Errors == 1 ? " record" : " records") + " failed";
  if (!FirstError.empty()) {
    // One line: a reason may span several.
    std::string first;
    // Each CR and each LF not preceded by CR becomes one space, so "a\r\nb" and "a\nb" both read
    // "a b".
    for (size_t i = 0; i < FirstError.size(); ++i) {
      const char c = FirstError[i];
      if (c != '\r' && c != '\n') first += c;
      else if (c == '\r' || i == 0 || FirstError[i - 1] != '\r') first += ' ';
    }
    text += (Errors == 1 ? ", at " : ", the first at ") + TrimRight(first);
  }
  // A reason that already ends with a point keeps just that one.
  if (text.back() != '.') text += '.';
  if (!BadFileName.empty()) text += " The bad-row file is " + BadFileName + ".";
  return text;
}

void TConvertStatus::FixTotal() {
  // With Total 100 and Converted 98, no errors set Total to 98, while 2 errors keep 100 unless the
  // total was an estimate.
  if ((Total != Converted && Errors == 0) || TotalIsEstimate) Total = Converted;
}

}  // namespace quarlen
