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
  if (LogFileName.empty() || IsLogBroken()) return;
  try {
    FLogFile.Append(LogFileName, lines);
  } catch (const std::exception& e) {
    LogFailed(e.what());
  }
}

bool TOutputer::IsLogBroken() const {
  return !LogFileName.empty() && (FLogBroken || TFailedLogs::Has(LogFileName));
}

// Told where a line that says why something failed goes: the error stream, the run page, the
// error report of a windowed run. The other writers of the file write no more into it either.
void TOutputer::LogFailed(const std::string& failure) {
  FLogBroken = true;
  FLogFile.Close();
  if (!TFailedLogs::Note(LogFileName)) return;
  TLog::GlobalLogger()->Error(failure);
  OutputError(failure);
}

void TOutputer::OutputOutcome(const std::string& text) {
  Output(text);
  EchoOutcome({text});
}

void TOutputer::EchoOutcome(std::initializer_list<std::string_view> lines) {
  if (!ErrorStream || !IsLogBroken()) return;
  for (std::string_view line : lines) *ErrorStream << ShownMessage(line) << '\n';
  ErrorStream->flush();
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
