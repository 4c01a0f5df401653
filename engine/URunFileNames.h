// The files a run names, as a loaded session or a session file's keys tell them: what its items
// read and what they write, so that its log can be kept out of all of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarlen {

// A folder whose files the run reads: those its mask takes when the run lists it.
struct TSourceFolder {
  std::string Folder;
  std::string Mask;  // "*.csv", "*.*"
  bool Recursive = false;
  std::string MoveToFolder;  // where converted files are moved; "" when they stay
  // The files the listing takes, as the run names them; listed when first asked for, unless
  // given.
  const std::vector<std::string>& Files() const;
  mutable std::optional<std::vector<std::string>> Listed;
};

struct TRunFileNames {
  // The single files read: a source file, a download's local file.
  std::vector<std::string> Sources;
  // The source folders, whose files are read too.
  std::vector<TSourceFolder> SourceFolders;
  // The files the items write (date macros expanded); "" for a target that names no file.
  std::vector<std::string> Targets;
};

}  // namespace quarlen
