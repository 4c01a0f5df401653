// Run-log line output.
#include "engine/UOutputer.h"

#include <ostream>

#include "app/ULog.h"

namespace quarlen {

namespace {
constexpr size_t MaxErrorLines = 20;
}

void TOutputer::Output(const std::string& text) { OutputLogLines({text}); }

void TOutputer::OutputLogLines(std::initializer_list<std::string_view> lines) {
  if (LogFileName.empty() || FLogBroken) return;
  try {
    FLogFile.Append(LogFileName, lines);
  } catch (...) {
    FLogBroken = true;
    throw;
  }
}

void TOutputer::AddReportLine(const std::string& text) {
  if (FErrorLines.size() < MaxErrorLines) FErrorLines.push_back(text);
}

void TOutputer::OutputError(const std::string& text) {
  AddReportLine(text);
  Output(text);
  if (ErrorStream) *ErrorStream << ShownMessage(text) << std::endl;
}

}  // namespace quarlen
