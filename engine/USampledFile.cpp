// The file a source's sample read, checked when the run opens it.
#include "engine/USampledFile.h"

#include <sys/stat.h>

#include "app/UExceptions.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// What the system tells of a file: false for anything but a regular file.
bool IdentityOf(const struct stat& st, TFileIdentity& identity) {
  // Directories, devices and pipes give false here, and identity is then left as it was.
  if (!S_ISREG(st.st_mode)) return false;
  identity.Device = static_cast<uint64_t>(st.st_dev);
  identity.Number = static_cast<uint64_t>(st.st_ino);
  identity.Size = static_cast<int64_t>(st.st_size);
  // Nanoseconds since the epoch, so two writes within one second still differ when the file system
  // keeps sub-second times.
  identity.Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

bool TFileIdentity::Of(const std::string& fileName, TFileIdentity& identity) {
  struct stat st {};
  // An empty name never reaches stat; on any false, identity is not filled in.
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && IdentityOf(st, identity);
}

bool TFileIdentity::Of(const TInputFile& file, TFileIdentity& identity) {
  struct stat st {};
  // A negative handle means nothing is open; fstat describes the open file itself, not what the
  // name gives now.
  return file.Handle() >= 0 && ::fstat(file.Handle(), &st) == 0 && IdentityOf(st, identity);
}

void TSampledFile::Remember(const std::string& fileName) {
  FFileName = fileName;
  // When the name gives no regular file, FHeld is false and a later Check does nothing.
  FHeld = TFileIdentity::Of(fileName, FIdentity);
}

void TSampledFile::Remember(const std::string& fileName, const TFileIdentity* identity) {
  FFileName = fileName;
  FHeld = identity != nullptr;
  if (identity) FIdentity = *identity;
}

void TSampledFile::Check(const std::string& fileName) {
  if (!Holds(fileName)) return;
  // Cleared before comparing, so a remembered sample is checked at most once, even when Check
  // raises.
  FHeld = false;
  TFileIdentity now;
  // Example: same device and number but a size grown from 100 to 120 bytes fails the equality, so
  // it raises.
  if (TFileIdentity::Of(fileName, now) && now == FIdentity) return;
  throw Exception("File \"" + fileName +
                  "\" was replaced, changed or removed after its columns were read and before its rows were: "
                  "nothing of it is converted; convert it again when nothing writes to it.");
}

}  // namespace quarlen
