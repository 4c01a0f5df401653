// Run-log line output.
#include "engine/UOutputer.h"

#include "app/ULog.h"

namespace quarlen {

void TOutputer::Output(const std::string& text) {
  if (LogFileName.empty()) return;
  AppendLogLine(LogFileName, text);
}

}  // namespace quarlen
