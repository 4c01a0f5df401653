// See UAtomicFileWriter.h.
#include "app/UAtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/ULongStep.h"
#include "app/UStopSignals.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;
// How often a waiting run looks again, and lets the user interface and its Stop act.
constexpr auto kWaitStep = std::chrono::milliseconds(50);
// Each turn of taking a lock follows a change another process made to the file's name.
constexpr int kMaxLockTurns = 1000;

std::vector<TTargetLock*>& LiveLocks() {
  static std::vector<TTargetLock*> locks;
  return locks;
}

// Shows `step` on the run page and looks again every kWaitStep until `over` says the wait is
// over; the user interface answers meanwhile, and a stop of the run ends the wait.
template <typename TOver>
void WaitUntil(const std::string& step, TOver over) {
  TLongStep waiting(step);
  do {
    KeepResponsive();
    std::this_thread::sleep_for(kWaitStep);
  } while (!over());
}

// A pipe whose reader has not read what it got yet: once the wait takes a moment, the run page
// shows it, and a stop of the run ends it.
TRoomWait RoomWaitFor(const std::string& shown) {
  auto step = std::make_shared<std::unique_ptr<TLongStep>>();
  return [step, shown](bool full) {
    if (!full) {
      step->reset();
      return;
    }
    if (!*step) *step = std::make_unique<TLongStep>("Waiting for a program to read " + shown + " ...");
    try {
      KeepResponsive();
    } catch (...) {
      step->reset();
      throw;
    }
  };
}

// A pipe that nobody reads makes its writer wait: the run log says so first, and a stop of the
// run ends the wait. Anything else is opened as it is.
bool OpenStreamTarget(TFileHandle& output, const std::string& file, const std::string& shown, int& error) {
  if (FileFacts(file, true).Kind != fkPipe) return output.OpenToAppend(file, error);
  if (output.OpenToAppendIfRead(file, error)) return true;
  if (error != ENXIO) return false;
  AnnounceFile("Waiting for a program to read the pipe \"" + shown + "\".");
  bool opened = false;
  WaitUntil("Waiting for a program to read " + shown + " ...", [&] {
    error = 0;
    opened = output.OpenToAppendIfRead(file, error);
    return opened || error != ENXIO;
  });
  return opened;
}

// A link of the system's process folder (/proc/self/fd/1, reached from /dev/stdout or
// /dev/fd/1): its text is no path ("pipe:[1234]") and the file it opens is another process's
// choice, not a file to replace.
bool IsProcessLink(const std::string& link) {
  std::error_code ec;
  fs::path folder = fs::canonical(fs::absolute(link, ec).parent_path(), ec);
  return !ec && folder.string().rfind("/proc/", 0) == 0;
}

}  // namespace

TReplacedFile ReplacedFileOf(const std::string& target) {
  std::string path = target;
  for (int hop = 0;; ++hop) {
    const TFileFacts facts = FileFacts(path, false);
    if (facts.Kind == fkDevice || facts.Kind == fkPipe || facts.Kind == fkSocket) return {path, true};
    if (facts.Kind != fkLink) return {path, false};
    if (IsProcessLink(path)) return {target, true};
    std::string text;
    if (hop >= kMaxLinks || !ReadLinkText(path, text))
      throw EWriteError("Cannot create file \"" + target + "\". " + SystemErrorText(ELOOP));
    const fs::path next(text);
    path = next.is_absolute() ? text : (fs::path(path).parent_path() / next).string();
  }
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& targetName, TStreamWay way) : FTargetName(targetName) {
  const TReplacedFile replaced = ReplacedFileOf(targetName);
  FFileName = replaced.File;
  FStreamTarget = replaced.Stream;
  if (!FStreamTarget) {
    FTemp.emplace(FFileName, ".tmp");
    return;
  }
  FGathered = way == swGathered;
  int error = 0;
  if (FGathered ? !FOutput.CreateUnnamed(error) : !OpenStreamTarget(FOutput, FFileName, targetName, error))
    throw EWriteError("Cannot open file \"" + targetName + "\". " + SystemErrorText(error));
}

TAtomicFileWriter::~TAtomicFileWriter() {
  // The stream goes first, so that nothing it still buffers lands in a file being removed.
  FStream.reset();
  FTemp.reset();
}

TFileStream& TAtomicFileWriter::Stream() {
  if (!FStream) {
    int error = 0;
    // A pipe or device written directly is open for writing only.
    const char* mode = FTemp || FGathered ? "w+b" : "wb";
    std::FILE* file = FTemp ? FTemp->Handle().NewStream(mode, error) : FOutput.NewStream(mode, error);
    if (!file) throw EWriteError("Cannot create file \"" + FTargetName + "\". " + SystemErrorText(error));
    FStream = std::make_unique<TFileStream>(file, FTargetName);
  }
  return *FStream;
}

std::FILE* TAtomicFileWriter::NewOutput() {
  int error = 0;
  std::FILE* file = FTemp ? FTemp->Handle().NewStream("wb", error) : FOutput.NewStream("wb", error);
  if (!file) throw EWriteError("Cannot create file \"" + FTargetName + "\". " + SystemErrorText(error));
  return file;
}

void TAtomicFileWriter::Commit(bool keepBackup) {
  try {
    if (FStream) FStream->Close();
    FStream.reset();
    if (FStreamTarget) {
      Deliver();
    } else {
      // The permission bits as the replaced file has them now.
      const TFileFacts old = FileFacts(FFileName, true);
      if (old.Kind == fkRegular) FTemp->Handle().TakeOwnerAndMode(old);
      std::optional<TBackupOnReplace> backup;
      if (keepBackup) backup.emplace(FFileName);
      TTargetLock::HoldReplacement(FFileName, FTemp->Handle());
      int error = 0;
      if (!FTemp->MoveTo(FFileName, error)) {
        // A file mounted on its own (or from another file system) can not be renamed over.
        if (error != EBUSY && error != EXDEV)
          throw EWriteError("Cannot create file \"" + FTargetName + "\". " + SystemErrorText(error));
        WriteInPlace(backup);
      }
      if (backup) backup->Keep();
    }
  } catch (...) {
    FStream.reset();
    FTemp.reset();
    FOutput.Close();
    throw;
  }
  FTemp.reset();
  FOutput.Close();
  FCommitted = true;
}

// Only the whole new content, written after the backup was taken, goes over the file: a
// failure half-way leaves the earlier content in the backup, which is kept then too.
void TAtomicFileWriter::WriteInPlace(std::optional<TBackupOnReplace>& backup) {
  LogDebug("\"" + FFileName + "\" can not be renamed over; it is written in place.");
  TFileHandle file;
  int error = 0;
  if (!file.OpenToOverwrite(FFileName, error))
    throw EWriteError("Cannot create file \"" + FTargetName + "\". " + SystemErrorText(error));
  if (file.CopyFrom(FTemp->Handle(), error)) return;
  const std::string failure = "Can not write file: " + FTargetName + " (" + SystemErrorText(error) + ")";
  if (!backup) throw EWriteError(failure);
  backup->Keep();
  throw EWriteError(failure + "; its earlier content is in " + BackupNameOf(FFileName));
}

// The bytes gathered for a pipe or a device; one written directly has them already.
void TAtomicFileWriter::Deliver() {
  if (!FGathered) return;
  TFileHandle target;
  int error = 0;
  if (!OpenStreamTarget(target, FFileName, FTargetName, error))
    throw EWriteError("Cannot open file \"" + FTargetName + "\". " + SystemErrorText(error));
  if (!target.CopyFrom(FOutput, error, RoomWaitFor(FTargetName)))
    throw EWriteError("Can not write file: " + FTargetName + " (" + SystemErrorText(error) + ")");
}

TRoomWait TAtomicFileWriter::RoomWait() const { return RoomWaitFor(FTargetName); }

std::string TargetNameProblem(const std::string& target) {
  if (target.empty()) return std::string();
  const std::string name = fs::path(target).filename().string();
  if (!name.empty() && name != "." && name != "..") return std::string();
  const std::string ending = name.empty() ? "/" : target.size() > name.size() ? "/" + name : name;
  return "a name that ends in \"" + ending + "\" names a folder, not a file";
}

// ---------------------------------------------------------------- TTargetLock

TTargetLock::TTargetLock(const std::string& target) {
  for (int turn = 0; turn < kMaxLockTurns; ++turn) {
    const TReplacedFile replaced = ReplacedFileOf(target);
    if (replaced.Stream) return;
    const TFileFacts facts = FileFacts(replaced.File, false);
    const bool exists = facts.Kind == fkRegular;
    // A folder in the file's place: the write says why it can not be done.
    if (facts.Exists() && !exists) return;
    const std::string held = exists ? replaced.File : LockNameOf(replaced.File);
    // A lock file that a run which did not end left goes, and the log names it; one that can
    // not go is named with the reason.
    if (!exists && FileFacts(held, false).Exists()) RemoveAbandonedFile(held, true);
    int error = 0;
    // A lock file left in place that this user may not write (another user's) is held for
    // reading, and left where it was.
    bool leftInPlace = false;
    if (!(exists ? FHandle.OpenToLock(held, error) : FHandle.OpenOrCreate(held, NewFileMode(), error))) {
      if (exists && (error == ENOENT || error == ELOOP)) continue;  // replaced meanwhile
      const TFileKind lockFile = exists ? fkNone : FileFacts(held, false).Kind;
      const bool lockFileThere = lockFile != fkNone;
      leftInPlace = lockFile == fkRegular && FHandle.OpenToLock(held, error);
      if (!leftInPlace) {
        const std::string text = "\"" + target + "\" is written without a lock: \"" + held + "\" can not be used (" +
                                 SystemErrorText(error) + ").";
        // A folder that takes no new file: the write fails with its own reason.
        if (lockFileThere) NoteFile(text, true);
        else LogDebug(text);
        return;
      }
    }
    // Held by a lock of this process already: a second lock of it would wait for itself.
    if (HeldAsTarget(FHandle.Facts())) {
      FHandle.Close();
      return;
    }
    if (FHandle.TryLock() == lrHeld) WaitFor(target);
    // While this run waited the name may have gone to another file (the other run's new
    // content, or a lock file made again): the lock counts only for the file of that name now.
    if (!FileFacts(held, false).SameFile(FHandle.Facts())) {
      FHandle.Close();
      continue;
    }
    if (!exists && FileFacts(replaced.File, false).Exists()) {
      // Made meanwhile by the run this one waited for: the file itself is held from now on.
      std::error_code ignored;
      if (!leftInPlace) fs::remove(held, ignored);
      FHandle.Close();
      continue;
    }
    FFile = replaced.File;
    if (!exists && !leftInPlace) {
      FLockFile = held;
      FSignalSlot = RemoveOnSecondSignal(held, FHandle.Facts().Device, FHandle.Facts().Number);
    }
    LiveLocks().push_back(this);
    NoteHeldTarget(FHandle.Facts(), true);
    if (exists) RemoveAbandonedFile(LockNameOf(FFile), true);
    return;
  }
  LogDebug("\"" + target + "\" is written without a lock: its name keeps changing.");
  FHandle.Close();
}

TTargetLock::~TTargetLock() {
  auto& locks = LiveLocks();
  locks.erase(std::remove(locks.begin(), locks.end(), this), locks.end());
  if (FFile.empty()) return;
  ForgetOnSecondSignal(FSignalSlot);
  NoteHeldTarget(FHandle.Facts(), false);
  if (FReplacement.IsOpen()) NoteHeldTarget(FReplacement.Facts(), false);
  // Removed while it is still locked, so that no run takes it for a free one.
  if (FLockFile.empty() || !FileFacts(FLockFile, false).SameFile(FHandle.Facts())) return;
  std::error_code ec;
  fs::remove(FLockFile, ec);
  if (ec) NoteFile("Can not remove the lock file \"" + FLockFile + "\" (" + ec.message() + ").", true);
}

void TTargetLock::WaitFor(const std::string& shown) {
  if (!FWaited) AnnounceFile("Waiting for \"" + shown + "\": another run is writing it.");
  FWaited = true;
  WaitUntil("Waiting for " + shown + " ...", [this] { return FHandle.TryLock() != lrHeld; });
}

void TTargetLock::HoldReplacement(const std::string& file, const TFileHandle& replacement) {
  int error = 0;
  for (TTargetLock* lock : LiveLocks())
    if (lock->FFile == file && !lock->FReplacement.IsOpen() && lock->FReplacement.Duplicate(replacement, error))
      NoteHeldTarget(lock->FReplacement.Facts(), true);
}

// ---------------------------------------------------------------- TBackupOnReplace

void TBackupOnReplace::CheckPlace(const std::string& targetName) {
  const TReplacedFile replaced = ReplacedFileOf(targetName);
  if (replaced.Stream) return;
  const std::string backup = BackupNameOf(replaced.File);
  if (FileFacts(backup, false).Kind == fkFolder)
    throw EInOutError("Can not keep a backup of " + replaced.File + " as " + backup +
                      " (a folder of that name is in its place); the existing file is left unchanged.");
}

TBackupOnReplace::TBackupOnReplace(const std::string& targetName) {
  const TReplacedFile replaced = ReplacedFileOf(targetName);
  if (replaced.Stream || FileFacts(replaced.File, true).Kind != fkRegular) return;
  CheckPlace(replaced.File);
  FFileName = replaced.File;
  FBackupName = BackupNameOf(FFileName);
  try {
    FHeld.emplace(FFileName, ".tmp", tcCopyOfFile);
  } catch (const Exception& e) {
    throw EInOutError("Can not keep a backup of " + FFileName + " as " + FBackupName + " (" + e.Message() +
                      "); the existing file is left unchanged.");
  }
}

void TBackupOnReplace::Keep() {
  if (!FHeld) return;
  const std::string held = FHeld->Name();
  int error = 0;
  if (!FHeld->MoveTo(FBackupName, error)) {
    const std::string failure = "\"" + FFileName + "\" was replaced, but its earlier content can not become " +
                                FBackupName + " (" + SystemErrorText(error) + ")";
    // Named only while it is there: one that went is no place to look for the content.
    if (!FileFacts(held, false).SameFile(FHeld->Handle().Facts())) {
      FHeld.reset();
      throw EInOutError(failure + ".");
    }
    FHeld->Forget();
    throw EInOutError(failure + "; it is in " + held + " until the next run into it.");
  }
  if (FBackupName != FFileName + ".bak")
    NoteFile("The backup of " + FFileName + " is " + FBackupName + ": the name with \".bak\" is longer than its folder takes.",
             false);
  FHeld.reset();
}

}  // namespace quarlen
