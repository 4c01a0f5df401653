// The destination side of a many-to-many item map: how each source item's destination is
// named and prepared.
#pragma once

#include <string>

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"
#include "model/UItemMapItem.h"

namespace quarlen {

class TSourceSetOptions;
class TDestSetOptions;

class TItemMapDestColumnOptions : public TDataConvertModel {
 public:
  // References, not owned.
  TItemMapItems* Items = nullptr;
  TSourceSetOptions* SourceSet = nullptr;
  TDestSetOptions* DestSet = nullptr;

  // No keys of its own.
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsSame(const TDataConvertModel& other) const override;

  virtual std::string GetDestItemFieldsMap(const std::string& destItemName) const;
  virtual void SetDestItemFieldsMap(const std::string& destItemName, const std::string& fieldsMap);
  virtual void PrepareDestColumns(const std::string& sourceItemName) { (void)sourceItemName; }
  virtual std::string MapDestItemName(const std::string& name) const { return name; }
  virtual void AfterConvertItem(int index) { (void)index; }
  // The destination items that exist already; none for file targets.
  virtual void GetExistingDestItems(TStringList& items) const { items.Clear(); }
  virtual std::string ProposeDestItemName(const std::string& sourceItemName) const { return sourceItemName; }
  // The destination name used when item `index` is converted.
  virtual std::string GetDestItemName(int index) const = 0;
};

}  // namespace quarlen
