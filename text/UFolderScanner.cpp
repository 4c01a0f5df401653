// Folder scanner (see UFolderScanner.h).
#include "text/UFolderScanner.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/ULog.h"
#include "app/URtl.h"

namespace quarlen {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool WildcardMatch(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

enum TEntryKind { ekFile, ekFolder, ekOther };

struct TEntry {
  std::string Name;
  TEntryKind Kind;
};

// The folder's entries, sorted by byte order of their names: regular files (links to them
// included), folders that are no link, and the rest (pipes, sockets, devices, links to folders,
// links to nothing).
std::vector<TEntry> ListEntries(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<TEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    TEntryKind kind = ekOther;
    if (it->is_regular_file(typeError) && !typeError)
      kind = ekFile;
    else if (it->is_directory(typeError) && !typeError && !it->is_symlink(typeError) && !typeError)
      kind = ekFolder;
    entries.push_back({it->path().filename().string(), kind});
  }
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
  return entries;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  if (WildcardMatch(name, mask)) return true;
  return mask.ends_with(".*") && WildcardMatch(name, mask.substr(0, mask.size() - 2));
}

void TFolderScanner::Clear() {
  FileCount = 0;
  FirstFile.clear();
  Files.Clear();
  LeftOut.clear();
}

void TFolderScanner::Scan() {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  while (Folder.size() >= 2 && Folder.ends_with("//")) Folder.pop_back();
  ScanFolder();
}

bool TFolderScanner::Matches(const std::string& name) const {
  if (name.find("DS_Store") != std::string::npos) return false;
  if (!MatchesFileMask(name, Mask)) return false;
  const std::string maskExt = ExtractFileExt(Mask);
  return maskExt == ".*" || ExtractFileExt(name) == maskExt;
}

void TFolderScanner::ScanFolder() {
  const std::vector<TEntry> entries = ListEntries(Folder);
  for (const TEntry& entry : entries) {
    if (!Matches(entry.Name)) continue;
    std::string path = Folder + entry.Name;
    NoteNameWithLineBreak(path);  // lines of the log that name the file stay one line each
    // A pipe, a socket, a link that leads to no file or a folder that is not entered is no file
    // of the set, but the user who named the files by the mask learns why it is missing.
    if (entry.Kind != ekFile) {
      if (entry.Kind == ekOther || !Recursive) LeftOut.push_back(NoFileText(path, true));
      continue;
    }
    ++FileCount;
    Files.Add(path);
    if (FirstFile.empty()) {
      std::error_code ec;
      if (std::filesystem::file_size(path, ec) > 0 && !ec) FirstFile = path;
    }
  }
  if (!Recursive) return;
  const std::string folder = Folder;
  for (const TEntry& entry : entries) {
    if (entry.Kind != ekFolder) continue;
    Folder = folder + entry.Name + "/";
    ScanFolder();
  }
  Folder = folder;
}

}  // namespace quarlen
