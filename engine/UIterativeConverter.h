// The record loop of one item: a fixed sequence of hooks around the loop, the status with
// its counters and events, the error limit, the error reports, and the message pump that
// keeps the user interface (and its stop button) alive during a long item.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/UConvertStatus.h"

namespace quarlen {

class TIterativeConverter {
 public:
  TIterativeConverter();
  virtual ~TIterativeConverter();
  TIterativeConverter(const TIterativeConverter&) = delete;
  TIterativeConverter& operator=(const TIterativeConverter&) = delete;

  // Converts the item; Close always runs. Exceptions other than per-record ones leave it.
  bool Execute();
  void Stop() { Stopped = true; }
  bool IsStopped() const { return Stopped; }
  // Clears a stop request; the executor calls it when a run starts. A stop is not cleared
  // between the items of a run, so a request that arrives while an item is being set up
  // still ends it.
  void ResetStop() { Stopped = false; }

  // The item had more record errors than allowed: the error limit stopped it (or its last
  // record passed the limit). Such an item has failed, and its target is not written.
  bool ErrorLimitPassed() const { return LimitPassed; }

  TConvertStatus& GetStatus() { return *Status; }
  int32_t GetRecordIndex() const { return RecordIndex; }
  const std::string& GetStepName() const { return StepName; }

 protected:
  virtual void Init() {}
  virtual void StartConvert();
  virtual void FlushConvert() {}
  virtual void EndConvert();
  virtual void Close() {}
  // An exception is leaving Execute (before Close runs).
  virtual void Failed() {}
  virtual bool SkipBecauseEmpty() { return false; }
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual void CalcTotalRows() = 0;
  // The most records the item may take, whatever the total says; -1 for no such bound.
  virtual int32_t GetRowLimit() { return -1; }

  // Sets the error text, fires the error event and logs the first five messages of an item.
  void ReportError(const std::string& text, const std::exception& error);
  // An error that belongs to the item rather than a record (the bad-row file notice), naming
  // the record index it points to.
  void ReportErrorAtRecord(int32_t recordIndex, const std::string& message);

  double LastPumpTick = 0;
  bool Stopped = false;
  int32_t MaxErrors = 0;  // 0 or less: no limit
  std::unique_ptr<TConvertStatus> Status;
  int32_t LoggedErrorCount = 0;
  int32_t RecordIndex = 0;
  std::string StepName;
  bool LimitPassed = false;

 private:
  void ConvertRecords();
  bool ShouldStop();
  // True once the errors passed the limit, which the status says (once).
  bool CheckErrorLimit();
  void DoAfterConvertSome(bool final);
};

}  // namespace quarlen
