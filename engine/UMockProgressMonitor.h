// A progress monitor that shows nothing, for work done without a window (URL downloads
// of command-line runs).
#pragma once

#include "engine/UProgressMonitor.h"

namespace quarlen {

class TMockProgressMonitor : public TProgressMonitor {
 public:
  void SetTotal(int32_t) override {}
  void Progress(int32_t) override {}
  void SetPosition(int32_t) override {}
  void Reset() override {}
  void ShowMessage(const std::string&) override {}
  void ShowProgressText(const std::string&) override {}
};

}  // namespace quarlen
