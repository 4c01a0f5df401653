// Replacing a file all at once: the new content goes into a temporary file beside the file it
// replaces, which takes the file's place only when it is complete and closed; the replaced
// file becomes the ".bak" at that moment and only then. A failure at any point leaves the old
// file, an older ".bak" included, as it was and no partial file behind.
// A target that is no plain file is never replaced: a pipe or a device (or a process's own
// output, named as /dev/stdout) receives the bytes in order, without a temporary file, rename
// or backup; a link keeps leading where it did, and the file it leads to is the one replaced. A
// file this process may not replace (another user's in a sticky folder) is refused before
// anything is made beside it.
// Two runs into one file take turns: each holds it (TTargetLock) from before it reads or
// writes it until it is replaced or left alone.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/UFileSystem.h"
#include "app/UStreams.h"
#include "app/UTempFile.h"

namespace quarlen {

// What writing `target` replaces: the target itself, or for a link the file its links lead to
// (a relative link read from the link's folder, a dangling one naming the file to make). Stream
// is true for a pipe, a device, or anything reached through a process's descriptors
// (/dev/stdout, /dev/fd/1): that is written as it is. Raises EWriteError for a loop of links.
struct TReplacedFile {
  std::string File;
  bool Stream = false;
};
TReplacedFile ReplacedFileOf(const std::string& target);

// Why `target` can be no file to write, before anything is made for it: no name at all (or
// blanks only), or a name that ends in "/" (or in "/." or "/..") names a folder. "" for a name
// that may be a file's.
std::string TargetNameProblem(const std::string& target);

// Why this process may not replace the file that writing `target` replaces, found before
// anything is made for it: another user's file in a folder whose sticky bit (as on /tmp) lets
// only a file's owner rename or remove it. Neither its second name, which holds the earlier
// content, nor the new content could take its place, and the second name could not be removed
// either. "" when it may, and for a file not there yet, a pipe or a device.
std::string ReplaceProblem(const std::string& target);

// A pipe or a device that got a part, and not all, of the output gathered for it (its reader
// closed it, or a stop ended a wait for room), since an output for it was last begun (a
// TAtomicFileWriter made for it, or ForgetPartOfOutput when a writer begins).
bool GotPartOfOutput(const std::string& target);
void ForgetPartOfOutput(const std::string& target);

// A run's hold on the file it writes, for as long as it reads, writes and replaces it: a second
// run into the same file (by any name or link) waits until the first lets go, saying once in the
// run log that it waits and for which file; a stop of the run ends the wait (EStepStopped). The
// hold is a lock on the file itself, one the program's other runs respect; a file that does not
// exist yet is held through a lock file beside it, marked as this program's and removed again
// (one a killed run left goes with the next run into the file). A pipe or a device is not held,
// nor is a file this process already holds.
class TTargetLock {
 public:
  explicit TTargetLock(const std::string& target);
  ~TTargetLock();
  TTargetLock(const TTargetLock&) = delete;
  TTargetLock& operator=(const TTargetLock&) = delete;

  // The new content is about to take the place of `file`: a file a lock of this process holds is
  // held on in its new form too (`replacement`, locked since it was made), so that no run starts
  // on it before the lock goes.
  static void HoldReplacement(const std::string& file, const TFileHandle& replacement);

 private:
  void WaitFor(const std::string& shown);

  std::string FFile;      // the file held; "" when nothing is
  std::string FLockFile;  // the lock file of a file that did not exist; "" for none
  TFileHandle FHandle;    // the file, or the lock file, locked
  TFileHandle FReplacement;
  bool FWaited = false;
  int FSignalSlot = -1;  // the lock file goes also when a second Ctrl-C ends the program
};

// The file about to be replaced, held under a temporary name until it becomes its ".bak".
// It takes the backup's place just before the replacement (Place), while nothing has changed
// yet, so that a place it can not take (a ".bak" that another user keeps in a shared folder,
// or one fixed in place) refuses the replacement instead of coming to light after it; an older
// backup waits aside meanwhile and goes only once the replacement is in place (Keep). Commit
// uses one, and a writer that replaces a file by other means (the workbook save) makes one for
// the file, which the Commit of that save then places.
class TBackupOnReplace {
 public:
  // Holds nothing when `targetName` leads to no regular file. Raises EInOutError, changing
  // nothing, when the backup cannot be made (EWriteError when the file may not be replaced,
  // ReplaceProblem).
  explicit TBackupOnReplace(const std::string& targetName);
  // Without Keep the held content leaves the backup's place and an older backup returns to it.
  ~TBackupOnReplace();
  TBackupOnReplace(const TBackupOnReplace&) = delete;
  TBackupOnReplace& operator=(const TBackupOnReplace&) = delete;
  // Raises EInOutError when the backup's place is taken by what no file can replace (a folder).
  static void CheckPlace(const std::string& targetName);
  // The one made for `file` (the file a target's links lead to) and not placed yet; nullptr.
  static TBackupOnReplace* PendingFor(const std::string& file);

  // Before the replacement: the held file becomes the backup now. Raises EInOutError, naming
  // the reason, with the file and an older backup as they were, when it can not.
  void Place();
  // The replacement is in place: an older backup goes.
  void Keep();

 private:
  [[noreturn]] void Refuse(const std::string& reason);
  void PutOlderBack();

  std::string FFileName, FBackupName;
  std::optional<TTempFile> FHeld;   // the earlier content, until it is in the backup's place
  std::optional<TTempFile> FOlder;  // the name an older backup waits under
  TFileHandle FOlderHold;           // the older backup, held while it waits
  TFileFacts FEarlier, FOlderFacts;
  TFileFacts FReplaced;  // the file as it was when the backup took its place
  bool FPlaced = false, FKept = false;
};

class TAtomicFileWriter {
 public:
  // How the bytes for a pipe or a device travel: gathered in an unnamed temporary file and
  // written when Commit comes (a format that seeks back in its file), or written as they come.
  enum TStreamWay { swGathered, swDirect };

  // Creates the temporary file (raises EWriteError naming the folder and the system's reason
  // when the folder takes no new file, or the reason the file may not be replaced, and then
  // nothing has changed). A pipe or a device with swDirect is opened for writing: a pipe waits
  // until a program reads it.
  explicit TAtomicFileWriter(const std::string& targetName, TStreamWay way = swGathered);
  // Removes the temporary file unless Commit succeeded.
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // The output as a seekable stream: the temporary file, or the gathered bytes. Commit closes it.
  TFileStream& Stream();
  // The output as a C stream of its own, for a caller with a buffer of its own: the temporary
  // file, or the pipe or device itself. The caller closes it before Commit, and writes it
  // through WriteAllTo with RoomWait: a full pipe then waits for its reader in a step that the
  // run page shows and a stop of the run ends (EStepStopped).
  std::FILE* NewOutput();
  TRoomWait RoomWait() const;
  bool IsStreamTarget() const { return FStreamTarget; }
  // A file beside the run's targets (the bad-row file): putting it in place is no step of the
  // run, which a stop would end, and it is not noted as a written target.
  void SetSideFile() { FSideFile = true; }

  // Closes the Stream (raising when anything could not be written) and puts the new content in
  // place. With `keepBackup` (or a TBackupOnReplace made for the file) the replaced file is kept
  // beside itself as its ".bak" (BackupNameOf; an older one goes); when that cannot be done,
  // EInOutError and nothing changes. A file that no rename can replace (a file mounted on its
  // own) is written over in place after its backup. Up to the replacement a stop of the run
  // (Stop, a signal) raises EStepStopped; from the replacement on the commit is finished and
  // the target noted as written (NoteTargetWritten). On failure the temporary file is removed
  // and the target is untouched.
  void Commit(bool keepBackup = false);

  const std::string& TargetName() const { return FTargetName; }
  // The file replaced: the target, or the file its links lead to.
  const std::string& FileName() const { return FFileName; }
  // "" for a pipe or a device.
  std::string TempName() const { return FTemp ? FTemp->Name() : std::string(); }

 private:
  void WriteInPlace(TBackupOnReplace* backup);
  void Deliver();

  std::string FTargetName, FFileName;
  bool FStreamTarget = false;
  bool FGathered = false;
  std::optional<TTempFile> FTemp;  // beside the replaced file
  TFileHandle FOutput;             // a pipe or device written directly, or the gathered bytes
  std::unique_ptr<TFileStream> FStream;
  bool FCommitted = false;
  bool FSideFile = false;
};

}  // namespace quarlen
