// The source set of a many-to-one or many-to-many session: the items a chooser finds (the
// files of a folder), each read through the same source options.
#pragma once

#include <memory>
#include <string>

#include "model/USourceSetChoiceOptions.h"
#include "model/USourceSetOptions.h"

namespace quarlen {

class TNItemSourceSetOptions : public TSourceSetOptions {
 public:
  // `setType` is "SetTypeNTo1" or "SetTypeNToN"; `sourceType` has no "Set".
  TNItemSourceSetOptions(std::string sourceType, std::string setType)
      : TSourceSetOptions(std::move(sourceType)), SetType(std::move(setType)) {}
  ~TNItemSourceSetOptions() override;
  // The base makes the source options, which get this set's kind; then the chooser is made.
  void Init() override;

  std::string SetType;
  std::unique_ptr<TSourceSetChoiceOptions> SetChooser;

  // The chooser's keys, then the source options'.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The choosers and the source options (the column selection is saved, so it counts).
  bool IsSame(const TDataConvertModel& other) const override;
  void Refresh() override { SetChooser->Refresh(); }

  void AfterConvertItems(const TStringList& convertedItems) override;
  void SelectItem(int index) override;
  int GetItemCount() const override { return SetChooser->GetItemCount(); }
  std::string GetItemDesc() const override { return SetChooser->GetDataFolder(); }

  int IndexOfItem(const std::string& name) const { return SetChooser->IndexOfItem(name); }
  const TStringList& GetItemNames() const { return SetChooser->GetItemNames(); }
  std::string ItemNameOf(const std::string& name) const { return SetChooser->ItemNameOf(name); }
};

}  // namespace quarlen
