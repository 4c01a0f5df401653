// See UTempFile.h.
#include "app/UTempFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "app/UExceptions.h"
#include "app/ULog.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {

// More files of one target at once than any real use makes.
constexpr unsigned kMaxSlots = 4096;
// No user names a file so: what is found under such a name is this program's to remove.
constexpr std::string_view kMark = ".quarlen-";
constexpr size_t kSlotLength = kMark.size() + 8;  // the mark and eight hex digits
constexpr std::string_view kLockSuffix = ".quarlen-lock";
constexpr size_t kHashLength = 17;  // "~" and sixteen hex digits

uint64_t NameHash(std::string_view text) {  // FNV-1a: the same on every machine and run
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// `name` when `reserve` more bytes still fit the folder's limit; else as much of its start as
// fits (never half a UTF-8 character) and a hash of the whole name, so that long names that
// begin alike still get names of their own.
std::string FittedName(const std::string& name, size_t limit, size_t reserve) {
  if (name.size() + reserve <= limit) return name;
  size_t keep = limit > reserve + kHashLength ? limit - reserve - kHashLength : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + "~" + Hex(NameHash(name), 16);
}

std::string FolderOf(const std::string& file) {
  fs::path folder = fs::path(file).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// `file` with its name part replaced: the folder stays as the caller wrote it.
std::string Beside(const std::string& file, const std::string& name) {
  return fs::path(file).replace_filename(name).string();
}

std::vector<TFileNote>& FileNotes() {
  static std::vector<TFileNote> notes;
  return notes;
}

TFileNoteSink& NoteSink() {
  static TFileNoteSink sink;
  return sink;
}

// The temporary files of this process, by name: in use whatever their lock says.
std::set<std::string>& LiveNames() {
  static std::set<std::string> names;
  return names;
}

// Temporary files of this process that it could not remove (their folder became read-only),
// by name: named in the log when that failed, and never as left by a run that did not end.
std::map<std::string, TFileFacts>& KeptFiles() {
  static std::map<std::string, TFileFacts> files;
  return files;
}

// The files this process holds for its runs (TTargetLock). Their lock is this process's own,
// so a second name of one with a lock that is "held" need not be in use.
std::vector<TFileFacts>& HeldTargets() {
  static std::vector<TFileFacts> files;
  return files;
}

}  // namespace

bool HeldAsTarget(const TFileFacts& file) {
  for (const TFileFacts& held : HeldTargets())
    if (held.SameFile(file)) return true;
  return false;
}

// A file in a slot that no living process holds was left by a run that did not end.
bool RemoveAbandonedFile(const std::string& name, bool sayWhyKept) {
  // Looked at before it is opened: opening a device may act on it.
  const TFileFacts named = FileFacts(name, false);
  if (named.Kind != fkRegular) return false;
  // One this process made and could not remove: it goes now if it can, and is no leftover of
  // another run either way.
  auto ownKept = KeptFiles().find(name);
  const bool kept = ownKept != KeptFiles().end() && ownKept->second.SameFile(named);
  if (kept) sayWhyKept = false;
  const uint32_t user = EffectiveUser();
  const std::string othersFile =
      "Can not remove \"" + name + "\", left by a run that did not end (it belongs to another user).";
  TFileHandle look;
  int error = 0;
  if (!look.OpenToLook(name, error)) {
    // Another user's that this one may not even read: whether a run still uses it can not be
    // told, but it stays either way, and the log says so.
    if (sayWhyKept && error == EACCES && named.Owner != user && user != 0 && !LiveNames().count(name))
      NoteFile(othersFile, true);
    return false;
  }
  const TFileFacts facts = look.Facts();
  const bool others = facts.Owner != user && user != 0;
  if (facts.Kind != fkRegular || (others && !sayWhyKept) || LiveNames().count(name)) return false;
  // A second name of a target this process holds shows that hold; no other process can have it.
  const TLockResult lock = look.TryLock();
  if (lock == lrUnsupported || (lock == lrHeld && !HeldAsTarget(facts))) return false;
  if (others) {
    NoteFile(othersFile, true);
    return false;
  }
  if (!FileFacts(name, false).SameFile(facts)) return false;
  std::error_code ec;
  fs::remove(name, ec);
  if (kept) {
    if (ec) return false;
    KeptFiles().erase(name);
    NoteFile("Removed the temporary file \"" + name + "\", which could not be removed before.", false);
    return true;
  }
  if (!ec) {
    NoteFile("Removed \"" + name + "\", left by a run that did not end.", false);
    return true;
  }
  NoteFile("Can not remove \"" + name + "\", left by a run that did not end (" + ec.message() + ").", true);
  return false;
}

namespace {

// Whether `name` is a temporary file's name of `stem`: the stem, the mark, eight hex digits as
// this program writes them, and the suffix; nothing else.
bool IsSlotName(std::string_view name, std::string_view stem, std::string_view suffix) {
  if (name.size() != stem.size() + kSlotLength + suffix.size() || !name.starts_with(stem) ||
      !name.substr(stem.size()).starts_with(kMark) || !name.ends_with(suffix))
    return false;
  for (char c : name.substr(stem.size() + kMark.size(), 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The names in a folder that carry the mark, as a sweep found them.
struct TMarkedNames {
  TFileFacts Folder;
  std::vector<std::string> Names;
};

int& SweepScopes() {
  static int scopes = 0;
  return scopes;
}

// The folders read while a TLeftoverSweep lives, with the marked names not yet looked at.
std::vector<TMarkedNames>& ReadFolders() {
  static std::vector<TMarkedNames> folders;
  return folders;
}

void ReadMarkedNames(const std::string& folder, std::vector<std::string>& names) {
  std::error_code ec;
  for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    std::string name = entry->path().filename().string();
    if (name.find(kMark) != std::string::npos) names.push_back(std::move(name));
  }
}

// Removes what runs that did not end left of `file` under any slot's number (a slot far up is
// as likely as the first): the folder is read for them, once while a TLeftoverSweep lives.
void SweepSlots(const std::string& file, std::string_view stem, std::string_view suffix, const std::string& own) {
  const std::string folder = FolderOf(file);
  std::vector<std::string> read;
  std::vector<std::string>* names = &read;
  if (SweepScopes() > 0) {
    const TFileFacts facts = FileFacts(folder, true);
    auto& folders = ReadFolders();
    auto known = std::find_if(folders.begin(), folders.end(),
                              [&](const TMarkedNames& read) { return read.Folder.SameFile(facts); });
    if (known == folders.end()) {
      known = folders.insert(folders.end(), TMarkedNames{facts, {}});
      ReadMarkedNames(folder, known->Names);
    }
    names = &known->Names;
  } else {
    ReadMarkedNames(folder, read);
  }
  std::vector<std::string> found;
  auto mine = std::stable_partition(names->begin(), names->end(),
                                    [&](const std::string& name) { return !IsSlotName(name, stem, suffix); });
  found.assign(std::make_move_iterator(mine), std::make_move_iterator(names->end()));
  names->erase(mine, names->end());
  std::sort(found.begin(), found.end());
  // Another user's, which this run may not remove, is named with the reason.
  for (const std::string& name : found) {
    const std::string path = Beside(file, name);
    if (path != own) RemoveAbandonedFile(path, true);
  }
}

}  // namespace

template <typename TTake>
int TTempFile::TakeSlot(const std::string& file, std::string_view suffix, TTake take) {
  const std::string stem =
      FittedName(fs::path(file).filename().string(), NameLimit(FolderOf(file)), kSlotLength + suffix.size());
  for (unsigned slot = 0; slot < kMaxSlots && FName.empty(); ++slot) {
    const std::string name = Beside(file, stem + std::string(kMark) + Hex(slot, 8) + std::string(suffix));
    int error = 0;
    bool took = take(name, error);
    if (!took && error == EEXIST && RemoveAbandonedFile(name)) took = take(name, error);
    if (!took) {
      if (error == EEXIST) continue;
      return error;
    }
    // Still under its name: a cleanup by another run that came between would have taken it.
    if (!FileFacts(name, false).SameFile(FHandle.Facts())) {
      FHandle.Close();
      continue;
    }
    FName = name;
    LiveNames().insert(FName);
  }
  if (FName.empty()) return EEXIST;
  SweepSlots(file, stem, suffix, FName);
  return 0;
}

TTempFile::TTempFile(const std::string& file, std::string_view suffix, TTempContent content) {
  const TFileFacts old = FileFacts(file, true);
  const bool keepsOld = old.Kind == fkRegular;
  // The replaced file's permission bits from the first byte (the umask may take more away,
  // never add), then its owner and the exact bits before anything is written. The lock tells
  // later runs the file is in use.
  auto create = [&](const std::string& name, int& failure) {
    if (!FHandle.CreateNew(name, keepsOld ? old.Mode : NewFileMode(), failure)) return false;
    if (keepsOld) FHandle.TakeOwnerAndMode(old);
    if (FHandle.TryLock() != lrHeld) return true;
    FHandle.Close();  // a cleanup of another run holds it and will remove it
    failure = EEXIST;
    return false;
  };
  int error = 0;
  if (content == tcEmpty) {
    error = TakeSlot(file, suffix, create);
    if (error != 0) {
      std::error_code ec;
      const fs::path folder = fs::absolute(FolderOf(file), ec).lexically_normal();
      throw EWriteError("Cannot create file \"" + file + "\". No new file can be made in the folder \"" +
                        folder.string() + "\": " + SystemErrorText(error) + ".");
    }
    return;
  }
  // A second name costs nothing and is the file itself. Its lock is the file's, which another
  // run's hold of the same file may have: the hold counts as in use either way.
  error = TakeSlot(file, suffix, [&](const std::string& name, int& failure) {
    if (!TFileHandle::LinkNew(file, name, failure)) return false;
    if (FHandle.OpenToLook(name, failure)) {
      FHandle.TryLock();
      return true;
    }
    std::error_code ignored;
    fs::remove(name, ignored);
    return false;
  });
  if (error == 0) return;
  // A file system without second names, or a file the system will not link for this user:
  // a copy.
  TFileHandle source;
  if (source.OpenToLook(file, error)) {
    error = TakeSlot(file, suffix, [&](const std::string& name, int& failure) {
      if (!create(name, failure)) return false;
      if (FHandle.CopyFrom(source, failure)) return true;
      FHandle.Close();
      std::error_code ignored;
      fs::remove(name, ignored);
      return false;
    });
  }
  if (error != 0) throw EInOutError("Can not keep a copy of \"" + file + "\": " + SystemErrorText(error));
}

bool TTempFile::MoveTo(const std::string& target, int& error) {
  // Only while the name is still this file's: one removed by someone else may have been
  // taken by another temporary file since.
  if (!StillMine()) {
    error = ENOENT;
    return false;
  }
  std::error_code ec;
  fs::rename(FName, target, ec);
  if (ec) {
    error = ec.value();
    return false;
  }
  // Onto a second name of the same file the rename does nothing: this name goes by itself.
  if (StillMine()) fs::remove(FName, ec);
  LiveNames().erase(FName);
  FName.clear();
  FHandle.Close();
  return true;
}

void TTempFile::Discard() {
  if (FName.empty()) return;
  const bool mine = StillMine();
  const std::string name = std::move(FName);
  FName.clear();
  LiveNames().erase(name);
  if (!mine) {
    FHandle.Close();
    return;
  }
  std::error_code ec;
  fs::remove(name, ec);
  if (!ec) {
    FHandle.Close();
    return;
  }
  // Its bytes at least go: a file of its own name only (a second name of the target must
  // keep the target's content).
  int error = 0;
  const TFileFacts facts = FHandle.Facts();
  const bool emptied = facts.Links == 1 && FHandle.Truncate(error);
  FHandle.Close();
  KeptFiles()[name] = facts;
  NoteFile("Can not remove the temporary file \"" + name + "\" (" + ec.message() + ")" +
               (emptied ? "; it was emptied." : "."),
           true);
}

bool TTempFile::StillMine() const { return FileFacts(FName, false).SameFile(FHandle.Facts()); }

void TTempFile::Forget() {
  LiveNames().erase(FName);
  FName.clear();
  FHandle.Close();
}

std::string BackupNameOf(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  return Beside(file, FittedName(name, NameLimit(FolderOf(file)), 4) + ".bak");
}

std::string LockNameOf(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  return Beside(file, FittedName(name, NameLimit(FolderOf(file)), kLockSuffix.size()) + std::string(kLockSuffix));
}

void NoteHeldTarget(const TFileFacts& file, bool held) {
  auto& files = HeldTargets();
  if (held) {
    files.push_back(file);
    return;
  }
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->SameFile(file)) {
      files.erase(it);
      return;
    }
}

TLeftoverSweep::TLeftoverSweep() { ++SweepScopes(); }

TLeftoverSweep::~TLeftoverSweep() {
  if (--SweepScopes() == 0) ReadFolders().clear();
}

void SetFileNoteSink(TFileNoteSink sink) { NoteSink() = std::move(sink); }

void AnnounceFile(const std::string& text) {
  if (!NoteSink()) {
    NoteFile(text, false);
    return;
  }
  LogDebug(text);
  NoteSink()(text);
}

void NoteFile(const std::string& text, bool problem) {
  LogDebug(text);
  FileNotes().push_back({text, problem});
}

std::vector<TFileNote> TakeFileNotes() {
  std::vector<TFileNote> notes;
  notes.swap(FileNotes());
  return notes;
}

}  // namespace quarlen
