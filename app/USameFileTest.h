// Whether two names denote one file: what keeps a run from writing into its own sources, its
// log or an earlier item's target.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

// The absolute path a name leads to, or will lead to once its missing folders are made: links,
// "." and ".." resolved part by part as the system resolves them, so that "x/../a.csv" is the
// path of "a.csv" also while "x" does not exist; "" when that fails.
std::string CanonicalPath(const std::string& file);

// The device and number of the file a name leads to, or will lead to once its missing folders
// are made (see CanonicalPath); false when there is no such file.
bool FileIdOnceMade(const std::string& file, uint64_t& device, uint64_t& number);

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
  bool FExists = false;
  uint64_t FDevice = 0, FNumber = 0;
  mutable std::string FCanonical;  // worked out when first needed
};

}  // namespace quarlen
