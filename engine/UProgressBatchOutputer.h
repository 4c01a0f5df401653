// Shows on a run page how many items of a run are done.
#pragma once

#include <memory>

#include "engine/UBatchOutputer.h"
#include "engine/UGUIProgressMonitor.h"

namespace quarlen {

// A batch outputer that reports through its own GUI progress monitor; unlike the convert outputer,
// its SetProgressControls takes a unit text and no memo control.
class TProgressBatchOutputer : public TBatchOutputer {
 public:
  TProgressBatchOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}
  void SetProgressControls(TProgressBarControl* bar, TLabelControl* progressLabel, TLabelControl* messageLabel,
                           TLabelControl* percentLabel, const std::string& unitText);
  void SetSourceItem(const std::string& name) override;
  void SetItemResult(const std::string& word) override;
  void SetItemRecords(int32_t n) override;
  void SetDestItem(const std::string& name) override;
  void BeginBatch(TSessionExecutor* executor) override;
  void SetItemCount(int32_t n) override;
  void EndBatch(int32_t totalRecords) override;

  // Returns the owned monitor by reference; it is made in the constructor and lives only as long
  // as the outputer, so a caller must not keep the reference beyond that.
  TGUIProgressMonitor& GetMonitor() { return *Monitor; }

  std::string SourceItem, DestItem;
  int32_t DoneCount = 0;
  int32_t ItemCount = 0;

 private:
  void Refresh();
  std::unique_ptr<TGUIProgressMonitor> Monitor;
};

}  // namespace quarlen
