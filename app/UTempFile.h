// Temporary files beside a file they will replace (a target, a downloaded source): each is
// named after that file, fits the folder's longest name, is locked while its process lives,
// and has the replaced file's owner and permission bits from its first byte. The names are
// numbered slots marked as this program's ("t.csv.quarlen-00000000.tmp"), so the next run into
// the same file finds any a killed run left there, whatever its number, and removes it (one of
// another user's, which it may not remove, it names in the run log with the reason), and never
// takes a user's own file of a similar name for one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/UFileSystem.h"

namespace quarlen {

enum TTempContent { tcEmpty, tcCopyOfFile };

class TTempFile {
 public:
  // Creates a file for reading and writing in the folder of `file` (whose links the caller has
  // followed). `suffix` sets the kinds apart (".tmp", ".part"). Empty, it raises EWriteError
  // naming the folder and the system's reason when the folder takes no new file. With
  // tcCopyOfFile it holds what `file` holds now: a second name of the file where the file
  // system allows one, else a copy; EInOutError when neither can be made.
  TTempFile(const std::string& file, std::string_view suffix, TTempContent content = tcEmpty);
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  // Discards the file unless it was moved.
  ~TTempFile() { Discard(); }

  const std::string& Name() const { return FName; }
  TFileHandle& Handle() { return FHandle; }
  // Renames the file to `target`, replacing what is there; false with the error number.
  bool MoveTo(const std::string& target, int& error);
  // Removes the file. When it cannot be removed (a folder that became read-only), a file of
  // its own is emptied, and either way the name goes into the notes for the run log.
  void Discard();
  // Leaves the file where it is: it is no longer this object's to remove.
  void Forget();

 private:
  // Tries the slots until `take` gets one (0) or fails otherwise (the error number); removes
  // what killed runs left in any slot.
  template <typename TTake>
  int TakeSlot(const std::string& file, std::string_view suffix, TTake take);
  bool StillMine() const;

  std::string FName;
  TFileHandle FHandle;
};

// While one lives (a run holds one), a folder is read for what runs that did not end left in it
// once, when the first temporary file is made there, instead of at every one: a run into
// thousands of targets in one folder reads it once. Without one, the folder is read each time.
class TLeftoverSweep {
 public:
  TLeftoverSweep();
  ~TLeftoverSweep();
  TLeftoverSweep(const TLeftoverSweep&) = delete;
  TLeftoverSweep& operator=(const TLeftoverSweep&) = delete;
};

// The name a backup of `file` gets: the name with ".bak", or when that does not fit the folder,
// the shortened name the temporary files use with ".bak".
std::string BackupNameOf(const std::string& file);

// The file that tells runs into `file` apart while `file` does not exist yet (TTargetLock),
// beside it, under a name marked as this program's.
std::string LockNameOf(const std::string& file);

// Removes `name`, a file of this program's that a run which did not end left behind: only a
// regular file of this user (root: of anyone) that no living process holds, never through a
// link; the run log names it, and one that can not be removed with the reason. With
// `sayWhyKept` such a file of another user is named too. False when it stays.
bool RemoveAbandonedFile(const std::string& name, bool sayWhyKept = false);
// A file this process starts or stops holding for a run (TTargetLock): a second name of it
// that no temporary file of this process has is left from a run that did not end.
void NoteHeldTarget(const TFileFacts& file, bool held);
// The file is held for a run of this process, as it is or as the new content that replaced it.
bool HeldAsTarget(const TFileFacts& file);

// Lines for the run log about the files these routines handled since the last call: a file
// that could not be removed (a problem), a backup under a shortened name, a file a killed run
// left that was removed.
struct TFileNote {
  std::string Text;
  bool Problem = false;
};
std::vector<TFileNote> TakeFileNotes();
void NoteFile(const std::string& text, bool problem);

// A line the run log needs at once rather than after the item: what a waiting run waits for.
// It goes where the running executor sends it; with no run going it joins the notes above.
using TFileNoteSink = std::function<void(const std::string& text)>;
void SetFileNoteSink(TFileNoteSink sink);
void AnnounceFile(const std::string& text);

}  // namespace quarlen
