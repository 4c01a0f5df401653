// The source side of the many-to-many item map.
#include "model/UItemMapSourceColumnOptions.h"

#include "app/UMemIniFile.h"

namespace quarlen {

// Only this one key is written; no base keys are saved here.
void TItemMapSourceColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteBool(section, "IncludeAllSourceItems", IncludeAllSourceItems);
  ini.UpdateFile();
}

void TItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  // A missing key gives true, which takes in all source items.
  IncludeAllSourceItems = ini.ReadBool(section, "IncludeAllSourceItems", true);
}

bool TItemMapSourceColumnOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TItemMapSourceColumnOptions>(other);
  // Only the flag is compared, not the item list.
  return IncludeAllSourceItems == o.IncludeAllSourceItems;
}

TStringList TItemMapSourceColumnOptions::GetSelectedItemNames() const {
  TStringList names;
  // Each item's name is returned whatever its Selected flag. Items must be set before this is
  // called.
  for (auto& item : *Items) names.Add(item.SourceName);
  return names;
}

void TItemMapSourceColumnOptions::SetSelectedItemNames(const TStringList& names) {
  // Replaces the whole list. Each name becomes a selected item with no DestName, so earlier
  // destination names are dropped.
  Items->clear();
  for (auto& name : names) Items->emplace_back(true, name);
}

}  // namespace quarlen
