// See UAtomicFileWriter.h.
#include "app/UAtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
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

std::set<std::string>& PartlyDelivered() {
  static std::set<std::string> targets;
  return targets;
}

std::string ProblemReplacing(const TReplacedFile& replaced, const std::string& target) {
  if (replaced.Stream || FileFacts(replaced.File, false).Kind != fkRegular || !StickyFolderKeepsName(replaced.File))
    return std::string();
  const fs::path folder = fs::path(replaced.File).parent_path();
  const std::string file =
      replaced.File == target ? std::string("it belongs") : "\"" + replaced.File + "\", the file it leads to, belongs";
  return file + " to another user, and its folder \"" + (folder.empty() ? std::string(".") : folder.string()) +
         "\" lets only a file's owner replace it";
}

[[noreturn]] void RefuseReplacing(const std::string& target, const std::string& problem) {
  throw EWriteError("Cannot write \"" + target + "\": " + problem + ".");
}

}  // namespace

std::string ReplaceProblem(const std::string& target) { return ProblemReplacing(ReplacedFileOf(target), target); }

bool GotPartOfOutput(const std::string& target) { return PartlyDelivered().count(target) > 0; }

void ForgetPartOfOutput(const std::string& target) { PartlyDelivered().erase(target); }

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
    if (const std::string problem = ProblemReplacing(replaced, targetName); !problem.empty())
      RefuseReplacing(targetName, problem);
    FTemp.emplace(FFileName, ".tmp");
    return;
  }
  ForgetPartOfOutput(targetName);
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
      std::optional<TBackupOnReplace> own;
      TBackupOnReplace* backup = TBackupOnReplace::PendingFor(FFileName);
      if (!backup && keepBackup) backup = &own.emplace(FFileName);
      // Putting the file in place is a step: the run page shows it, and a stop up to the
      // replacement leaves the file, and an older backup, as they were.
      std::optional<TLongStep> placing;
      if (!FSideFile) placing.emplace("Saving " + FTargetName + " ...");
      if (backup) backup->Place();
      if (!FSideFile) KeepResponsive();
      TTargetLock::HoldReplacement(FFileName, FTemp->Handle());
      int error = 0;
      if (!FTemp->MoveTo(FFileName, error)) {
        // A file mounted on its own (or from another file system) can not be renamed over.
        if (error != EBUSY && error != EXDEV)
          throw EWriteError("Cannot create file \"" + FTargetName + "\". " + SystemErrorText(error));
        WriteInPlace(backup);
      }
      if (!FSideFile) NoteTargetWritten(FTargetName);
      if (own) own->Keep();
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

// Only the whole new content, written after the backup took its place, goes over the file: a
// failure half-way leaves the earlier content in the backup, which is kept then too.
void TAtomicFileWriter::WriteInPlace(TBackupOnReplace* backup) {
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
  if (!FGathered) {
    if (!FSideFile) NoteTargetWritten(FTargetName);
    return;
  }
  TFileHandle target;
  int error = 0;
  if (!OpenStreamTarget(target, FFileName, FTargetName, error))
    throw EWriteError("Cannot open file \"" + FTargetName + "\". " + SystemErrorText(error));
  size_t taken = 0;
  bool copied = false;
  try {
    copied = target.CopyFrom(FOutput, error, RoomWaitFor(FTargetName), &taken);
  } catch (...) {
    if (taken > 0) PartlyDelivered().insert(FTargetName);
    throw;
  }
  if (!copied) {
    if (taken > 0) PartlyDelivered().insert(FTargetName);
    throw EWriteError("Can not write file: " + FTargetName + " (" + WriteFailureText(error) + ")");
  }
  if (!FSideFile) NoteTargetWritten(FTargetName);
}

TRoomWait TAtomicFileWriter::RoomWait() const { return RoomWaitFor(FTargetName); }

std::string TargetNameProblem(const std::string& target) {
  if (target.find_first_not_of(" \t") == std::string::npos) return "no file is named";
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

namespace {

std::vector<TBackupOnReplace*>& PendingBackups() {
  static std::vector<TBackupOnReplace*> backups;
  return backups;
}

}  // namespace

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
  // Its second name would be another user's file too, which this run could not remove again.
  if (const std::string problem = ProblemReplacing(replaced, targetName); !problem.empty())
    RefuseReplacing(targetName, problem);
  CheckPlace(replaced.File);
  FFileName = replaced.File;
  FBackupName = BackupNameOf(FFileName);
  try {
    FHeld.emplace(FFileName, ".tmp", tcCopyOfFile);
  } catch (const Exception& e) {
    Refuse(e.Message());
  }
  PendingBackups().push_back(this);
}

TBackupOnReplace::~TBackupOnReplace() {
  auto& pending = PendingBackups();
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  if (!FPlaced || FKept) return;
  // Replaced after all, by a caller that did not say so: the backup stays.
  if (!FileFacts(FFileName, false).SameFile(FReplaced)) {
    Keep();
    return;
  }
  // Not replaced: the backup's place goes back to what it held, only while it holds what was
  // put there.
  if (!FileFacts(FBackupName, false).SameFile(FEarlier)) return;
  if (FOlder) {
    PutOlderBack();
    return;
  }
  std::error_code ec;
  fs::remove(FBackupName, ec);
  if (ec) NoteFile("Can not remove \"" + FBackupName + "\", made for a run that did not replace " + FFileName + " (" +
                       ec.message() + ").",
                   true);
}

TBackupOnReplace* TBackupOnReplace::PendingFor(const std::string& file) {
  for (TBackupOnReplace* backup : PendingBackups())
    if (!backup->FPlaced && backup->FFileName == file) return backup;
  return nullptr;
}

void TBackupOnReplace::Refuse(const std::string& reason) {
  throw EInOutError("Can not keep a backup of " + FFileName + " as " + FBackupName + " (" + reason +
                    "); the existing file is left unchanged.");
}

// An older backup is moved aside first: a ".bak" the run may not replace can not be moved
// either, and then nothing has changed. It waits under a temporary name of the file's, which a
// later run into the file removes should this one not end.
void TBackupOnReplace::Place() {
  if (!FHeld || FPlaced) return;
  int error = 0;
  const TFileFacts older = FileFacts(FBackupName, false);
  if (older.Kind == fkFolder) CheckPlace(FFileName);
  if (older.Exists()) {
    try {
      FOlder.emplace(FFileName, ".tmp");
    } catch (const Exception& e) {
      Refuse(e.Message());
    }
    std::error_code ec;
    fs::rename(FBackupName, FOlder->Name(), ec);
    if (ec) {
      FOlder.reset();
      Refuse(ec.message());
    }
    FOlderFacts = older;
    // Held while it waits, so that no other run takes it for one left behind.
    if (older.Kind == fkRegular && FOlderHold.OpenToLook(FOlder->Name(), error) &&
        FOlderHold.Facts().SameFile(older))
      FOlderHold.TryLock();
  }
  FEarlier = FHeld->Handle().Facts();
  FReplaced = FileFacts(FFileName, false);
  if (!FHeld->MoveTo(FBackupName, error)) {
    PutOlderBack();
    Refuse(SystemErrorText(error));
  }
  FHeld.reset();
  FPlaced = true;
}

void TBackupOnReplace::PutOlderBack() {
  if (!FOlder) return;
  const std::string waiting = FOlder->Name();
  std::error_code ec;
  if (FileFacts(waiting, false).SameFile(FOlderFacts)) fs::rename(waiting, FBackupName, ec);
  if (ec)
    NoteFile("The older backup of " + FFileName + " can not return to " + FBackupName + " (" + ec.message() +
                 "); it is in " + waiting + " until the next run into " + FFileName + ".",
             true);
  FOlder.reset();
  FOlderHold.Close();
}

void TBackupOnReplace::Keep() {
  if (!FPlaced) Place();  // a replacement made without it: the backup's place is taken only now
  if (!FPlaced) return;
  FKept = true;
  if (FOlder) {
    const std::string waiting = FOlder->Name();
    std::error_code ec;
    if (FileFacts(waiting, false).SameFile(FOlderFacts)) fs::remove(waiting, ec);
    if (ec) NoteFile("Can not remove the older backup of " + FFileName + ", \"" + waiting + "\" (" + ec.message() + ").", true);
    FOlder.reset();
    FOlderHold.Close();
  }
  if (FBackupName != FFileName + ".bak")
    NoteFile("The backup of " + FFileName + " is " + FBackupName + ": the name with \".bak\" is longer than its folder takes.",
             false);
}

}  // namespace quarlen
