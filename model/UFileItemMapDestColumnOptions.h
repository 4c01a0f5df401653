// The destination side of a many-to-many item map over files: each item is written under
// its source item's name.
#pragma once

#include "model/UItemMapDestColumnOptions.h"

namespace quarlen {

class TFileItemMapDestColumnOptions : public TItemMapDestColumnOptions {
 public:
  std::string GetDestItemName(int index) const override;
  // Without a kept column selection each item writes all its own columns under their names.
  void PrepareDestColumns(const std::string& sourceItemName) override;
};

}  // namespace quarlen
