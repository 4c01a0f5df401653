// File identity by device and number, else by resolved path.
#include "app/USameFileTest.h"

#include <filesystem>

#include "app/URtl.h"

namespace quarlen {

std::string CanonicalPath(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(file, error), error);
  return error ? std::string() : path.string();
}

TSameFileTest::TSameFileTest(std::string file) : FFile(std::move(file)) {
  FExists = GetFileId(FFile, FDevice, FNumber);
}

bool TSameFileTest::Matches(const std::string& other) const {
  if (FFile.empty() || other.empty()) return false;
  if (FFile == other) return true;
  uint64_t device = 0, number = 0;
  const bool exists = GetFileId(other, device, number);
  if (exists || FExists) return exists && FExists && device == FDevice && number == FNumber;
  // Neither file is made yet: the same path once links, "." and ".." are resolved.
  if (FCanonical.empty()) FCanonical = CanonicalPath(FFile);
  return !FCanonical.empty() && CanonicalPath(other) == FCanonical;
}

}  // namespace quarlen
