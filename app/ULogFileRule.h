// The rule that a run's log is none of the run's data files: no source, no target, and not the
// local file a source is downloaded into, which counts as a source. Appending log lines to one
// of them would corrupt it, so each place that learns of such a file asks this rule.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/USameFileTest.h"

namespace quarlen {

// How a name is compared with the log file's. Each place keeps the comparison it was written
// with, so a name refused before is refused now and no other.
enum TLogFileMatch {
  lmSameFile,        // TSameFileTest: the same file under any spelling or link
  lmSameFileOrPath,  // that, or the same absolute path with "." and ".." folded as text
  lmSameText,        // the very same text
};

class TLogFileRule {
 public:
  // An empty log file name is no file: nothing is refused.
  explicit TLogFileRule(std::string logFile, TLogFileMatch match = lmSameFile);

  // Whether `file` is the log file; never for an empty name.
  bool Is(const std::string& file) const;
  // Raises ELogFileIsSource when `file` (a source, or a download's local file) is the log file.
  void CheckSource(const std::string& file) const;
  // Raises ELogFileIsSource when the log file is one of `sources`.
  void CheckSources(std::span<const std::string> sources) const;
  // Raises ELogFileIsDest when the log file is one of `dests`.
  void CheckDests(std::span<const std::string> dests) const;

 private:
  std::string FLogFile;
  TLogFileMatch FMatch;
  std::optional<TSameFileTest> FSameFile;  // not for lmSameText, which looks at no file
};

}  // namespace quarlen
