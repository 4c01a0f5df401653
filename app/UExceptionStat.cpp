// The error-line collector of GUI sessions.
#include "app/UExceptionStat.h"

#include <memory>

#include "app/ULog.h"

namespace quarlen {

std::function<void(const std::string&)> TExceptionStat::ShowReport;

namespace {
// The logger is handed only the raw pointer, so Done removes it from the logger before freeing it.
std::unique_ptr<TMemoryLogAppender> Collector;
}

void TExceptionStat::Init() {
  // A second Init keeps the first collector, so the appender is never added to the logger twice.
  if (Collector) return;
  Collector = std::make_unique<TMemoryLogAppender>();
  Collector->SetErrorLevel();
  Collector->MaxLength = 1024;
  TLog::GlobalLogger()->AddAppender(Collector.get());
}

void TExceptionStat::Done() {
  if (!Collector) return;
  TLog::GlobalLogger()->RemoveAppender(Collector.get());
  Collector.reset();
}

void TExceptionStat::Clear() {
  if (Collector) Collector->Clear();
}

bool TExceptionStat::HasErrors() { return Collector && !Collector->IsEmpty(); }

std::string TExceptionStat::GetText() { return Collector ? Collector->GetText() : std::string(); }

void TExceptionStat::ReportIfErrors(const std::string& message) {
  if (!HasErrors()) return;
  if (ShowReport) ShowReport(message);
  // Cleared even when no ShowReport is installed, so the next conversion starts with no old lines.
  Clear();
}

}  // namespace quarlen
