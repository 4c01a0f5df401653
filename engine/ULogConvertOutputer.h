// The outputer of command-line runs (and of a GUI session's log file): errors, messages
// and a summary per item go to the run log.
#pragma once

#include "engine/UConvertOutputer.h"

namespace quarlen {

class TLogConvertOutputer : public TConvertOutputer {
 public:
  TLogConvertOutputer() = default;
  explicit TLogConvertOutputer(const std::string& logFileName) { SetLogFileName(logFileName); }
  void DoError() override;
  void DoMessage() override;
  void DoStart() override {}
  void DoFinish() override;
  void DoProgress() override {}
};

}  // namespace quarlen
