// Which rows of the source are converted: all, or a window ("part") of them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/UItemOptions.h"
#include "model/UDataConvertModel.h"

namespace quarlen {

class TConvertRowsSelectOptions : public TDataConvertModel, public TItemRowsSelection {
 public:
  std::string LoadRowsType;  // "part" (any letter case) converts a window; else all rows
  int32_t LoadRows = 0;
  int32_t SkipRows = 0;

  bool IsPartRows() const override;
  int32_t GetSkipRows() const override { return SkipRows; }
  int32_t GetLoadRows() const override { return LoadRows; }

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
};

}  // namespace quarlen
