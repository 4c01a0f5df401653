// The run log against the run's data files.
#include "app/ULogFileRule.h"

#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {
// Fewer names of one folder are looked at one by one: reading the folder would cost more.
constexpr size_t kNamesWorthAFolderLook = 8;
}  // namespace

// Only lmSameText goes without a TSameFileTest; Is and InFolder reach FSameFile only in the other
// two modes.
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
  // Runs of names in one folder (a folder's listing gives them in a row), each folder as written;
  // a name that ends in "/", "." or ".." stands alone.
  struct TRun {
    std::string_view Folder;
    std::vector<const std::string*> Names;
  };
  std::vector<TRun> runs;
  std::map<std::string_view, size_t> byFolder;
  for (const std::string& file : files) {
    if (file.empty()) continue;
    const size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(file) : std::string_view(file).substr(slash + 1);
    // Other modes, and names with no final part of their own, skip grouping and are checked at
    // once.
    if (FMatch != lmSameFile || name.empty() || name == "." || name == "..") {
      if (Is(file)) return true;
      continue;
    }
    // The folder as the path's parent: "" for a bare name, "/" for the root.
    std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(file).substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty() && slash != std::string::npos) folder = "/";
    // A name that breaks the current run goes to the run its folder already has, if any, so a
    // folder scattered through the list is still looked at once.
    if (runs.empty() || runs.back().Folder != folder) {
      auto [at, added] = byFolder.emplace(folder, runs.size());
      if (added) runs.push_back({folder, {}});
      runs[at->second].Names.push_back(&file);
      continue;
    }
    runs.back().Names.push_back(&file);
  }
  for (const TRun& run : runs) {
    const TFolderTest test = InFolder(std::string(run.Folder), run.Names.size());
    if (test == ftNone) continue;
    // ftNone skips the whole run; with ftOwnName only names whose last part equals LogName() reach
    // Is; otherwise each name does.
    const std::string own = test == ftOwnName ? LogName() : std::string();
    for (const std::string* file : run.Names) {
      // For a bare name rfind gives npos, and npos + 1 wraps to 0, so the whole name is compared.
      if (test == ftOwnName && std::string_view(*file).substr(file->rfind('/') + 1) != own) continue;
      if (Is(*file)) return true;
    }
  }
  return false;
}

TFolderTest TLogFileRule::InFolder(const std::string& folder, size_t names) const {
  if (FLogFile.empty()) return ftNone;
  // With kNamesWorthAFolderLook at 8, a run of 7 names gets ftEach and 8 names get one folder
  // look; the answer is cached in FFolders by the folder's text.
  if (FMatch != lmSameFile || names < kNamesWorthAFolderLook) return ftEach;
  auto found = FFolders.find(folder);
  if (found == FFolders.end()) found = FFolders.emplace(folder, FSameFile->InFolder(folder)).first;
  return found->second;
}

bool TLogFileRule::IsMadeLaterIn(const std::string& folder, bool below) const {
  // Only a log that does not exist yet and has a same-file test can be made later.
  if (FLogFile.empty() || !FSameFile || FileFactsOnceMade(FLogFile).Exists()) return false;
  const fs::path log = CanonicalPath(FLogFile);
  const std::string where = CanonicalPath(folder.empty() ? std::string(".") : folder);
  if (log.empty() || where.empty()) return false;
  const std::string parent = log.parent_path().string();
  if (parent == where) return true;
  // The prefix must end at a folder boundary: with where "/data", parent "/data/x" counts but
  // "/data2" does not; a where of "/" accepts any longer parent.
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
