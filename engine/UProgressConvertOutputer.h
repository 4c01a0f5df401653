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
  // Before a run: forgets the failures and finished items of the last one.
  void BeginRun();
  // After a run: one in which no item got to its end (every item failed, or the run before
  // its first item) says on the message line that it failed, and the first reason. A stopped
  // run did not fail.
  void EndRun(bool stopped);

  TGUIProgressMonitor& GetMonitor() { return *Monitor; }

 private:
  int32_t FinishedItems = 0;
  std::unique_ptr<TGUIProgressMonitor> Monitor;
  TMemoControl* Memo = nullptr;
};

}  // namespace quarlen
