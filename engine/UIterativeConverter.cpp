// The record loop, its stop conditions, error reports and the message pump.
#include "engine/UIterativeConverter.h"

#include <algorithm>

#include "app/ULog.h"
#include "app/URtl.h"
#include "app/UStopSignals.h"
#include "app/UUIAgent.h"
#include "app/UAppGlobals.h"

namespace quarlen {

namespace {
constexpr int32_t MaxLoggedErrors = 5;
constexpr double PumpInterval = 1000;  // ms between two message pumps
}  // namespace

TIterativeConverter::TIterativeConverter() : Status(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() { Stop(); }

bool TIterativeConverter::Execute() {
  // What the executor reports when this item fails must not be the previous item's step.
  StepName.clear();
  RecordIndex = 0;
  LimitPassed = false;
  Status->Converted = 0;  // an item that fails before it starts converted nothing
  try {
    Init();
    if (SkipBecauseEmpty()) {
      Status->Converted = 0;
      Status->Errors = 0;
    } else {
      StartConvert();
      ConvertRecords();
      EndConvert();
    }
  } catch (...) {
    // The original failure is what the executor reports; a failing Close must not hide it.
    try {
      Failed();
    } catch (...) {
    }
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
  Close();
  return true;
}

void TIterativeConverter::StartConvert() {
  LoggedErrorCount = 0;
  CalcTotalRows();
  Status->Start();
}

void TIterativeConverter::EndConvert() {
  if (!Stopped) Status->FixTotal();
  Status->Finish();
}

void TIterativeConverter::ConvertRecords() {
  RecordIndex = 0;
  LastPumpTick = NowTick();
  StepName = "HasNext";
  while (HasNext() && !ShouldStop()) {
    StepName = "Next";
    Next();
    StepName = "ConvertOneRecord";
    ConvertOneRecord();
    StepName = "DoAfterConvertSome";
    DoAfterConvertSome(false);
    ++RecordIndex;
  }
  // A last record that passes the limit fails the item as one before others would.
  if (!Stopped) CheckErrorLimit();
  FlushConvert();
}

bool TIterativeConverter::CheckErrorLimit() {
  if (LimitPassed) return true;
  if (MaxErrors <= 0 || Status->Errors <= MaxErrors) return false;
  LimitPassed = true;
  Status->Message = "Maxinum error count (" + IntToStr(MaxErrors) + ") exceeded. ";
  LogDebug(Status->Message);
  Status->MessageIsError = true;
  Status->DoMessage();
  Status->MessageIsError = false;
  return true;
}

bool TIterativeConverter::ShouldStop() {
  PollStopSignal();  // Ctrl-C in a batch run stops it here, as Stop on the run page would
  if (Stopped) return true;
  if (CheckErrorLimit()) return true;
  // No total ends the loop: a reader's record count may be a line count or an estimate, and
  // records past it would be lost without a word. The reader's HasNext ends its records; a
  // row window ends by its own limit.
  int32_t limit = GetRowLimit();
  return limit >= 0 && RecordIndex >= limit;
}

void TIterativeConverter::DoAfterConvertSome(bool final) {
  Status->Converted = std::max(0, RecordIndex - Status->Errors + (final ? 0 : 1));
  Status->DoProgress();
  double now = NowTick();
  if (now - LastPumpTick > PumpInterval) {
    if (GlobalUIAgent) GlobalUIAgent->ProcessMessages();
    LastPumpTick = now;
  }
}

void TIterativeConverter::ReportError(const std::string& text, const std::exception& error) {
  Status->ErrorText = text + "\n" + error.what();
  Status->DoError();
  if (LoggedErrorCount < MaxLoggedErrors) {
    TLog::GlobalLogger()->Error(error.what());
    ++LoggedErrorCount;
  }
}

void TIterativeConverter::ReportErrorAtRecord(int32_t recordIndex, const std::string& message) {
  Status->ErrorText = "On record index " + IntToStr(recordIndex) + ", " + message;
  Status->DoError();
  TLog::GlobalLogger()->Error(message);
}

}  // namespace quarlen
