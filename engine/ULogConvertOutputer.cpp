// Run-log lines of one item.
#include "engine/ULogConvertOutputer.h"

#include "app/URtl.h"
#include "engine/UConvertStatus.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {
constexpr int MaxEchoedErrors = 5;  // as many as the converter logs at error level
}

void TLogConvertOutputer::DoError() {
  if (FEchoedErrors < MaxEchoedErrors) {
    ++FEchoedErrors;
    OutputError(Status->ErrorText);
  } else {
    Output(Status->ErrorText);
  }
}

void TLogConvertOutputer::DoMessage() {
  if (Status->MessageIsError) OutputError(Status->Message);
  else Output(Status->Message);
}

void TLogConvertOutputer::DoFinish() {
  std::string line =
      IntToStr(Status->Converted) + " records" + "    Elapsed: " + FormatElapsedTime(Status->Elapsed(), true);
  if (Status->Errors > 0) line += ".  " + IntToStr(Status->Errors) + " rows can not convert.";
  const bool named = !Status->SourceDesc.empty() && !Status->DestDesc.empty();
  if (Status->Errors == 0) {
    // One write for the item's lines: a folder of small files writes them for every file.
    if (named) {
      OutputLogLines({Status->SourceDesc, Status->DestDesc, line});
      EchoOutcome({Status->SourceDesc, Status->DestDesc, line});
    } else {
      OutputLogLines({line});
      EchoOutcome({line});
    }
    return;
  }
  if (named) {
    Output(Status->SourceDesc);
    Output(Status->DestDesc);
    EchoOutcome({Status->SourceDesc, Status->DestDesc});
  }
  OutputError(line);
}

}  // namespace quarlen
