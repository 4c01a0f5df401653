// The many-to-many item map.
#include "model/UNToNItemMapOptions.h"

#include "app/ULog.h"
#include "app/URtl.h"
#include "model/UConvertTypeOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

TNToNItemMapOptions::TNToNItemMapOptions(const TConvertTypeOptions& convertTypeOptions)
    : FSourceType(convertTypeOptions.SourceType), FDestType(convertTypeOptions.DestType) {}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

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
  Items.clear();
  if (NSourceSet)
    for (auto& name : NSourceSet->GetItemNames()) Items.emplace_back(true, name);
  SourceColumnOptions->LoadFromFile(fileName, section);
  DestColumnOptions->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TNToNItemMapOptions>(other);
  if (Items.size() != o.Items.size()) return false;
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i].IsSame(o.Items[i])) return false;
  return SourceColumnOptions->IsSame(*o.SourceColumnOptions) &&
         DestColumnOptions->IsSame(*o.DestColumnOptions);
}

void TNToNItemMapOptions::SetSourceSetOptions(TSourceSetOptions* sourceSet) {
  TItemMapOptions::SetSourceSetOptions(sourceSet);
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

void TNToNItemMapOptions::SelectItem(int index) {
  int i = GetOriginIndex(index);
  std::string sourceName = Items[i].SourceName;
  std::string destName = DestColumnOptions->GetDestItemName(i);
  int d = NSourceSet->IndexOfItem(sourceName);
  if (d < 0) throw Exception(sourceName + " not exist.");
  SourceSetOptions->SelectItem(d);
  try {
    if (SameText(destName, "To Be Created")) destName = NSourceSet->ItemNameOf(sourceName);
    destName = DestColumnOptions->MapDestItemName(destName);
  } catch (const std::exception& e) {
    TLog::GlobalLogger()->Error(e.what());
  }
  Items[i].DestName = destName;
  DestSetOptions->SelectItem({destName, SourceSetOptions->SourceOptions->ItemName});
  DestSetOptions->DestOptions->ItemOfSet = true;
  CheckTargetIsNotSource();
  DestColumnOptions->PrepareDestColumns(sourceName);
}

}  // namespace quarlen
