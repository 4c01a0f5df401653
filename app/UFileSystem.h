// The operating system's file calls that replacing a target needs, kept in this one place:
// what a path names, links, exclusive creation, locks, owner and mode (and the sticky folder's
// rule), sizes, pipes, and the longest name a folder takes. Everything else reaches files
// through the standard library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace quarlen {

enum TFileKind { fkNone, fkRegular, fkFolder, fkLink, fkDevice, fkPipe, fkSocket };

struct TFileFacts {
  TFileKind Kind = fkNone;
  uint32_t Mode = 0;  // the permission bits
  uint32_t Owner = 0, Group = 0;
  uint64_t Device = 0, Number = 0;
  uint64_t Links = 0;  // names the file has
  bool Exists() const { return Kind != fkNone; }
  bool SameFile(const TFileFacts& other) const {
    return Exists() && other.Exists() && Device == other.Device && Number == other.Number;
  }
};

// What `path` names: the link itself, or with `follow` what the links lead to. Kind fkNone
// when there is nothing (a dangling link followed included).
TFileFacts FileFacts(const std::string& path, bool follow);
// The text a link holds; false when `path` is no link.
bool ReadLinkText(const std::string& path, std::string& text);
// Whether an entry of the folder is a link, in one reading of the folder that looks at no
// entry's file (only at an entry whose kind the listing does not give). Also true when the
// folder cannot be read.
bool FolderHoldsLink(const std::string& folder);
// Whether this process may write the file (asked of the system, the file is not opened: opening
// a pipe or a device has effects of its own). "" when it may, else the system's reason.
std::string WriteAccessProblem(const std::string& path);
// The longest file name the folder takes, in bytes.
size_t NameLimit(const std::string& folder);
// The permission bits a new file of this process gets: 0666 less the umask.
uint32_t NewFileMode();
uint32_t EffectiveUser();
// Whether the sticky bit of the folder of `path` (as on /tmp) keeps this process from renaming
// or removing that name: in such a folder only the file's owner, the folder's owner or a
// process that may act as any file's owner (root, as a rule) may. False when `path` names
// nothing.
bool StickyFolderKeepsName(const std::string& path);
// The system's text for an error number.
std::string SystemErrorText(int error);
// Why a write failed, as the user needs to read it: a pipe whose reader has closed it says so.
std::string WriteFailureText(int error);

// A write into a pipe whose reader has closed it fails (EPIPE), and the writer says so, instead
// of ending the program with SIGPIPE. The programs this one starts get the signal's usual action
// back as they start: the handler that catches it does not outlive an exec, as an ignored signal
// would. A signal ignored when the program started stays ignored.
void FailWritesToClosedPipes();

enum TLockResult { lrTaken, lrHeld, lrUnsupported };

// How a write goes on while a pipe is full (its reader reads more slowly than the run writes,
// or not at all for now): called with true every tenth of a second or so until the reader has
// made room, and then once with false. It may raise to give the write up.
using TRoomWait = std::function<void(bool full)>;

// An open file of the system, closed when the object goes. Each opening call returns false and
// sets `error` (an error number) when the system refuses.
class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle() { Close(); }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  // A file that must not exist yet under any kind (a link of that name included), for reading
  // and writing, with the permission bits `mode` from its first byte (the umask applies).
  bool CreateNew(const std::string& path, uint32_t mode, int& error);
  // A second name of an existing file: `path` must not exist yet.
  static bool LinkNew(const std::string& existing, const std::string& path, int& error);
  // An existing file, written at its end: how a pipe, a device or another program's output is
  // written. Waits, as every writer of a pipe does, until a program reads it.
  bool OpenToAppend(const std::string& path, int& error);
  // An existing file written from its start, its content cut away.
  bool OpenToOverwrite(const std::string& path, int& error);
  // A pipe that a program reads now, written at its end; false with ENXIO while nobody reads it,
  // where OpenToAppend would wait. It is written without blocking: a write into it waits for
  // room as its TRoomWait says.
  bool OpenToAppendIfRead(const std::string& path, int& error);
  // The same, looked at again every 50 ms while nobody reads the pipe, for as long as
  // `keepWaiting` (asked before each look; it may let a window answer) says to wait. False when
  // it did not open: `error` says why, 0 when `keepWaiting` ended the wait.
  bool WaitToAppendIfRead(const std::string& path, int& error, const std::function<bool()>& keepWaiting);
  // An existing file for reading, never through a link and without waiting for a pipe.
  bool OpenToLook(const std::string& path, int& error);
  // An existing file to hold a lock on, never through a link: for reading, or for writing where
  // this user may only write it.
  bool OpenToLock(const std::string& path, int& error);
  // A file to hold a lock on, made (never through a link) when it is missing.
  bool OpenOrCreate(const std::string& path, uint32_t mode, int& error);
  // A second handle of the file that `other` has open; a lock of `other` holds while either is.
  bool Duplicate(const TFileHandle& other, int& error);
  // An unnamed file in the system's temporary folder, gone when it is closed.
  bool CreateUnnamed(int& error);

  bool IsOpen() const { return FHandle >= 0; }
  void Close();
  TFileFacts Facts() const;
  // The lock that tells other processes the file is in use, held until the last handle of
  // this opening closes.
  TLockResult TryLock();
  // Owner and group as `like` has them (where the system allows it), then its permission bits.
  void TakeOwnerAndMode(const TFileFacts& like);
  bool Truncate(int& error);
  // Writes every byte of `source`, read from its start. `taken`, when given, grows by the bytes
  // the system took, also when the write fails or a wait for room raises.
  bool CopyFrom(const TFileHandle& source, int& error, const TRoomWait& waitForRoom = nullptr,
                size_t* taken = nullptr);
  // A C stream on a second handle of this file ("wb" or "w+b": nothing is cut); this handle
  // stays open, and with it the lock.
  std::FILE* NewStream(const char* mode, int& error) const;

 private:
  int FHandle = -1;
};

// For a C stream on a pipe, the most bytes the pipe holds for its reader (what the system took
// and the reader did not read yet), and the bytes it holds now; 0 for anything else.
int64_t PipeCapacity(std::FILE* file);
int64_t UnreadInPipe(std::FILE* file);
// Cuts or extends the file of a C stream (which must be flushed).
bool ResizeStreamFile(std::FILE* file, int64_t size, int& error);
// A C stream ("ab") that lines are appended to, the file made when missing. A pipe that no
// program reads is refused with ENXIO instead of waited for, since no signal could end that
// wait: a log pipe whose reader left must not hold the run forever.
std::FILE* OpenToAppendLines(const std::string& path, int& error);
// Writes every byte into the file of a C stream that buffers nothing (_IONBF), past the stream.
// `taken`, when given, grows by the bytes the system took, also when the write fails or a wait
// for room raises.
bool WriteAllTo(std::FILE* file, std::string_view bytes, int& error, const TRoomWait& waitForRoom = nullptr,
                size_t* taken = nullptr);

}  // namespace quarlen
