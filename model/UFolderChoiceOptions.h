// The source set chooser of every file source type: the files of a folder that match a mask,
// each converted as one item, optionally moved away after a successful run.
#pragma once

#include <set>
#include <string>

#include "app/UStringList.h"
#include "model/USourceSetChoiceOptions.h"
#include "text/UFolderScanner.h"

namespace quarlen {

class TMemIniFile;

class TFolderChoiceOptions : public TSourceSetChoiceOptions {
 public:
  TFolderChoiceOptions() { ItemNames.CaseSensitive = true; }

  std::string DataFolder;
  std::string Filter;  // "*.csv", "*.*"
  bool Recursive = false;
  bool FileNameAsColumn = false;
  bool WithoutFileExt = false;  // set by the wizard only, never saved
  bool MoveFiles = false;
  std::string MoveToFolder;
  TStringList ItemNames;  // relative names of the last scan, in scan order
  TFolderScanner Scanner;

  // "DataFolder", "Recursive", "Filter" (older "Ext"), "MoveFiles", "MoveToFolder",
  // "FileNameAsColumn". Loading ends with a scan; an empty "DataFolder" is refused.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The keys alone, as LoadFromFile reads them: no check of the folder, no scan.
  void ReadKeys(const TMemIniFile& ini, const std::string& section);
  // Every saved setting.
  bool IsSame(const TDataConvertModel& other) const override;
  // Rescans the folder; without a folder there are no items (the root is never scanned).
  void Refresh() override;

  std::string ToRelativeName(const std::string& name) const override;
  std::string ToFullName(const std::string& name) const override;
  std::string GetFirstItem() const override { return Scanner.FirstFile; }
  int GetItemCount() const override { return Scanner.FileCount; }
  void SetSourceItem(TSourceOptions& sourceOptions, int index) override;
  int IndexOfItem(const std::string& name) const override;
  const TStringList& GetItemNames() const override { return ItemNames; }
  std::string GetDataFolder() const override { return DataFolder; }
  std::string ItemNameOf(const std::string& name) const override;
  // Moves the converted files to MoveToFolder when MoveFiles is set. Raises, once every file
  // was tried, with a line for each file that could not be moved.
  void AfterConvertItems(const TStringList& convertedItems) override;

 private:
  std::set<std::string> FNamedLeftOut;  // entries of the folder already named as left out
};

// Moves a file without ever replacing an existing one; "" on success, else the reason.
std::string MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace quarlen
