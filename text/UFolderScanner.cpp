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

// Names of the folder's entries of one kind, sorted by byte order.
std::vector<std::string> ListNames(const std::string& folder, bool folders) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    bool wanted = folders ? (it->is_directory(typeError) && !it->is_symlink(typeError))
                          : it->is_regular_file(typeError);
    if (wanted && !typeError) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
}

void TFolderScanner::Scan() {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  while (Folder.size() >= 2 && Folder.ends_with("//")) Folder.pop_back();
  ScanFolder();
}

void TFolderScanner::ScanFolder() {
  const std::string maskExt = ExtractFileExt(Mask);
  for (const std::string& name : ListNames(Folder, false)) {
    if (name.find("DS_Store") != std::string::npos) continue;
    if (!MatchesFileMask(name, Mask)) continue;
    if (maskExt != ".*" && ExtractFileExt(name) != maskExt) continue;
    std::string path = Folder + name;
    NoteNameWithLineBreak(path);  // lines of the log that name the file stay one line each
    ++FileCount;
    Files.Add(path);
    if (FirstFile.empty()) {
      std::error_code ec;
      if (std::filesystem::file_size(path, ec) > 0 && !ec) FirstFile = path;
    }
  }
  if (!Recursive) return;
  const std::string folder = Folder;
  for (const std::string& name : ListNames(folder, true)) {
    Folder = folder + name + "/";
    ScanFolder();
  }
  Folder = folder;
}

}  // namespace quarlen
