// Replacing a file all at once: the new content goes into a temporary file in the target's
// folder, which is renamed over the target only when it is complete and closed. A failure at
// any point leaves the old target as it was and no partial file behind.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/UStreams.h"

namespace quarlen {

class TAtomicFileWriter {
 public:
  // Creates the temporary file beside `targetName` (raises EStreamError when it cannot).
  explicit TAtomicFileWriter(const std::string& targetName);
  // The same for a caller with a stream of its own: `create` must create the file of the
  // name it is given exclusively (raising when that name exists or cannot be made). Stream()
  // is then not available, and the caller closes its stream before Commit.
  TAtomicFileWriter(const std::string& targetName, const std::function<void(const std::string&)>& create);
  // Removes the temporary file unless Commit succeeded.
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // The temporary file, open for reading and writing.
  TFileStream& Stream() { return *FStream; }
  // Closes the temporary file (raising when anything could not be written), gives it the
  // permissions of the file it replaces, and renames it over the target. With a
  // `backupName`, the file being replaced is kept under that name first (an older file of
  // that name goes); when it can be neither linked nor copied there, raises EInOutError and
  // changes nothing. On failure the temporary file is removed and the target is untouched.
  void Commit(const std::string& backupName = std::string());

  const std::string& TargetName() const { return FTargetName; }
  const std::string& TempName() const { return FTempName; }

 private:
  void KeepBackup(const std::string& backupName);

  std::string FTargetName, FTempName;
  std::unique_ptr<TFileStream> FStream;
  bool FCommitted = false;
};

}  // namespace quarlen
