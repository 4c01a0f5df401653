// The rule that a run's log is none of the run's data files: no source, no target, and not the
// local file a source is downloaded into, which counts as a source. Appending log lines to one
// of them would corrupt it, so each place that learns of such a file asks this rule.
#pragma once

#include <map>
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

  // True for an empty log file name, which no file is.
  bool IsNone() const { return FLogFile.empty(); }
  // Whether `file` is the log file; never for an empty name.
  bool Is(const std::string& file) const;
  // Whether any of `files` is the log file. Many names in one folder cost one look at the
  // folder, and a look at each name only where the folder holds links.
  bool IsAnyOf(std::span<const std::string> files) const;
  // How `names` names in `folder` can be the log file (see TSameFileTest::InFolder); ftEach for
  // a few names, which are looked at one by one, and for the comparisons that look at no
  // folder. Each folder is looked at once in the rule's life.
  TFolderTest InFolder(const std::string& folder, size_t names) const;
  // True when the log file is not made yet and will be made in `folder`, or with `below` in a
  // folder below it, by the name LogName().
  bool IsMadeLaterIn(const std::string& folder, bool below) const;
  // The log file's name in its folder, links followed.
  std::string LogName() const;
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
  mutable std::map<std::string, TFolderTest> FFolders;
};

}  // namespace quarlen
