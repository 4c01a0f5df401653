// Whether two names denote one file: what keeps a run from writing into its own sources, its
// log or an earlier item's target.
#pragma once

#include <string>

#include "app/UFileSystem.h"

namespace quarlen {

// The absolute path a name leads to, or will lead to once its missing folders are made: links,
// "." and ".." resolved part by part as the system resolves them, so that "x/../a.csv" is the
// path of "a.csv" also while "x" does not exist; "" when that fails.
std::string CanonicalPath(const std::string& file);

// What a name leads to, links followed, or will lead to once its missing folders are made (see
// CanonicalPath); Kind fkNone when there is nothing.
TFileFacts FileFactsOnceMade(const std::string& file);

// Whether names denote one file: the same text, two paths to the same file (another spelling,
// a relative path, a link, a path through folders not made yet), or, for two files not made
// yet, one path once links, "." and ".." are resolved. The file given first is looked at once,
// each other one once.
class TSameFileTest {
 public:
  explicit TSameFileTest(std::string file);
  bool Matches(const std::string& other) const;

 private:
  std::string FFile;
  TFileFacts FFacts;
  mutable std::string FCanonical;  // worked out when first needed
};

}  // namespace quarlen
