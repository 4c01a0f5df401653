// The source side of a many-to-many item map: which source items take part.
#pragma once

#include <string>

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"
#include "model/UItemMapItem.h"

namespace quarlen {

class TItemMapSourceColumnOptions : public TDataConvertModel {
 public:
  TItemMapItems* Items = nullptr;  // the item map's list, not owned
  bool IncludeAllSourceItems = true;

  // Key "IncludeAllSourceItems" (true when missing).
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  // The name shown for a source item.
  virtual std::string MapItemName(const std::string& itemName) const { return itemName; }

  // The source name of every item, selected or not.
  TStringList GetSelectedItemNames() const;
  // One selected item per name.
  void SetSelectedItemNames(const TStringList& names);
};

}  // namespace quarlen
