// See UFileSystem.h: POSIX calls only here.
#include "app/UFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quarlen {

namespace {

TFileFacts FactsOf(const struct stat& info) {
  TFileFacts facts;
  switch (info.st_mode & S_IFMT) {
    case S_IFREG: facts.Kind = fkRegular; break;
    case S_IFDIR: facts.Kind = fkFolder; break;
    case S_IFLNK: facts.Kind = fkLink; break;
    case S_IFCHR:
    case S_IFBLK: facts.Kind = fkDevice; break;
    case S_IFIFO: facts.Kind = fkPipe; break;
    default: facts.Kind = fkSocket; break;
  }
  facts.Mode = static_cast<uint32_t>(info.st_mode & 07777);
  facts.Owner = static_cast<uint32_t>(info.st_uid);
  facts.Group = static_cast<uint32_t>(info.st_gid);
  facts.Device = static_cast<uint64_t>(info.st_dev);
  facts.Number = static_cast<uint64_t>(info.st_ino);
  facts.Links = static_cast<uint64_t>(info.st_nlink);
  return facts;
}

// open() that goes on after a signal interrupted it (a pipe's open waits for its reader).
int OpenRetrying(const std::string& path, int flags, mode_t mode, int& error) {
  for (;;) {
    int handle = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (handle >= 0) return handle;
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

// How long a write into a full pipe waits for room before it lets the caller act.
constexpr int kRoomWaitMs = 100;

// A full pipe: room comes as soon as its reader reads. A signal ends the look early, so that the
// caller sees it at once.
bool HasRoomWithin(int handle, int milliseconds) {
  pollfd pipe{handle, POLLOUT, 0};
  // A reader gone counts as room: the write then says why it fails.
  return ::poll(&pipe, 1, milliseconds) > 0;
}

bool WriteAll(int handle, const char* data, size_t size, int& error, const TRoomWait& waitForRoom,
              size_t* taken = nullptr) {
  bool waited = false;
  while (size > 0) {
    ssize_t written = ::write(handle, data, size);
    if (written >= 0) {
      data += written;
      size -= static_cast<size_t>(written);
      // Counted as it goes: a wait for room may end the write by raising.
      if (taken) *taken += static_cast<size_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !waitForRoom) {
      error = errno;
      break;
    }
    while (!HasRoomWithin(handle, kRoomWaitMs)) {
      waited = true;
      waitForRoom(true);
    }
  }
  if (waited) waitForRoom(false);
  return size == 0;
}

}  // namespace

TFileFacts FileFacts(const std::string& path, bool follow) {
  struct stat info;
  if (path.empty() || (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return {};
  return FactsOf(info);
}

bool FolderHoldsLink(const std::string& folder) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return true;
  bool link = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_LNK) link = true;
    struct stat info;
    if (entry->d_type == DT_UNKNOWN &&
        (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)))
      link = true;
    if (link) break;
  }
  ::closedir(listing);
  return link;
}

bool ReadLinkText(const std::string& path, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string WriteAccessProblem(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return std::string();
  return SystemErrorText(errno);
}

size_t NameLimit(const std::string& folder) {
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

uint32_t NewFileMode() {
  // The umask can only be read by setting it; no other thread of this program touches it.
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<uint32_t>(0666 & ~mask);
}

uint32_t EffectiveUser() { return static_cast<uint32_t>(::geteuid()); }

namespace {

// The capability the system asks for where a file's owner alone may act (CAP_FOWNER).
bool MayActAsAnyOwner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

}  // namespace

bool StickyFolderKeepsName(const std::string& path) {
  const TFileFacts file = FileFacts(path, false);
  if (!file.Exists()) return false;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const TFileFacts where = FileFacts(folder.empty() ? std::string(".") : folder.string(), true);
  if (!(where.Mode & S_ISVTX)) return false;
  // The checks the system makes, with the user it checks: the file system user, the effective
  // one for this program.
  const uint32_t user = EffectiveUser();
  if (file.Owner == user || where.Owner == user) return false;
  return !MayActAsAnyOwner();
}

std::string SystemErrorText(int error) { return std::strerror(error); }

std::string WriteFailureText(int error) {
  if (error == EPIPE) return "the program reading it closed it";
  return SystemErrorText(error);
}

namespace {

void OnClosedPipe(int) {}  // the write that met the closed pipe fails with EPIPE

}  // namespace

void FailWritesToClosedPipes() {
  struct sigaction old {};
  if (::sigaction(SIGPIPE, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction handler {};
  handler.sa_handler = OnClosedPipe;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &handler, nullptr);
}

bool TFileHandle::CreateNew(const std::string& path, uint32_t mode, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode & 0777), error);
  return FHandle >= 0;
}

bool TFileHandle::LinkNew(const std::string& existing, const std::string& path, int& error) {
  if (::link(existing.c_str(), path.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool TFileHandle::OpenToAppend(const std::string& path, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_WRONLY | O_APPEND | O_NOCTTY, 0, error);
  return FHandle >= 0;
}

bool TFileHandle::OpenToOverwrite(const std::string& path, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_WRONLY | O_TRUNC | O_NOCTTY, 0, error);
  return FHandle >= 0;
}

bool TFileHandle::OpenToAppendIfRead(const std::string& path, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY, 0, error);
  // Left without blocking: a write never waits where nothing can stop it.
  return FHandle >= 0;
}

bool TFileHandle::WaitToAppendIfRead(const std::string& path, int& error,
                                     const std::function<bool()>& keepWaiting) {
  do {
    if (!keepWaiting()) {
      error = 0;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    error = 0;
    if (OpenToAppendIfRead(path, error)) return true;
  } while (error == ENXIO);
  return false;
}

bool TFileHandle::OpenToLook(const std::string& path, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, error);
  return FHandle >= 0;
}

bool TFileHandle::OpenToLock(const std::string& path, int& error) {
  if (OpenToLook(path, error)) return true;
  if (error != EACCES) return false;
  FHandle = OpenRetrying(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, error);
  return FHandle >= 0;
}

bool TFileHandle::OpenOrCreate(const std::string& path, uint32_t mode, int& error) {
  Close();
  FHandle = OpenRetrying(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode & 0777),
                         error);
  return FHandle >= 0;
}

bool TFileHandle::Duplicate(const TFileHandle& other, int& error) {
  Close();
  FHandle = ::fcntl(other.FHandle, F_DUPFD_CLOEXEC, 0);
  if (FHandle >= 0) return true;
  error = errno;
  return false;
}

bool TFileHandle::CreateUnnamed(int& error) {
  Close();
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  FHandle = OpenRetrying(path, O_RDWR | O_TMPFILE, 0600, error);
  if (FHandle >= 0) return true;
  // A file system without unnamed files: a named one, removed at once.
  std::string name = path + "/quarlen-XXXXXX";
  FHandle = ::mkostemp(name.data(), O_CLOEXEC);
  if (FHandle < 0) {
    error = errno;
    return false;
  }
  ::unlink(name.c_str());
  return true;
}

void TFileHandle::Close() {
  if (FHandle < 0) return;
  ::close(FHandle);
  FHandle = -1;
}

TFileFacts TFileHandle::Facts() const {
  struct stat info;
  if (FHandle < 0 || ::fstat(FHandle, &info) != 0) return {};
  return FactsOf(info);
}

TLockResult TFileHandle::TryLock() {
  if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0) return lrTaken;
  return errno == EWOULDBLOCK ? lrHeld : lrUnsupported;
}

void TFileHandle::TakeOwnerAndMode(const TFileFacts& like) {
  if (FHandle < 0) return;
  TFileFacts now = Facts();
  // Only root may give a file away; a group of the user's own is allowed too. What the
  // system refuses stays this process's.
  if (now.Owner != like.Owner || now.Group != like.Group) {
    if (::fchown(FHandle, static_cast<uid_t>(like.Owner), static_cast<gid_t>(like.Group)) != 0)
      (void)::fchown(FHandle, static_cast<uid_t>(-1), static_cast<gid_t>(like.Group));
  }
  (void)::fchmod(FHandle, static_cast<mode_t>(like.Mode & 0777));
}

bool TFileHandle::Truncate(int& error) {
  if (::ftruncate(FHandle, 0) == 0) return true;
  error = errno;
  return false;
}

bool TFileHandle::CopyFrom(const TFileHandle& source, int& error, const TRoomWait& waitForRoom, size_t* taken) {
  static constexpr size_t kChunk = 1 << 20;
  std::string buffer(kChunk, '\0');
  for (off_t offset = 0;;) {
    ssize_t got = ::pread(source.FHandle, buffer.data(), kChunk, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(FHandle, buffer.data(), static_cast<size_t>(got), error, waitForRoom, taken)) return false;
    offset += got;
  }
}

std::FILE* TFileHandle::NewStream(const char* mode, int& error) const {
  int second = ::fcntl(FHandle, F_DUPFD_CLOEXEC, 0);
  if (second < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = ::fdopen(second, mode);
  if (!file) {
    error = errno;
    ::close(second);
  }
  return file;
}

bool WriteAllTo(std::FILE* file, std::string_view bytes, int& error, const TRoomWait& waitForRoom, size_t* taken) {
  return WriteAll(::fileno(file), bytes.data(), bytes.size(), error, waitForRoom, taken);
}

std::FILE* OpenToAppendLines(const std::string& path, int& error) {
  const int handle = OpenRetrying(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666, error);
  if (handle < 0) return nullptr;
  // Open, the lines are written as before: each write waits until the reader takes it.
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(handle, "ab");
  if (!file) {
    error = errno;
    ::close(handle);
  }
  return file;
}

int64_t PipeCapacity(std::FILE* file) {
  struct stat info;
  if (::fstat(::fileno(file), &info) != 0 || !S_ISFIFO(info.st_mode)) return 0;
  const int size = ::fcntl(::fileno(file), F_GETPIPE_SZ);
  return size > 0 ? size : 0;
}

int64_t UnreadInPipe(std::FILE* file) {
  int queued = 0;
  // Either end of a pipe answers; what its reader left stays there until the writer lets go.
  if (::ioctl(::fileno(file), FIONREAD, &queued) != 0 || queued < 0) return 0;
  return queued;
}

bool ResizeStreamFile(std::FILE* file, int64_t size, int& error) {
  if (::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0) return true;
  error = errno;
  return false;
}

}  // namespace quarlen
