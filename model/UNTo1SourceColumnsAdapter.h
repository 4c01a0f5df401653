// Keeps the column selection of a many-to-one source consistent from file to file: the
// target's columns are fixed by the first file, later files are mapped onto them by name.
#pragma once

#include <string>

#include "app/UStringList.h"

namespace quarlen {

class TNTo1SourceColumnsAdapter {
 public:
  // References to the source options' lists (not owned).
  const TStringList* OriginNames = nullptr;
  TStringList* SelectedIndexes = nullptr;
  TStringList* SelectedNames = nullptr;
  bool AllSelected = false;
  std::string Mode;  // "first", "another" or "back"; empty before the first classification
  TStringList LastOriginNames;
  TStringList SavedIndexes;
  TStringList SavedNames;
  // The columns the target took from the first file, by name; each later file is mapped
  // onto them by name, whatever order its own columns come in.
  TStringList TargetNames;
  // Whether the current selection came from that mapping: a column the file lacks is then
  // numbered -1 and reads as empty.
  bool Mapped = false;

  // Only for item 0, with the first file's column names.
  void Classify(const TStringList& newNames);
  // Every item, after OriginNames was pointed at the current file's columns.
  void Apply();
  void RestoreSelection();
  void SelectAll();
  void MapByNames();
  // The selection := TargetNames, each numbered by its position in the current file.
  void MapOntoTarget();
  // Whether TargetNames hold every one of the names (letter case ignored).
  bool TakesAllOf(const TStringList& names) const;
  // Position in OriginNames (letter case ignored), also under the toggled "^" suffix; -1.
  int FindOriginIndex(const std::string& name) const;
};

}  // namespace quarlen
