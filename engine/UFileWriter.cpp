// File name, columns, current row and the source-to-output column routing of file writers.
#include "engine/UFileWriter.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/UAtomicFileWriter.h"
#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

TFileWriter::TFileWriter() = default;

TFileWriter::~TFileWriter() = default;

void TFileWriter::LockTarget() {
  FTargetLock.reset();
  ForgetPartOfOutput(FFullName);  // what an earlier output left in a pipe is not this one's
  if (FHoldsTarget) FTargetLock = std::make_unique<TTargetLock>(FFullName);
}

bool TFileWriter::IsStreamTarget() const { return GotPartOfOutput(FFullName); }

void TFileWriter::UnlockTarget() { FTargetLock.reset(); }

void TFileWriter::SetFileName(const std::string& name) {
  FFileName = name;
  FFullName = ExpandDateMacros(name);
}

void TFileWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  if (tableStruct) FColumnNames.Assign(tableStruct->ColumnNames);
}

void TFileWriter::ForceFileFolder() {
  namespace fs = std::filesystem;
  std::string folder = ExtractFileDir(FFullName);
  if (folder.empty()) return;
  // The missing levels, made one by one from the top, so that the folders this output made are
  // known: an output that is dropped leaves none of them behind.
  std::error_code error;
  std::vector<fs::path> missing;
  fs::path existing = folder;
  for (; !existing.empty() && !fs::exists(existing, error); existing = existing.parent_path()) {
    missing.push_back(existing);
    if (existing == existing.parent_path()) break;
  }
  error.clear();
  // What exists of it must be a folder.
  if (!existing.empty() && fs::exists(existing, error) && !fs::is_directory(existing, error))
    error = std::make_error_code(std::errc::not_a_directory);
  for (auto level = missing.rbegin(); level != missing.rend() && !error; ++level)
    if (fs::create_directory(*level, error)) FMadeFolders.push_back(level->string());
  if (!error) return;
  // "Not a directory" alone does not say which part of the path is in the way.
  std::string reason = error.message();
  std::error_code ignored;
  for (fs::path part = fs::path(folder); !part.empty() && part != part.parent_path(); part = part.parent_path()) {
    if (!fs::exists(part, ignored)) continue;
    if (!fs::is_directory(part, ignored)) reason = "\"" + part.string() + "\" is a file, not a folder";
    break;
  }
  throw EWriteError("Can not create folder: " + folder + " (" + reason + ")");
}

void TFileWriter::NewRow() {
  // Resize and clear rather than rebuild: the strings keep their capacity from row to row.
  auto& values = FRowValues.Items();
  values.resize(static_cast<size_t>(GetColumnNames().Count()));
  for (std::string& value : values) value.clear();
}

void TFileWriter::SetValue(int index, std::string_view value) {
  int column = index;
  if (!FIndexMap.Empty()) {
    const std::string& text = FIndexMap[index];
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, column);
    if (ec != std::errc() || ptr != end) column = StrToInt(text);  // raises unless blanks around
    if (column == -1) return;
  }
  // The list's own check raises for a column beyond the row; the record path skips the call.
  std::vector<std::string>& values = FRowValues.Items();
  std::string& target = column >= 0 && static_cast<size_t>(column) < values.size() ? values[static_cast<size_t>(column)]
                                                                                  : FRowValues[column];
  if (value == "null" && IsNullTextAsEmpty()) {
    target.clear();
  } else {
    target.assign(value);
  }
}

void TFileWriter::RemoveMadeFolders() {
  // Deepest first, each only while it is an empty folder: what anyone put in it meanwhile stays.
  for (auto folder = FMadeFolders.rbegin(); folder != FMadeFolders.rend(); ++folder) {
    if (FileFacts(*folder, false).Kind != fkFolder) continue;
    std::error_code ignored;
    std::filesystem::remove(*folder, ignored);
  }
  FMadeFolders.clear();
}

std::string TFileWriter::GetDescription() { return "To File: " + FFullName; }

void TFileWriter::InitBySourceTableStruct(TTableStruct& tableStruct) {
  FTableName = tableStruct.Table;
  if (FColumnNames.Empty()) FColumnNames.Assign(tableStruct.ColumnNames);
  FSourceColumnNames.Assign(tableStruct.ColumnNames);
  FColumnTypes.clear();
  for (const auto& [name, type] : tableStruct.FieldTypes) {
    if (!name.empty()) FColumnTypes[name] = type;
  }
}

int TFileWriter::GetColumnCount() {
  return FIndexMap.Empty() ? GetColumnNames().Count() : FIndexMap.Count();
}

}  // namespace quarlen
