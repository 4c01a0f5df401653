// The outputer of command-line runs (and of a GUI session's log file): errors, messages
// and a summary per item go to the run log. With an error stream, the error limit, a
// summary with refused rows and the first five record errors of each item go there too, and
// once the log can not be written, every item's summary.
#pragma once

#include "engine/UConvertOutputer.h"

namespace quarlen {

class TLogConvertOutputer : public TConvertOutputer {
 public:
  TLogConvertOutputer() = default;
  explicit TLogConvertOutputer(const std::string& logFileName) { SetLogFileName(logFileName); }
  void DoError() override;
  void DoMessage() override;
  void DoStart() override { FEchoedErrors = 0; }
  void DoFinish() override;
  void DoProgress() override {}

 private:
  int FEchoedErrors = 0;  // record errors of the item that also went to the error stream
};

}  // namespace quarlen
