// The files a run names, as a loaded session or a session file's keys tell them: what its items
// read and what they write, so that its log can be kept out of all of them.
#pragma once

#include <string>
#include <vector>

namespace quarlen {

// A folder whose files the run reads: those its mask takes when the run lists it.
struct TSourceFolder {
  std::string Folder;
  std::string Mask;  // "*.csv", "*.*"
  bool Recursive = false;
};

struct TRunFileNames {
  // Every file read: a single source, each file of a source folder, a download's local file.
  std::vector<std::string> Sources;
  // The source folders, whose listing at the run's start is not made yet.
  std::vector<TSourceFolder> SourceFolders;
  // The files the items write (date macros expanded); "" for a target that names no file.
  std::vector<std::string> Targets;
  // Where converted source files are moved after the run.
  std::vector<std::string> MovedTo;
};

}  // namespace quarlen
