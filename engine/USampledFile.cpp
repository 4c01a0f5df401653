// The file a source's sample read, checked when the run opens it.
#include "engine/USampledFile.h"

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

bool TFileIdentity::Of(const std::string& fileName, TFileIdentity& identity) {
  return GetFileId(fileName, identity.Device, identity.Number) &&
         GetFileStamp(fileName, identity.Size, identity.Modified);
}

void TSampledFile::Remember(const std::string& fileName) {
  FFileName = fileName;
  FHeld = TFileIdentity::Of(fileName, FIdentity);
}

void TSampledFile::Check(const std::string& fileName) {
  if (!Holds(fileName)) return;
  FHeld = false;
  TFileIdentity now;
  if (TFileIdentity::Of(fileName, now) && now == FIdentity) return;
  throw Exception("File \"" + fileName +
                  "\" was replaced, changed or removed after its columns were read and before its rows were: "
                  "nothing of it is converted; convert it again when nothing writes to it.");
}

}  // namespace quarlen
