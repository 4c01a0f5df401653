// The run log against the run's data files.
#include "app/ULogFileRule.h"

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

TLogFileRule::TLogFileRule(std::string logFile, TLogFileMatch match) : FLogFile(std::move(logFile)), FMatch(match) {
  if (FMatch != lmSameText) FSameFile.emplace(FLogFile);
}

bool TLogFileRule::Is(const std::string& file) const {
  switch (FMatch) {
    case lmSameText:
      return !FLogFile.empty() && file == FLogFile;
    case lmSameFileOrPath:
      return FSameFile->Matches(file) || (!FLogFile.empty() && ExpandFileName(FLogFile) == ExpandFileName(file));
    case lmSameFile:
      break;
  }
  return FSameFile->Matches(file);
}

void TLogFileRule::CheckSource(const std::string& file) const {
  if (Is(file)) throw ELogFileIsSource();
}

void TLogFileRule::CheckSources(std::span<const std::string> sources) const {
  for (const std::string& source : sources) CheckSource(source);
}

void TLogFileRule::CheckDests(std::span<const std::string> dests) const {
  for (const std::string& dest : dests)
    if (Is(dest)) throw ELogFileIsDest();
}

}  // namespace quarlen
