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

  // Only for item 0, with the first file's column names.
  void Classify(const TStringList& newNames);
  // Every item, after OriginNames was pointed at the current file's columns.
  void Apply();
  void RestoreSelection();
  void SelectAll();
  void MapByNames();
  // Position in OriginNames (letter case ignored), also under the toggled "^" suffix; -1.
  int FindOriginIndex(const std::string& name) const;
};

}  // namespace quarlen
