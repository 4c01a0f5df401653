// The destination set of one-to-one and many-to-one sessions: one destination.
#pragma once

#include "model/UDestSetOptions.h"

namespace quarlen {

class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The destination options' keys, then their Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  void SelectItem(const TReferableItems&) override {}
  std::string GetDesc() const override { return DestOptions->GetDestDesc(); }
};

}  // namespace quarlen
