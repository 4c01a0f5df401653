// The monitor of the run pages: a progress bar and three labels. The engine sees the
// controls only through the small interfaces below, which the desktop program implements
// on its widgets, so the counting and the texts live (and are tested) without a toolkit.
#pragma once

#include "engine/UProgressMonitor.h"

namespace quarlen {

class TProgressBarControl {
 public:
  virtual ~TProgressBarControl() = default;
  virtual int32_t GetMax() const = 0;
  virtual void SetMax(int32_t max) = 0;
  virtual void SetPosition(int32_t position) = 0;
  virtual void Repaint() = 0;
};

class TLabelControl {
 public:
  virtual ~TLabelControl() = default;
  virtual std::string GetCaption() const = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetHint(const std::string& text) = 0;
  virtual void SetTextColorBlue() = 0;
  virtual void Repaint() = 0;
};

// The run page's output memo.
class TMemoControl {
 public:
  virtual ~TMemoControl() = default;
  virtual void AddLine(const std::string& text) = 0;
  virtual void Clear() = 0;
};

class TGUIProgressMonitor : public TProgressMonitor {
 public:
  void SetControls(TProgressBarControl* bar, TLabelControl* progressLabel, TLabelControl* messageLabel,
                   TLabelControl* percentLabel);
  void SetTotal(int32_t n) override;
  void Progress(int32_t n) override;
  void SetPosition(int32_t n) override;
  void Reset() override;
  void ShowMessage(const std::string& text) override;
  void ShowProgressText(const std::string& text) override;
  void ShowTotalText(const std::string& text);

  TProgressBarControl* ProgressBar = nullptr;
  TLabelControl* ProgressLabel = nullptr;
  TLabelControl* MessageLabel = nullptr;
  TLabelControl* PercentLabel = nullptr;
  int32_t Total = 0;
  bool TotalUnknown = false;

 private:
  void ShowBar(int32_t n);
  void ShowPercent(int32_t n);
  static void ShowLabel(TLabelControl* label, const std::string& text);
};

}  // namespace quarlen
