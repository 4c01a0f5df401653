// File identity by device and number, else by resolved path.
#include "app/USameFileTest.h"

#include <filesystem>

namespace quarlen {

std::string CanonicalPath(const std::string& file) {
  namespace fs = std::filesystem;
  if (file.empty()) return std::string();
  std::error_code error;
  const fs::path whole = fs::absolute(file, error);
  if (error) return std::string();
  fs::path real = fs::canonical(whole, error);
  if (!error) return real.string();
  // A part is missing: the parts in turn, as the system resolves them once the missing folders
  // are made. A part that exists is followed through its links, "." and ".." apply where they
  // stand: "x/../a.csv" is "a.csv" whether "x" exists or not, and a ".." after a link leads to
  // the parent of the folder the link leads to.
  fs::path resolved = whole.root_path();
  for (const fs::path& part : whole.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / part;
    real = fs::canonical(next, error);
    resolved = error ? std::move(next) : std::move(real);
  }
  return resolved.string();
}

TFileFacts FileFactsOnceMade(const std::string& file) {
  const TFileFacts facts = FileFacts(file, true);
  if (facts.Exists()) return facts;
  const std::string path = CanonicalPath(file);
  return path.empty() || path == file ? facts : FileFacts(path, true);
}

TSameFileTest::TSameFileTest(std::string file) : FFile(std::move(file)), FFacts(FileFactsOnceMade(FFile)) {}

bool TSameFileTest::Matches(const std::string& other) const {
  if (FFile.empty() || other.empty()) return false;
  if (FFile == other) return true;
  const TFileFacts facts = FileFactsOnceMade(other);
  if (facts.Exists() || FFacts.Exists()) return facts.SameFile(FFacts);
  // Neither file is made yet: the same path once links, "." and ".." are resolved.
  if (FCanonical.empty()) FCanonical = CanonicalPath(FFile);
  return !FCanonical.empty() && CanonicalPath(other) == FCanonical;
}

}  // namespace quarlen
