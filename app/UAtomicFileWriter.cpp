// See UAtomicFileWriter.h.
#include "app/UAtomicFileWriter.h"

#include <cerrno>
#include <filesystem>

#include "app/UExceptions.h"
#include "app/ULog.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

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
  if (FGathered ? !FOutput.CreateUnnamed(error) : !FOutput.OpenToAppend(FFileName, error))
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
  if (!target.OpenToAppend(FFileName, error))
    throw EWriteError("Cannot open file \"" + FTargetName + "\". " + SystemErrorText(error));
  if (!target.CopyFrom(FOutput, error))
    throw EWriteError("Can not write file: " + FTargetName + " (" + SystemErrorText(error) + ")");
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
    FHeld->Forget();
    throw EInOutError("\"" + FFileName + "\" was replaced, but its earlier content can not become " + FBackupName +
                      " (" + SystemErrorText(error) + "); it is in " + held + " until the next run into it.");
  }
  if (FBackupName != FFileName + ".bak")
    NoteFile("The backup of " + FFileName + " is " + FBackupName + ": the name with \".bak\" is longer than its folder takes.",
             false);
  FHeld.reset();
}

}  // namespace quarlen
