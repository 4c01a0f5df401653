// Run-log line output.
#include "engine/UOutputer.h"

#include <ostream>

#include "app/ULog.h"
#include "app/USecrets.h"

namespace quarlen {

void TOutputer::Output(const std::string& text) {
  if (LogFileName.empty()) return;
  AppendLogLine(LogFileName, text);
}

void TOutputer::OutputError(const std::string& text) {
  Output(text);
  if (ErrorStream) *ErrorStream << MaskSecrets(text) << std::endl;
}

}  // namespace quarlen
