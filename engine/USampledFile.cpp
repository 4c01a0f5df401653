// The file a source's sample read, checked when the run opens it.
#include "engine/USampledFile.h"

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

bool TSampledFile::IdentityOf(const std::string& fileName, TIdentity& identity) {
  return GetFileId(fileName, identity.Device, identity.Number) &&
         GetFileStamp(fileName, identity.Size, identity.Modified);
}

void TSampledFile::Remember(const std::string& fileName) {
  FFileName = fileName;
  FHeld = IdentityOf(fileName, FIdentity);
}

void TSampledFile::Check(const std::string& fileName) {
  if (!Holds(fileName)) return;
  FHeld = false;
  TIdentity now;
  if (IdentityOf(fileName, now) && now == FIdentity) return;
  throw Exception("File \"" + fileName +
                  "\" was replaced, changed or removed after its columns were read and before its rows were: "
                  "nothing of it is converted; convert it again when nothing writes to it.");
}

}  // namespace quarlen
