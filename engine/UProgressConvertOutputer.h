// The outputer of a run page: shows the current item's progress through its monitor, and
// writes every output line to the page's memo and to the run log.
#pragma once

#include <memory>

#include "engine/UConvertOutputer.h"
#include "engine/UGUIProgressMonitor.h"

namespace quarlen {

class TProgressConvertOutputer : public TConvertOutputer {
 public:
  TProgressConvertOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}
  void SetProgressControls(TProgressBarControl* bar, TLabelControl* progressLabel, TLabelControl* messageLabel,
                           TLabelControl* percentLabel, TMemoControl* memo);
  void Output(const std::string& text) override;
  void Clear() override;
  void DoError() override;
  void DoMessage() override {}  // the message is shown when the item finishes
  void DoStart() override;
  void DoFinish() override;
  void DoProgress() override;

  TGUIProgressMonitor& GetMonitor() { return *Monitor; }

 private:
  std::unique_ptr<TGUIProgressMonitor> Monitor;
  TMemoControl* Memo = nullptr;
};

}  // namespace quarlen
