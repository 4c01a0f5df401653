// The folder source chooser.
#include "model/UFolderChoiceOptions.h"

#include <filesystem>

#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UFileSourceOptions.h"

namespace quarlen {

namespace fs = std::filesystem;

namespace {
// Strips every leading '/' so the name can follow a folder with a single delimiter. For example
// "//a/b.csv" gives "a/b.csv", and a name made only of slashes gives "".
std::string WithoutLeadingDelimiters(std::string name) {
  size_t n = name.find_first_not_of('/');
  return n == std::string::npos ? std::string() : name.substr(n);
}
}  // namespace

// Writes the six chooser keys and nothing else. WithoutFileExt is not among them, and no
// base-class keys are written, since no base SaveToFile is called.
void TFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DataFolder", DataFolder);
  ini.WriteBool(section, "Recursive", Recursive);
  ini.WriteString(section, "Filter", Filter);
  ini.WriteBool(section, "MoveFiles", MoveFiles);
  ini.WriteString(section, "MoveToFolder", MoveToFolder);
  ini.WriteBool(section, "FileNameAsColumn", FileNameAsColumn);
  ini.UpdateFile();
}

// An empty "Filter" falls back to the older "Ext" key. "csv" gives "*.csv", while a missing Ext or
// "all" gives "*.*".
void TFolderChoiceOptions::ReadKeys(const TMemIniFile& ini, const std::string& section) {
  DataFolder = ini.ReadString(section, "DataFolder", "");
  Recursive = ini.ReadBool(section, "Recursive", false);
  Filter = ini.ReadString(section, "Filter", "");
  if (Filter.empty()) {
    std::string ext = ini.ReadString(section, "Ext", "");
    Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
  }
  MoveFiles = ini.ReadBool(section, "MoveFiles", false);
  MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
  FileNameAsColumn = ini.ReadBool(section, "FileNameAsColumn", false);
}

// Reads the keys, then refuses an empty folder, then scans. A folder that does not exist is only
// logged as an error, so loading still goes on to Refresh.
void TFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  ReadKeys(TMemIniFile(fileName), section);
  if (DataFolder.empty())
    throw Exception("The session names no source folder (\"DataFolder\" is empty).");
  if (!DirectoryExists(DataFolder))
    TLog::GetLogger("cmdline")->Error("Folder " + DataFolder + " not exist.");
  Refresh();
}

// Compares the saved settings only; ItemNames, the Scanner and WithoutFileExt do not count.
bool TFolderChoiceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TFolderChoiceOptions>(other);
  return DataFolder == o.DataFolder && Filter == o.Filter && Recursive == o.Recursive &&
         MoveFiles == o.MoveFiles && MoveToFolder == o.MoveToFolder && FileNameAsColumn == o.FileNameAsColumn;
}

// Both lists are cleared before the empty-folder return, so clearing DataFolder also drops the
// items of an earlier scan. ItemNames is filled in Scanner.Files order, so index i names the same
// file in both.
void TFolderChoiceOptions::Refresh() {
  Scanner.Clear();
  ItemNames.Clear();
  if (DataFolder.empty()) return;
  Scanner.SetFolder(IncludeTrailingPathDelimiter(DataFolder));
  Scanner.SetMask(Filter);
  Scanner.SetRecursive(Recursive);
  Scanner.Scan();
  for (auto& file : Scanner.Files) ItemNames.Add(ToRelativeName(file));
  // A session rescans its folder as it loads and as its pages change: each entry is named once.
  for (const std::string& text : Scanner.LeftOut)
    if (FNamedLeftOut.insert(text).second) NoteInRunLog(text + "; it is left out.");
}

namespace {

// Where the folder's path stands in a file name as whole path parts ("data" in "/x/data/a.csv",
// not in "metadata.csv" nor in "data.csv"), or npos.
size_t FolderPosition(const std::string& name, const std::string& folder) {
  // With an empty folder nothing matches, so callers keep names as they are.
  if (folder.empty()) return std::string::npos;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Each occurrence is tried in turn. It counts only when it starts the name or follows '/', and
  // when it ends the name, is followed by '/', or is the root "/". For example, folder "/x/data"
  // in "/x/data/a.csv" matches at 0, because the name has '/' at 7.
  for (size_t at = name.find(path); at != std::string::npos; at = name.find(path, at + 1)) {
    size_t end = at + path.size();
    bool starts = at == 0 || name[at - 1] == '/';
    bool ends = end == name.size() || name[end] == '/' || path.back() == '/';
    if (starts && ends) return at;
  }
  return std::string::npos;
}

}  // namespace

// Cuts after the match by the folder's length as written. For example, DataFolder "/x/data" and
// "/x/data/sub/a.csv" give "sub/a.csv". A name outside the folder comes back unchanged.
std::string TFolderChoiceOptions::ToRelativeName(const std::string& name) const {
  size_t at = FolderPosition(name, DataFolder);
  if (at == std::string::npos) return name;
  return WithoutLeadingDelimiters(name.substr(at + DataFolder.size()));
}

// Gives the form Scanner.Files holds, which IndexOfItem relies on. For example, "sub/a.csv" with
// "/x/data" gives "/x/data/sub/a.csv", while a name already holding the folder is returned as is.
std::string TFolderChoiceOptions::ToFullName(const std::string& name) const {
  if (FolderPosition(name, DataFolder) != std::string::npos) return name;
  return IncludeTrailingPathDelimiter(DataFolder) + WithoutLeadingDelimiters(name);
}

// Like ToRelativeName but also drops the extension: "/x/data/sub/a.csv" gives "sub/a".
std::string TFolderChoiceOptions::ItemNameOf(const std::string& name) const {
  size_t at = FolderPosition(name, DataFolder);
  std::string relative = at == std::string::npos ? name : name.substr(at + DataFolder.size());
  return ChangeFileExt(WithoutLeadingDelimiters(relative), "");
}

// index counts into Scanner.Files, the same order as ItemNames. The folder's column flags are
// copied onto the file source before it takes the file.
void TFolderChoiceOptions::SetSourceItem(TSourceOptions& sourceOptions, int index) {
  auto& fileSource = CheckedCast<TFileSourceOptions>(sourceOptions);
  fileSource.FileNameColumn = FileNameAsColumn;
  fileSource.FileNameWithoutExt = WithoutFileExt;
  fileSource.SetSourceItem(ToFullName(Scanner.Files[index]));
}

int TFolderChoiceOptions::IndexOfItem(const std::string& name) const {
  return Scanner.Files.IndexOf(ToFullName(name));
}

// symlink_status also reports a dangling link at the target as existing, so that is not replaced
// either.
std::string MoveFileNoReplace(const std::string& from, const std::string& to) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(to, error))) return "the target file exists";
  // A hard link fails when the target exists, so no file is ever replaced, even one that
  // appears between the test above and the move.
  fs::create_hard_link(from, to, error);
  // After the link both names refer to the file. If the original cannot be removed, the new name
  // is removed again, so the file stays only where it was, and the reason is returned.
  if (!error) {
    fs::remove(from, error);
    if (!error) return "";
    std::error_code ignored;
    fs::remove(to, ignored);
    return error.message();
  }
  // Errors other than these three return at once. The three mean no hard link can be made here, so
  // the copy path below is tried.
  if (error == std::errc::file_exists) return "the target file exists";
  if (error != std::errc::cross_device_link && error != std::errc::operation_not_permitted &&
      error != std::errc::operation_not_supported)
    return error.message();
  // Another file system: copy (never over an existing file), then remove the original.
  error.clear();
  // copy_options::none makes the copy fail when the target exists.
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) return error.message();
  fs::remove(from, error);
  if (!error) return "";
  std::error_code ignored;
  fs::remove(to, ignored);
  return error.message();
}

// Each target is MoveToFolder plus the bare file name. Two converted files with the same name from
// different subfolders therefore meet, and the second reports "the target file exists". The loop
// tries every file before raising.
void TFolderChoiceOptions::AfterConvertItems(const TStringList& convertedItems) {
  if (!MoveFiles) return;
  if (MoveToFolder.empty())
    throw Exception("Converted files are not moved: no folder to move them to is set (\"MoveToFolder\" is empty).");
  std::string failures;
  for (auto& name : convertedItems) {
    std::string target = IncludeTrailingPathDelimiter(MoveToFolder) + ExtractFileName(name);
    std::string failure = MoveFileNoReplace(name, target);
    std::string line = "Move file " + name + " to " + target;
    TLog::GlobalLogger()->Debug(line);
    if (!failure.empty()) failures += (failures.empty() ? "" : "\n") + line + " failed: " + failure + ".";
  }
  // A file left behind would be converted again by the next run: the run has not succeeded.
  if (!failures.empty()) throw Exception(failures);
}

}  // namespace quarlen
