// See UAtomicFileWriter.h.
#include "app/UAtomicFileWriter.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <system_error>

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

TAtomicFileWriter::TAtomicFileWriter(const std::string& targetName) : FTargetName(targetName) {
  // An exclusive create: a name already taken (even by a planted link) is never opened.
  for (int attempt = 0;; ++attempt) {
    FTempName = TempNameFor(targetName);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(FTempName, ec)) && attempt < 16) continue;
    FStream = std::make_unique<TFileStream>(FTempName, TFileStream::fmCreateNew);
    return;
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (FCommitted) return;
  FStream.reset();
  std::error_code ec;
  fs::remove(FTempName, ec);
}

void TAtomicFileWriter::Commit() {
  try {
    FStream->Close();
    std::error_code ec;
    fs::file_status old = fs::status(FTargetName, ec);
    if (!ec && fs::is_regular_file(old))
      fs::permissions(FTempName, old.permissions(), fs::perm_options::replace, ec);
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
