// The many-to-many item map.
#include "model/UNToNItemMapOptions.h"

#include "app/ULog.h"
#include "app/URtl.h"
#include "model/UConvertTypeOptions.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

TNToNItemMapOptions::TNToNItemMapOptions(const TConvertTypeOptions& convertTypeOptions)
    : FSourceType(convertTypeOptions.SourceType), FDestType(convertTypeOptions.DestType) {}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

// The base is set up first. Both column models then get a pointer to the same Items list, so a
// change either makes is seen by this map. SetSourceSetOptions and SetDestSetOptions use
// DestColumnOptions, so Init must run before them.
void TNToNItemMapOptions::Init() {
  TItemMapOptions::Init();
  SourceColumnOptions = ModelObjectFactory().NewItemMapSourceColumnOptions(FSourceType);
  DestColumnOptions = ModelObjectFactory().NewItemMapDestColumnOptions(FDestType);
  SourceColumnOptions->Items = &Items;
  DestColumnOptions->Items = &Items;
}

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  SourceColumnOptions->SaveToFile(fileName, section);
  DestColumnOptions->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  // The list is rebuilt from the source set's item names before the column models load, so their
  // stored keys apply to the current items. Without a source set the list stays empty.
  Items.clear();
  if (NSourceSet)
    for (auto& name : NSourceSet->GetItemNames()) Items.emplace_back(true, name);
  SourceColumnOptions->LoadFromFile(fileName, section);
  DestColumnOptions->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TNToNItemMapOptions>(other);
  // Sizes are compared first so the pairwise loop stays inside both lists.
  if (Items.size() != o.Items.size()) return false;
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i].IsSame(o.Items[i])) return false;
  return SourceColumnOptions->IsSame(*o.SourceColumnOptions) &&
         DestColumnOptions->IsSame(*o.DestColumnOptions);
}

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* sourceSet) {
  TItemMapOptions::SetSourceSetOptions(sourceSet);
  // Kept as the many-item type for its name lookups; a set of another type fails the cast here.
  NSourceSet = &CheckedCast<TNItemSourceSetOptions>(*sourceSet);
  DestColumnOptions->SourceSet = sourceSet;
}

void TNToNItemMapOptions::SetDestSetOptions(TDestSetOptions* destSet) {
  TItemMapOptions::SetDestSetOptions(destSet);
  DestColumnOptions->DestSet = destSet;
}

int TNToNItemMapOptions::GetItemCount() const {
  int count = 0;
  for (auto& item : Items)
    if (item.Selected) ++count;
  return count;
}

// Example: Selected flags [yes, no, yes] with k = 1 give 2. A k at or past the number of selected
// items reaches the throw.
int TNToNItemMapOptions::GetOriginIndex(int k) const {
  int seen = 0;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Selected && seen++ == k) return static_cast<int>(i);
  throw Exception("TNToNItemMapOptions.GetOriginIndex(" + IntToStr(k) + ")");
}

void TNToNItemMapOptions::GetSelectedSourceNames(TStringList& names) const {
  names.Clear();
  for (auto& item : Items)
    if (item.Selected) names.Add(item.SourceName);
}

std::string TNToNItemMapOptions::DestItemNameOf(int i) const {
  // The placeholder "To Be Created" is replaced by the name the source set derives from the item's
  // source name, and the result then goes through the destination model's name mapping.
  std::string destName = DestColumnOptions->GetDestItemName(i);
  try {
    if (SameText(destName, "To Be Created")) destName = NSourceSet->ItemNameOf(Items[i].SourceName);
    destName = DestColumnOptions->MapDestItemName(destName);
  } catch (const std::exception& e) {
    // The error is logged and not raised, so the caller gets destName as it stood when the failure
    // happened.
    TLog::GlobalLogger()->Error(e.what());
  }
  return destName;
}

std::vector<std::string> TNToNItemMapOptions::GetDestFiles() const {
  std::vector<std::string> files;
  auto* destSet = dynamic_cast<TNItemDestSetOptions*>(DestSetOptions);
  // Without a many-item destination set that has a container, the list is empty.
  if (!destSet || !destSet->SetContainer) return files;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Selected) files.push_back(destSet->SetContainer->DestFileOf(DestItemNameOf(static_cast<int>(i))));
  return files;
}

void TNToNItemMapOptions::SelectItem(int index) {
  int i = GetOriginIndex(index);
  std::string sourceName = Items[i].SourceName;
  // The item is found in the source set by name, not by list position, because the column models
  // may have replaced the list.
  int d = NSourceSet->IndexOfItem(sourceName);
  if (d < 0) throw Exception(sourceName + " not exist.");
  // The source is selected before the destination, so the ItemName passed below already belongs to
  // this item.
  SourceSetOptions->SelectItem(d);
  std::string destName = DestItemNameOf(i);
  // The computed name is stored on the item, so the list records where the item went.
  Items[i].DestName = destName;
  DestSetOptions->SelectItem({destName, SourceSetOptions->SourceOptions->ItemName});
  DestSetOptions->DestOptions->ItemOfSet = true;
  CheckTargetIsNotSource();
  // Destination columns are prepared last, for the source item's name.
  DestColumnOptions->PrepareDestColumns(sourceName);
}

}  // namespace quarlen
