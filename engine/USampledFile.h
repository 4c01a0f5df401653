// The engine opens a source twice: for a sample (the columns, which the target is made for)
// and then for the run. A reader that reads the file anew for the run remembers which file
// its sample read, so that the run never reads rows of another file, or of another content,
// under those columns.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

class TSampledFile {
 public:
  // At the sample's opening, before it reads: the file's device, number, size and time.
  void Remember(const std::string& fileName);
  // At the run's opening: raises when the name no longer gives the file the sample read, as
  // it was then (replaced, written to or removed since). Forgets the sample either way; a run
  // without a sample of the same file before it is not checked.
  void Check(const std::string& fileName);
  bool Holds(const std::string& fileName) const { return FHeld && FFileName == fileName; }

 private:
  struct TIdentity {
    uint64_t Device = 0, Number = 0;
    int64_t Size = -1, Modified = 0;
    bool operator==(const TIdentity&) const = default;
  };
  static bool IdentityOf(const std::string& fileName, TIdentity& identity);

  bool FHeld = false;
  std::string FFileName;
  TIdentity FIdentity;
};

}  // namespace quarlen
