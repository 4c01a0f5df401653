// Progress bar, progress text, percent and message of a run page.
#include "engine/UGUIProgressMonitor.h"

#include <cstdio>

#include "app/URtl.h"
#include "engine/UConvertStatus.h"
#include "text/UStrUtils.h"

namespace quarlen {

// Any control may be null, and every method checks before using one. Reset then clears the bar and
// all three captions.
void TGUIProgressMonitor::SetControls(TProgressBarControl* bar, TLabelControl* progressLabel,
                                      TLabelControl* messageLabel, TLabelControl* percentLabel) {
  ProgressBar = bar;
  ProgressLabel = progressLabel;
  MessageLabel = messageLabel;
  PercentLabel = percentLabel;
  if (MessageLabel) MessageLabel->SetTextColorBlue();
  UnitText = "records";
  Reset();
}

// -1 marks an unknown total. The bar's maximum then stays 0 until ShowBar raises it.
void TGUIProgressMonitor::SetTotal(int32_t n) {
  TotalUnknown = n == -1;
  if (ProgressBar) ProgressBar->SetMax(TotalUnknown ? 0 : n);
  Total = n;
}

// With an unknown total, the maximum is kept one past the position: at n=40 the max is 41. The
// position is then clamped to 0..max.
void TGUIProgressMonitor::ShowBar(int32_t n) {
  if (!ProgressBar) return;
  if (TotalUnknown) ProgressBar->SetMax(n + 1);
  int32_t max = ProgressBar->GetMax();
  if (n < 0) n = 0;
  if (n > max) n = max;
  ProgressBar->SetPosition(n);
  ProgressBar->Repaint();
}

void TGUIProgressMonitor::ShowPercent(int32_t n) {
  if (!PercentLabel) return;
  char text[32];
  // Divides by Total, so callers call this only when Total is at least 1. For n=250 and Total=1000
  // it shows "25 %".
  std::snprintf(text, sizeof text, "%.0f %%", static_cast<double>(n) * 100.0 / Total);
  PercentLabel->SetCaption(text);
  PercentLabel->Repaint();
}

void TGUIProgressMonitor::Progress(int32_t n) {
  // Only every Step-th record updates the display; n=0 always passes.
  if (n % Step != 0) return;
  ShowBar(n);
  std::string totalText;
  // A total below 1 (unknown or zero) shows "> n" with no percent, and the remaining time is 0.
  if (Total < 1) {
    totalText = "> " + IntToStr(n);
  } else {
    ShowPercent(n);
    totalText = IntToStr(Total);
    if (Estimated) totalText += " (estimated)";
  }
  double elapsed = NowTick() - StartTick;
  double remaining = Total < 1 ? 0 : EstimateRemainingTime(elapsed, n, Total);
  ShowProgressText(IntToStr(n) + " " + UnitText + " / " + totalText + " " + UnitText +
                   "    Elapsed: " + FormatElapsedTime(elapsed, false) +
                   "    Remaining: " + FormatElapsedTime(remaining, false));
}

void TGUIProgressMonitor::SetPosition(int32_t n) {
  ShowBar(n);
  // ShowBar set the maximum to n+1, and this lowers it to n so the bar shows full at the final
  // position.
  if (TotalUnknown && ProgressBar) ProgressBar->SetMax(n);
  if (Total > 0) ShowPercent(n);
}

void TGUIProgressMonitor::Reset() {
  if (ProgressBar) {
    ProgressBar->SetPosition(0);
    ProgressBar->Repaint();
  }
  for (TLabelControl* label : {ProgressLabel, PercentLabel, MessageLabel})
    if (label) {
      label->SetCaption("");
      label->Repaint();
    }
}

void TGUIProgressMonitor::ShowLabel(TLabelControl* label, const std::string& text) {
  if (!label) return;
  label->SetCaption(text);
  label->SetHint(text);
  label->Repaint();
}

void TGUIProgressMonitor::ShowMessage(const std::string& text) { ShowLabel(MessageLabel, text); }

void TGUIProgressMonitor::ShowProgressText(const std::string& text) { ShowLabel(ProgressLabel, text); }

void TGUIProgressMonitor::ShowTotalText(const std::string& text) {
  ShowProgressText((ProgressLabel ? ProgressLabel->GetCaption() : std::string()) + "    " + text);
}

}  // namespace quarlen
