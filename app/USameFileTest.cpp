// File identity by device and number, else by resolved path.
#include "app/USameFileTest.h"

#include <filesystem>
#include <vector>

namespace quarlen {

namespace fs = std::filesystem;

namespace {
// As many links as the system follows in one name before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
}  // namespace

std::string CanonicalPath(const std::string& file) {
  if (file.empty()) return std::string();
  std::error_code error;
  const fs::path whole = fs::absolute(file, error);
  if (error) return std::string();
  fs::path real = fs::canonical(whole, error);
  if (!error) return real.string();
  // A part is missing, or a link leads to a file not made yet: the parts in turn, as the system
  // resolves them once the missing files and folders are made. A part that exists is followed
  // through its links, a link to nothing is followed by its text to where the file it names
  // will be, and "." and ".." apply where they stand: "x/../a.csv" is "a.csv" whether "x"
  // exists or not, and a ".." after a link leads to the parent of the folder the link leads to.
  std::vector<fs::path> left;  // the parts still to resolve, the next one last
  auto push = [&left](const fs::path& path) {
    std::vector<fs::path> parts(path.begin(), path.end());
    left.insert(left.end(), parts.rbegin(), parts.rend());
  };
  push(whole.relative_path());
  fs::path resolved = whole.root_path();
  int hops = 0;
  while (!left.empty()) {
    const fs::path part = std::move(left.back());
    left.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / part;
    real = fs::canonical(next, error);
    if (!error) {
      resolved = std::move(real);
      continue;
    }
    std::string text;
    if (hops < kMaxLinkHops && ReadLinkText(next.string(), text) && !text.empty()) {
      ++hops;
      const fs::path target(text);
      if (target.is_absolute()) resolved = target.root_path();
      push(target.relative_path());
      continue;
    }
    resolved = std::move(next);
  }
  return resolved.string();
}

TFileFacts FileFactsOnceMade(const std::string& file) {
  const TFileFacts facts = FileFacts(file, true);
  if (facts.Exists()) return facts;
  const std::string path = CanonicalPath(file);
  return path.empty() || path == file ? facts : FileFacts(path, true);
}

TSameFileTest::TSameFileTest(std::string file) : FFile(std::move(file)), FFacts(FileFactsOnceMade(FFile)) {}

const std::string& TSameFileTest::Resolved() const {
  if (!FResolvedKnown) {
    FResolved = CanonicalPath(FFile);
    FResolvedKnown = true;
  }
  return FResolved;
}

std::string TSameFileTest::OwnName() const { return fs::path(Resolved()).filename().string(); }

bool TSameFileTest::Matches(const std::string& other) const {
  if (FFile.empty() || other.empty()) return false;
  if (FFile == other) return true;
  const TFileFacts entry = FileFacts(other, false);
  if (entry.Exists() && entry.Kind != fkLink) return entry.SameFile(FFacts);
  if (!entry.Exists()) {
    // Nothing of that name in a folder that is there: a file not made yet, whose path is the
    // folder's and the name. It is this file only when this one is not made either.
    const fs::path path(other);
    const fs::path name = path.filename();
    if (!name.empty() && name != "." && name != "..") {
      const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
      if (folder != FLastFolder) {
        FLastFolder = folder;
        FLastFolderIsFolder = FileFacts(folder, true).Kind == fkFolder;
        FLastFolderPath.clear();
      }
      if (FLastFolderIsFolder) {
        if (FFacts.Exists() || name.string() != OwnName()) return false;
        if (FLastFolderPath.empty()) FLastFolderPath = CanonicalPath(folder);
        return !FLastFolderPath.empty() && (fs::path(FLastFolderPath) / name).string() == Resolved();
      }
    }
  }
  // A link, or a name in a folder not made yet: followed to where it leads.
  const TFileFacts facts = FileFactsOnceMade(other);
  if (facts.Exists() || FFacts.Exists()) return facts.SameFile(FFacts);
  // Neither file is made yet: the same path once links, "." and ".." are resolved.
  return !Resolved().empty() && CanonicalPath(other) == Resolved();
}

TFolderTest TSameFileTest::InFolder(const std::string& folder) const {
  if (FFile.empty()) return ftNone;
  const std::string path = folder.empty() ? std::string(".") : folder;
  const TFileFacts facts = FileFacts(path, true);
  // A folder not made yet (or no folder): its names are followed one by one.
  if (facts.Kind != fkFolder) return ftEach;
  // A file with names in other folders may have one here under any name.
  if (FFacts.Exists() && FFacts.Links > 1) return ftEach;
  // A link may lead anywhere.
  if (FolderHoldsLink(path)) return ftEach;
  const TFileFacts own = FileFacts(fs::path(Resolved()).parent_path().string(), true);
  return own.SameFile(facts) ? ftOwnName : ftNone;
}

}  // namespace quarlen
