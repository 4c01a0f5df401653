// Whether two names denote one file: what keeps a run from writing into its own sources, its
// log or an earlier item's target.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

// The absolute path once links, "." and ".." are resolved as far as it exists; "" when that
// fails.
std::string CanonicalPath(const std::string& file);

// Whether names denote one file: the same text, two existing paths to the same file (another
// spelling, a relative path, a link), or, for two files not made yet, one path once links,
// "." and ".." are resolved. The file given first is looked at once, each other one once.
class TSameFileTest {
 public:
  explicit TSameFileTest(std::string file);
  bool Matches(const std::string& other) const;

 private:
  std::string FFile;
  bool FExists = false;
  uint64_t FDevice = 0, FNumber = 0;
  mutable std::string FCanonical;  // worked out when first needed
};

}  // namespace quarlen
