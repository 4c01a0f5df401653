// Progress monitors own the texts, step and timing of a progress display. The run pages
// use the GUI monitor; code that runs without a window uses the mock one.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

class TProgressMonitor {
 public:
  virtual ~TProgressMonitor() = default;
  virtual void SetTotal(int32_t n) = 0;
  virtual void Progress(int32_t n) = 0;
  virtual void SetPosition(int32_t n) = 0;
  virtual void Reset() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowProgressText(const std::string& text) = 0;

  void SetStep(int32_t step) { Step = step == 0 ? 1 : step; }
  void SetEstimated(bool estimated) { Estimated = estimated; }

  double StartTick = 0;
  int32_t Step = 1;
  std::string UnitText;
  bool Estimated = false;
};

// Records between two redraws for an item of `total` rows: 1 below 100 (and for an
// unknown total, -1), 10 below 1000, 100 below 10000, else total/100 rounded up; never
// above `cap`.
int32_t GetProgressStep(int32_t total, int32_t cap);

}  // namespace quarlen
