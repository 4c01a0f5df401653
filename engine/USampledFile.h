// The engine opens a source twice: for a sample (the columns, which the target is made for)
// and then for the run. A reader that reads the file anew for the run remembers which file
// its sample read, so that the run never reads rows of another file, or of another content,
// under those columns.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

class TInputFile;

// What tells one state of a file from another: its device and number (a file renamed over the
// name is another file) and its size and modification time (a file written to).
struct TFileIdentity {
  uint64_t Device = 0, Number = 0;
  int64_t Size = -1, Modified = 0;
  bool operator==(const TFileIdentity&) const = default;
  // False when the name gives no regular file.
  static bool Of(const std::string& fileName, TFileIdentity& identity);
  // Of the file open in `file`, whatever its name gives now; false when it is no regular file.
  static bool Of(const TInputFile& file, TFileIdentity& identity);
};

class TSampledFile {
 public:
  // At the sample's opening, before it reads: the file's device, number, size and time.
  void Remember(const std::string& fileName);
  // The same with the identity of the file the sample has open (taken from the open file, so
  // that a file renamed over the name just before it was opened is not taken for it); a sample
  // without one (null) leaves the run unchecked.
  void Remember(const std::string& fileName, const TFileIdentity* identity);
  // At the run's opening: raises when the name no longer gives the file the sample read, as
  // it was then (replaced, written to or removed since). Forgets the sample either way; a run
  // without a sample of the same file before it is not checked.
  void Check(const std::string& fileName);
  bool Holds(const std::string& fileName) const { return FHeld && FFileName == fileName; }

 private:
  bool FHeld = false;
  std::string FFileName;
  TFileIdentity FIdentity;
};

}  // namespace quarlen
