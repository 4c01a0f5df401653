#include "UTargetCheck.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/UAtomicFileWriter.h"
#include "app/UFileSystem.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {

std::string LastSystemReason() { return std::generic_category().message(errno); }

// "" when the folder takes new files: a probe file is made there and removed again.
std::string ProbeFolder(const fs::path& folder) {
  static unsigned counter = 0;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path probe =
        folder / (".quarlen-probe-" + std::to_string(stamp) + "-" + std::to_string(++counter));
    errno = 0;
    if (std::FILE* file = std::fopen(probe.c_str(), "wx")) {
      std::fclose(file);
      std::error_code ignored;
      fs::remove(probe, ignored);
      return "";
    }
    if (errno != EEXIST) return LastSystemReason();
  }
  return "no free name for a new file";
}

// The path itself when it exists, else the nearest folder above it that does.
fs::path ExistingPart(const fs::path& path) {
  std::error_code error;
  fs::path part = path;
  while (!fs::exists(part, error) && part.has_parent_path() && part != part.parent_path()) part = part.parent_path();
  return part;
}

// "" when the missing folders down to `folder` could be made below what exists of it.
std::string FolderCreateProblem(const fs::path& folder) {
  const fs::path existing = ExistingPart(folder);
  std::error_code error;
  if (!fs::is_directory(existing, error))
    return "Can not create folder: " + folder.string() + " (\"" + existing.string() + "\" is a file, not a folder)";
  const std::string reason = ProbeFolder(existing);
  return reason.empty() ? "" : "Can not create folder: " + folder.string() + " (" + reason + ")";
}

}  // namespace

std::string FileWriteProblem(const std::string& fileName, bool appended) {
  if (const std::string problem = TargetNameProblem(fileName); !problem.empty())
    return "Can not write file: " + fileName + " (" + problem + ")";
  std::error_code error;
  const fs::path file = fs::absolute(fs::path(fileName), error);
  if (error) return "Can not write file: " + fileName + " (" + error.message() + ")";
  const fs::path folder = file.parent_path();
  const fs::file_status status = fs::status(file, error);
  if (fs::is_directory(status)) return "Can not write file: " + fileName + " (it is a folder)";
  if (!fs::exists(status)) {
    if (!fs::is_directory(folder, error)) return FolderCreateProblem(folder);
    const std::string reason = ProbeFolder(folder);
    return reason.empty() ? "" : "Can not create file: " + fileName + " (" + reason + ")";
  }
  // A pipe or a device is written as it is, never replaced; opening one to try it would wait
  // for its reader or end the reader's stream.
  if (!fs::is_regular_file(status)) {
    const std::string reason = WriteAccessProblem(file.string());
    return reason.empty() ? "" : "Can not write file: " + fileName + " (" + reason + ")";
  }
  // Opening for appending writes nothing into the file.
  errno = 0;
  std::FILE* existing = std::fopen(file.c_str(), "ab");
  if (!existing) return "Can not write file: " + fileName + " (" + LastSystemReason() + ")";
  std::fclose(existing);
  if (appended) return "";
  // The new file is made beside the file a link leads to.
  std::string reason;
  try {
    reason = ProbeFolder(fs::path(ReplacedFileOf(file.string()).File).parent_path());
  } catch (const std::exception& e) {
    reason = e.what();
  }
  return reason.empty() ? "" : "Can not write file: " + fileName + " (" + reason + ")";
}

std::string MakeWritableFolder(const std::string& folder) {
  std::error_code error;
  const fs::path path = fs::absolute(fs::path(folder), error);
  if (error) return "Can not create folder: " + folder + " (" + error.message() + ")";
  if (!fs::is_directory(path, error)) {
    const std::string problem = FolderCreateProblem(path);
    if (!problem.empty()) return problem;
    fs::create_directories(path, error);
    if (error) return "Can not create folder: " + folder + " (" + error.message() + ")";
  }
  const std::string reason = ProbeFolder(path);
  return reason.empty() ? "" : "Can not write into folder: " + folder + " (" + reason + ")";
}

}  // namespace quarlen
