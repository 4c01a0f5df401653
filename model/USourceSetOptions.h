// Which source items a session reads: the base of the one-item and the folder source sets.
#pragma once

#include <memory>
#include <string>

#include "app/UStringList.h"
#include "model/UDataConvertModel.h"
#include "model/USourceOptions.h"

namespace quarlen {

class TSourceSetOptions : public TDataConvertModel {
 public:
  explicit TSourceSetOptions(std::string sourceType) : SourceType(std::move(sourceType)) {}
  // Makes SourceOptions through the session object factory.
  void Init() override;

  std::string SourceType;
  std::unique_ptr<TSourceOptions> SourceOptions;

  // After all items, with the source names of the items converted without errors.
  virtual void AfterConvertItems(const TStringList& convertedItems) { (void)convertedItems; }
  virtual void SelectItem(int index) = 0;
  virtual int GetItemCount() const = 0;
  virtual std::string GetItemDesc() const = 0;
};

}  // namespace quarlen
