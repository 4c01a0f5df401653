// Run-log lines of one item.
#include "engine/ULogConvertOutputer.h"

#include "app/URtl.h"
#include "engine/UConvertStatus.h"
#include "text/UStrUtils.h"

namespace quarlen {

void TLogConvertOutputer::DoError() { Output(Status->ErrorText); }

void TLogConvertOutputer::DoMessage() { Output(Status->Message); }

void TLogConvertOutputer::DoFinish() {
  std::string line =
      IntToStr(Status->Converted) + " records" + "    Elapsed: " + FormatElapsedTime(Status->Elapsed(), true);
  if (Status->Errors > 0) line += ".  " + IntToStr(Status->Errors) + " rows can not convert.";
  if (!Status->SourceDesc.empty() && !Status->DestDesc.empty()) {
    Output(Status->SourceDesc);
    Output(Status->DestDesc);
  }
  Output(line);
}

}  // namespace quarlen
