// The run log against the run's data files.
#include "app/ULogFileRule.h"

#include <filesystem>
#include <vector>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {
// Fewer names of one folder are looked at one by one: reading the folder would cost more.
constexpr size_t kNamesWorthAFolderLook = 8;
}  // namespace

TLogFileRule::TLogFileRule(std::string logFile, TLogFileMatch match) : FLogFile(std::move(logFile)), FMatch(match) {
  if (FMatch != lmSameText) FSameFile.emplace(FLogFile);
}

bool TLogFileRule::Is(const std::string& file) const {
  switch (FMatch) {
    case lmSameText:
      return !FLogFile.empty() && file == FLogFile;
    case lmSameFileOrPath:
      return FSameFile->Matches(file) || (!FLogFile.empty() && ExpandFileName(FLogFile) == ExpandFileName(file));
    case lmSameFile:
      break;
  }
  return FSameFile->Matches(file);
}

bool TLogFileRule::IsAnyOf(std::span<const std::string> files) const {
  if (FLogFile.empty()) return false;
  // The names by their folder, as written; a name that ends in "." or ".." or "/" on its own.
  std::map<std::string, std::vector<const std::string*>> byFolder;
  for (const std::string& file : files) {
    if (file.empty()) continue;
    const fs::path path(file);
    const fs::path name = path.filename();
    if (FMatch != lmSameFile || name.empty() || name == "." || name == "..") {
      if (Is(file)) return true;
      continue;
    }
    byFolder[path.parent_path().string()].push_back(&file);
  }
  for (const auto& [folder, names] : byFolder) {
    const TFolderTest test = InFolder(folder, names.size());
    if (test == ftNone) continue;
    const std::string own = test == ftOwnName ? LogName() : std::string();
    for (const std::string* name : names)
      if ((test == ftEach || fs::path(*name).filename() == own) && Is(*name)) return true;
  }
  return false;
}

TFolderTest TLogFileRule::InFolder(const std::string& folder, size_t names) const {
  if (FLogFile.empty()) return ftNone;
  if (FMatch != lmSameFile || names < kNamesWorthAFolderLook) return ftEach;
  auto found = FFolders.find(folder);
  if (found == FFolders.end()) found = FFolders.emplace(folder, FSameFile->InFolder(folder)).first;
  return found->second;
}

bool TLogFileRule::IsMadeLaterIn(const std::string& folder, bool below) const {
  if (FLogFile.empty() || !FSameFile || FileFactsOnceMade(FLogFile).Exists()) return false;
  const fs::path log = CanonicalPath(FLogFile);
  const std::string where = CanonicalPath(folder.empty() ? std::string(".") : folder);
  if (log.empty() || where.empty()) return false;
  const std::string parent = log.parent_path().string();
  if (parent == where) return true;
  return below && parent.size() > where.size() && parent.compare(0, where.size(), where) == 0 &&
         (where.back() == '/' || parent[where.size()] == '/');
}

std::string TLogFileRule::LogName() const { return FSameFile ? FSameFile->OwnName() : ExtractFileName(FLogFile); }

void TLogFileRule::CheckSource(const std::string& file) const {
  if (Is(file)) throw ELogFileIsSource();
}

void TLogFileRule::CheckSources(std::span<const std::string> sources) const {
  if (IsAnyOf(sources)) throw ELogFileIsSource();
}

void TLogFileRule::CheckDests(std::span<const std::string> dests) const {
  if (IsAnyOf(dests)) throw ELogFileIsDest();
}

}  // namespace quarlen
