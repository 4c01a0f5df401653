// The source set of a one-to-one session: exactly the one item its source options describe.
#pragma once

#include "model/USourceSetOptions.h"

namespace quarlen {

class T1ItemSourceSetOptions : public TSourceSetOptions {
 public:
  using TSourceSetOptions::TSourceSetOptions;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The source options' keys, then their Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  void SelectItem(int) override {}
  int GetItemCount() const override { return 1; }
  std::string GetItemDesc() const override { return SourceOptions->GetSourceDesc(); }
};

}  // namespace quarlen
