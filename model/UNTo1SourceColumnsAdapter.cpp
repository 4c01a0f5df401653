// The many-to-one source column adapter.
#include "model/UNTo1SourceColumnsAdapter.h"

#include "app/URtl.h"
#include "engine/UFilterDataReader.h"

namespace quarlen {

// The mode is "first" when no names were seen before, "back" when the names match the last ones as
// text, and "another" otherwise.
void TNTo1SourceColumnsAdapter::Classify(const TStringList& newNames) {
  if (LastOriginNames.Empty())
    Mode = "first";
  else if (newNames.Text() == LastOriginNames.Text())
    Mode = "back";
  else
    Mode = "another";
  if (Mode == "back") {
    // Coming back to the same columns, the selection counts as complete only if it contains every
    // column name; the selection saved earlier is then restored.
    AllSelected = true;
    for (auto& name : newNames)
      if (!SelectedNames->Contains(name)) AllSelected = false;
  } else {
    // For example, a 5-column file with 5 selected names counts as fully selected; the current
    // selection is saved for a later "back".
    AllSelected = newNames.Count() == SelectedNames->Count();
    SavedIndexes.Assign(*SelectedIndexes);
    SavedNames.Assign(*SelectedNames);
  }
  // Stored only after the mode is chosen, so the next call compares against this file's names.
  LastOriginNames.Assign(newNames);
  if (Mode == "back") RestoreSelection();
}

void TNTo1SourceColumnsAdapter::Apply() {
  // The first file keeps the selection exactly as stored.
  if (Mode == "first") return;
  if (LastOriginNames.Text() == OriginNames->Text()) {
    SelectAll();
  } else if (AllSelected) {
    // The selection already equals the file's columns, so nothing changes.
    if (OriginNames->Text() == SelectedNames->Text()) return;
    // For example, 6 selected names against a 4-column file are mapped by name; 3 or 4 selected
    // names give a full selection instead.
    if (SelectedNames->Count() > OriginNames->Count())
      MapByNames();
    else
      SelectAll();
  } else {
    MapByNames();
  }
}

void TNTo1SourceColumnsAdapter::RestoreSelection() {
  SelectedIndexes->Assign(SavedIndexes);
  SelectedNames->Assign(SavedNames);
}

void TNTo1SourceColumnsAdapter::SelectAll() {
  SelectedIndexes->Clear();
  for (int i = 0; i < OriginNames->Count(); ++i) SelectedIndexes->Add(IntToStr(i));
  SelectedNames->Assign(*OriginNames);
}

void TNTo1SourceColumnsAdapter::MapByNames() {
  SelectedIndexes->Clear();
  SelectedNames->Clear();
  // Keeps one entry per column name seen by Classify, in that order. A name the current file lacks
  // gets index -1 and an empty name, so the positions stay aligned.
  for (auto& name : LastOriginNames) {
    int i = FindOriginIndex(name);
    SelectedIndexes->Add(IntToStr(i));
    SelectedNames->Add(i == -1 ? std::string() : name);
  }
}

void TNTo1SourceColumnsAdapter::MapOntoTarget() {
  SelectedIndexes->Clear();
  // The selection follows the order of TargetNames, not the file's own column order.
  for (auto& name : TargetNames) SelectedIndexes->Add(IntToStr(FindOriginIndex(name)));
  SelectedNames->Assign(TargetNames);
  Mapped = true;
}

bool TNTo1SourceColumnsAdapter::TakesAllOf(const TStringList& names) const {
  for (auto& name : names)
    if (TargetNames.IndexOf(name) < 0) return false;
  return true;
}

int TNTo1SourceColumnsAdapter::FindOriginIndex(const std::string& name) const {
  int i = OriginNames->IndexOf(name);
  // An exact lookup comes first; only if that fails is the name tried in the form
  // ToggleColumnNameSuffix gives it.
  if (i < 0) i = OriginNames->IndexOf(ToggleColumnNameSuffix(name));
  return i;
}

}  // namespace quarlen
