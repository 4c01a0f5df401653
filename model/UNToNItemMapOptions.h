// The item map of a many-to-many session: a list of source items, each written to its own
// destination item, with the two column-option models that describe the sides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/UItemMapDestColumnOptions.h"
#include "model/UItemMapItem.h"
#include "model/UItemMapOptions.h"
#include "model/UItemMapSourceColumnOptions.h"

namespace quarlen {

class TConvertTypeOptions;
class TNItemSourceSetOptions;

class TNToNItemMapOptions : public TItemMapOptions {
 public:
  explicit TNToNItemMapOptions(const TConvertTypeOptions& convertTypeOptions);
  ~TNToNItemMapOptions() override;
  // Makes both column-option models through the session object factory.
  void Init() override;

  TItemMapItems Items;
  std::unique_ptr<TItemMapSourceColumnOptions> SourceColumnOptions;
  std::unique_ptr<TItemMapDestColumnOptions> DestColumnOptions;
  TNItemSourceSetOptions* NSourceSet = nullptr;

  // The source column model's keys, then the destination column model's.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // One selected item per item of the source set, then the column models (which may replace
  // the list).
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  // Raises the invalid-cast error for a source set that is not a many-item set.
  void SetSourceSetOptions(TSourceSetOptions* sourceSet) override;
  void SetDestSetOptions(TDestSetOptions* destSet) override;
  // The number of selected items.
  int GetItemCount() const override;
  // `index` counts the selected items.
  void SelectItem(int index) override;
  void AfterConvertItem(int index) override { DestColumnOptions->AfterConvertItem(index); }

  // The list position of the k-th selected item (k from 0).
  int GetOriginIndex(int k) const;
  // The file each selected item is written to, in item order, without selecting any.
  std::vector<std::string> GetDestFiles() const;
  void GetSelectedSourceNames(TStringList& names) const;

 private:
  // The destination name of the item at list position `i`.
  std::string DestItemNameOf(int i) const;

  std::string FSourceType;
  std::string FDestType;
};

}  // namespace quarlen
