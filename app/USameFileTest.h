// Whether two names denote one file: what keeps a run from writing into its own sources, its
// log or an earlier item's target.
#pragma once

#include <string>

#include "app/UFileSystem.h"

namespace quarlen {

// The absolute path a name leads to, or will lead to once its missing folders are made: links,
// "." and ".." resolved part by part as the system resolves them, so that "x/../a.csv" is the
// path of "a.csv" also while "x" does not exist, and a link to a file not made yet leads to
// where that file will be; "" when that fails.
std::string CanonicalPath(const std::string& file);

// What a name leads to, links followed, or will lead to once its missing folders are made (see
// CanonicalPath); Kind fkNone when there is nothing.
TFileFacts FileFactsOnceMade(const std::string& file);

// How the names of one folder can denote a given file, found by looking at the folder once:
// none of them can, whatever the name; only the file's own name there can; or each must be
// asked (the folder holds links, or the file has names elsewhere).
enum TFolderTest { ftNone, ftOwnName, ftEach };

// Whether names denote one file: the same text, two paths to the same file (another spelling,
// a relative path, a link, a hard link, a path through folders not made yet), or, for two files
// not made yet, one path once links (also links to files not made yet), "." and ".." are
// resolved. The file given first is looked at once; each other name costs a look at its entry,
// and one more only for a link or a name in a folder not made yet.
class TSameFileTest {
 public:
  explicit TSameFileTest(std::string file);
  bool Matches(const std::string& other) const;
  // For a caller with many names in `folder`: with ftNone no name there is the file, with
  // ftOwnName only OwnName() is. Reads the folder's entries once.
  TFolderTest InFolder(const std::string& folder) const;
  // The file's name in the folder it is in (or will be made in), links followed.
  std::string OwnName() const;

 private:
  const std::string& Resolved() const;

  std::string FFile;
  TFileFacts FFacts;
  mutable bool FResolvedKnown = false;
  mutable std::string FResolved;  // CanonicalPath(FFile), worked out when first needed
  // The last folder a name without an entry was looked up in: names of one folder come in runs.
  mutable std::string FLastFolder, FLastFolderPath;
  mutable bool FLastFolderIsFolder = false;
};

}  // namespace quarlen
