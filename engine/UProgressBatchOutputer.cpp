// Item counting of a run page.
#include "engine/UProgressBatchOutputer.h"

#include "app/URtl.h"
#include "engine/UConvertStatus.h"

namespace quarlen {

void TProgressBatchOutputer::SetProgressControls(TProgressBarControl* bar, TLabelControl* progressLabel,
                                                 TLabelControl* messageLabel, TLabelControl* percentLabel,
                                                 const std::string& unitText) {
  // Step 1 is the default, and SetItemCount may raise it later.
  Monitor->SetControls(bar, progressLabel, messageLabel, percentLabel);
  Monitor->UnitText = unitText;
  Monitor->SetStep(1);
}

void TProgressBatchOutputer::BeginBatch(TSessionExecutor*) {
  // Per-batch state starts empty, so a new run counts from zero.
  Monitor->Reset();
  Monitor->StartTick = NowTick();
  SourceItem.clear();
  DestItem.clear();
  DoneCount = 0;
}

void TProgressBatchOutputer::SetItemCount(int32_t n) {
  ItemCount = n;
  Monitor->SetTotal(n);
  // Above 1000 items the step becomes the item count divided by 100, rounded up; 2500 items give
  // 25. The 64-bit sum keeps n + 99 from overflowing.
  if (n > 1000) Monitor->SetStep(static_cast<int32_t>((static_cast<int64_t>(n) + 99) / 100));
}

void TProgressBatchOutputer::SetSourceItem(const std::string& name) {
  SourceItem = name;
  // Clearing the destination keeps Refresh from moving the bar until this item's destination is
  // set.
  DestItem.clear();
}

void TProgressBatchOutputer::SetItemResult(const std::string& word) {
  // Every result other than "Failed" counts as done.
  if (word != "Failed") ++DoneCount;
  Refresh();
}

void TProgressBatchOutputer::SetItemRecords(int32_t) { Refresh(); }

void TProgressBatchOutputer::SetDestItem(const std::string& name) {
  DestItem = name;
  Refresh();
}

void TProgressBatchOutputer::EndBatch(int32_t totalRecords) {
  Monitor->ShowTotalText("Total Records: " + IntToStr(totalRecords));
}

void TProgressBatchOutputer::Refresh() {
  // The bar moves only once both a source and a destination are named.
  if (!SourceItem.empty() && !DestItem.empty()) Monitor->Progress(DoneCount);
}

}  // namespace quarlen
