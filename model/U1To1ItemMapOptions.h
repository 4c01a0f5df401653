// The item map of a one-to-one session: one source, one destination.
#pragma once

#include "model/UItemMapOptions.h"

namespace quarlen {

class T1To1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsSame(const TDataConvertModel& other) const override;
  // Source and destination are prepared by the convert item; only a target that is the
  // source file itself is refused here, before anything is opened.
  void SelectItem(int) override { CheckTargetIsNotSource(); }
};

}  // namespace quarlen
