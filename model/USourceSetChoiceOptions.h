// How a many-item source set finds its items (a folder of files) and points the source
// options at one of them.
#pragma once

#include <string>

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"

namespace quarlen {

class TSourceOptions;

class TSourceSetChoiceOptions : public TDataConvertModel {
 public:
  virtual std::string ToRelativeName(const std::string& name) const { return name; }
  virtual std::string ToFullName(const std::string& name) const { return name; }
  virtual std::string GetFirstItem() const = 0;
  virtual int GetItemCount() const = 0;
  virtual void SetSourceItem(TSourceOptions& sourceOptions, int index) = 0;
  virtual int IndexOfItem(const std::string& name) const = 0;
  virtual const TStringList& GetItemNames() const = 0;
  virtual std::string GetDataFolder() const = 0;
  virtual std::string ItemNameOf(const std::string& name) const { return name; }
  // After a run, with the source names of the items converted without errors.
  virtual void AfterConvertItems(const TStringList& convertedItems) { (void)convertedItems; }
};

}  // namespace quarlen
