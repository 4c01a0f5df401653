// Where the items of a session go: the base of the one-destination and the folder
// destination sets.
#pragma once

#include <memory>
#include <string>

#include "model/UDataConvertModel.h"
#include "model/UDestOptions.h"

namespace quarlen {

// A destination item and the source item it receives.
struct TReferableItems {
  std::string DestItemName;
  std::string SourceItemName;
};

class TDestSetOptions : public TDataConvertModel {
 public:
  explicit TDestSetOptions(std::string destType) : DestType(std::move(destType)) {}
  // Makes DestOptions through the session object factory.
  void Init() override;

  std::string DestType;
  std::unique_ptr<TDestOptions> DestOptions;

  virtual void SelectItem(const TReferableItems& items) = 0;
  virtual std::string GetDesc() const = 0;
};

}  // namespace quarlen
