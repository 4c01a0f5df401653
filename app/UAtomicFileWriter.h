// Replacing a file all at once: the new content goes into a temporary file in the target's
// folder, which is renamed over the target only when it is complete and closed. A failure at
// any point leaves the old target as it was and no partial file behind.
#pragma once

#include <memory>
#include <string>

#include "app/UStreams.h"

namespace quarlen {

class TAtomicFileWriter {
 public:
  // Creates the temporary file beside `targetName` (raises EStreamError when it cannot).
  explicit TAtomicFileWriter(const std::string& targetName);
  // Removes the temporary file unless Commit succeeded.
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // The temporary file, open for reading and writing.
  TFileStream& Stream() { return *FStream; }
  // Closes the temporary file (raising when anything could not be written), gives it the
  // permissions of the file it replaces, and renames it over the target. On failure the
  // temporary file is removed and EStreamError raised; the target is untouched.
  void Commit();

  const std::string& TargetName() const { return FTargetName; }
  const std::string& TempName() const { return FTempName; }

 private:
  std::string FTargetName, FTempName;
  std::unique_ptr<TFileStream> FStream;
  bool FCommitted = false;
};

}  // namespace quarlen
