// See ReadOnlyFolder.h.
#include "support/ReadOnlyFolder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "model/UBatchOptions.h"
#include "support/TestSupport.h"

namespace quarlen::test {

namespace fs = std::filesystem;

bool ReadOnlyFolder::Lock(const std::string& folder) {
  // Releases whatever folder this object still holds, so one object keeps at most one folder
  // locked.
  Unlock();
  // Root ignores permission bits, so for root the lock is the immutable attribute set through
  // chattr; a nonzero exit of chattr fails the lock.
  if (geteuid() == 0) {
    if (RunCommand("chattr +i " + ShellQuote(folder) + " 2>/dev/null") != 0) return false;
  } else {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    if (ec) return false;
  }
  // Recorded before the probe so that the Unlock in the failing branch knows which folder to
  // restore.
  FFolder = folder;
  // Whether it holds: a probe that must fail.
  const std::string probe = folder + "/.probe";
  if (FILE* file = std::fopen(probe.c_str(), "w")) {
    std::fclose(file);
    // Unlocking comes before removing the probe, since a folder that still holds the lock would
    // refuse to drop the probe's name.
    Unlock();
    std::remove(probe.c_str());
    return false;
  }
  return true;
}

void ReadOnlyFolder::Unlock() {
  if (FFolder.empty()) return;
  if (geteuid() == 0) {
    RunCommand("chattr -i " + ShellQuote(FFolder) + " 2>/dev/null");
  } else {
    std::error_code ec;
    fs::permissions(FFolder, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  FFolder.clear();
}

}  // namespace quarlen::test
