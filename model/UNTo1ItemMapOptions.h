// The item map of a many-to-one session: every source item into the one shared destination.
#pragma once

#include "model/UItemMapOptions.h"

namespace quarlen {

class TNTo1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsSame(const TDataConvertModel& other) const override;
  // Points the source at item `index` and tells the destination where it stands in the run.
  void SelectItem(int index) override;
};

}  // namespace quarlen
