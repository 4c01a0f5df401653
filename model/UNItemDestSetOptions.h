// The destination set of a many-to-many session: each item gets its own destination, placed
// by a container (a target folder).
#pragma once

#include <memory>

#include "model/UDestSetContainOptions.h"
#include "model/UDestSetOptions.h"

namespace quarlen {

class TNItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;
  ~TNItemDestSetOptions() override;
  // The base makes the destination options, then the container is made.
  void Init() override;

  std::unique_ptr<TDestSetContainOptions> SetContainer;

  // The container's keys, then the "Fields" of the destination options.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
  void Refresh() override { SetContainer->Refresh(); }

  void SelectItem(const TReferableItems& items) override;
  std::string GetDesc() const override { return SetContainer->GetDestination(); }
};

}  // namespace quarlen
