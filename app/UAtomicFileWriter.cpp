// See UAtomicFileWriter.h.
#include "app/UAtomicFileWriter.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/UExceptions.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {

// A name that no other writer of this or another process picks: the target's own name
// (so a left-over file is recognisable), a counter and a random part.
std::string TempNameFor(const std::string& targetName) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 random{std::random_device{}()};
  fs::path target(targetName);
  std::string name = "." + target.filename().string() + ".tmp" +
                     std::to_string(++counter) + "-" + std::to_string(random() % 1000000007);
  return (target.parent_path() / name).string();
}

}  // namespace

TAtomicFileWriter::TAtomicFileWriter(const std::string& targetName)
    : TAtomicFileWriter(targetName, [this](const std::string& tempName) {
        FStream = std::make_unique<TFileStream>(tempName, TFileStream::fmCreateNew);
      }) {}

TAtomicFileWriter::TAtomicFileWriter(const std::string& targetName,
                                     const std::function<void(const std::string&)>& create)
    : FTargetName(targetName) {
  // An exclusive create: a name already taken (even by a planted link) is never opened.
  for (int attempt = 0;; ++attempt) {
    FTempName = TempNameFor(targetName);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(FTempName, ec)) && attempt < 16) continue;
    create(FTempName);
    return;
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (FCommitted) return;
  FStream.reset();
  std::error_code ec;
  fs::remove(FTempName, ec);
}

// A hard link keeps the old file in place until the rename replaces it, so there is no moment
// without a target; a file system without links gets a copy.
void TAtomicFileWriter::KeepBackup(const std::string& backupName) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(FTargetName, ec))) return;
  fs::remove(backupName, ec);
  fs::create_hard_link(FTargetName, backupName, ec);
  if (!ec) return;
  std::error_code copyError;
  fs::copy_file(FTargetName, backupName, fs::copy_options::overwrite_existing, copyError);
  if (copyError) {
    throw EInOutError("Can not keep a backup of " + FTargetName + " as " + backupName + " (" + copyError.message() +
                      "); the existing file is left unchanged.");
  }
}

void TAtomicFileWriter::Commit(const std::string& backupName) {
  try {
    if (FStream) FStream->Close();
    std::error_code ec;
    fs::file_status old = fs::status(FTargetName, ec);
    if (!ec && fs::is_regular_file(old))
      fs::permissions(FTempName, old.permissions(), fs::perm_options::replace, ec);
    if (!backupName.empty()) KeepBackup(backupName);
    fs::rename(FTempName, FTargetName, ec);
    if (ec)
      throw EStreamError("Cannot create file \"" + FTargetName + "\". " + ec.message());
  } catch (...) {
    std::error_code ec;
    fs::remove(FTempName, ec);
    throw;
  }
  FCommitted = true;
}

}  // namespace quarlen
