// Progress display of one item on a run page.
#include "engine/UProgressConvertOutputer.h"

#include "app/URtl.h"
#include "app/UAppGlobals.h"
#include "engine/UConvertStatus.h"
#include "text/UStrUtils.h"

namespace quarlen {

void TProgressConvertOutputer::SetProgressControls(TProgressBarControl* bar, TLabelControl* progressLabel,
                                                   TLabelControl* messageLabel, TLabelControl* percentLabel,
                                                   TMemoControl* memo) {
  Monitor->SetControls(bar, progressLabel, messageLabel, percentLabel);
  Memo = memo;
}

void TProgressConvertOutputer::Output(const std::string& text) {
  if (Memo) Memo->AddLine(text);
  TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::Clear() {
  if (Memo) Memo->Clear();
  Monitor->Reset();
}

void TProgressConvertOutputer::DoError() { Output(Status->ErrorText); }

void TProgressConvertOutputer::DoStart() {
  Monitor->StartTick = NowTick();
  Monitor->SetTotal(Status->Total);
  Monitor->SetEstimated(Status->TotalIsEstimate);
  Monitor->SetStep(GetProgressStep(Status->Total, MaxProgressStep));
  Monitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress() { Monitor->Progress(Status->Converted); }

void TProgressConvertOutputer::BeginRun() {
  ClearErrorLines();
  FinishedItems = 0;
}

void TProgressConvertOutputer::EndRun(bool stopped) {
  if (stopped || FinishedItems > 0 || ErrorLines().empty()) return;
  Monitor->ShowMessage("The run failed: " + ErrorLines().front());
}

void TProgressConvertOutputer::DoFinish() {
  ++FinishedItems;
  Monitor->SetTotal(Status->Total);
  // Failed records were read and dealt with too: a finished item fills its bar.
  Monitor->SetPosition(Status->Converted + Status->Errors);
  std::string text = IntToStr(Status->Written()) + " " + Monitor->UnitText +
                     ",    Elapsed: " + FormatElapsedTime(Status->Elapsed(), true);
  if (!Status->SourceDesc.empty() && !Status->DestDesc.empty())
    text += ".    " + Status->SourceDesc + ",    " + Status->DestDesc;
  text += ".    ";
  if (Status->Errors > 0) text += IntToStr(Status->Errors) + " rows can not convert.";
  Monitor->ShowProgressText(text);
  Output(text);
  std::string message = Status->ErrorText.empty() ? std::string() : "Error, please see log.    ";
  message += Status->Message;
  // What failed, after the words above: how many records, the first with its place and
  // reason, and where their rows went; the run's report says it too.
  const std::string failures = Status->FailureSummary();
  if (!failures.empty()) {
    if (!message.empty() && message.back() != ' ') message += ' ';
    message += failures;
    if (!Status->SourceDesc.empty()) AddReportLine(Status->SourceDesc);
    AddReportLine(failures);
  }
  if (!message.empty()) Monitor->ShowMessage(message);
}

}  // namespace quarlen
