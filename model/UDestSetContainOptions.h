// How a many-item destination set places its items (a folder of files).
#pragma once

#include <string>

#include "model/UDataConvertModel.h"
#include "model/UDestSetOptions.h"

namespace quarlen {

class TDestSetContainOptions : public TDataConvertModel {
 public:
  virtual void ConfigDestItem(TDestOptions& destOptions, const TReferableItems& items) = 0;
  // The file an item of that destination name is written to (what ConfigDestItem sets).
  virtual std::string DestFileOf(const std::string& destItemName) const = 0;
  virtual int GetItemFlags(const std::string& itemName) const { (void)itemName; return 0; }
  virtual std::string GetDestination() const = 0;
  // True when every item is written to a file of its own (false: all go into one file).
  virtual bool IsOneFilePerItem() const { return true; }
  // Every "\", "/" and ":" of the name replaced by "_".
  static std::string SafeFileName(const std::string& itemName);
};

}  // namespace quarlen
