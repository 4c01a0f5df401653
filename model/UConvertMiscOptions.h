// The record-error limit of a run and the run-log file of a conversion started from the wizard.
#pragma once

#include <cstdint>
#include <string>

#include "engine/UItemOptions.h"
#include "model/UDataConvertModel.h"

namespace quarlen {

class TConvertMiscOptions : public TDataConvertModel, public TItemMiscOptions {
 public:
  // 0 or less: no limit. A new session has none; a session file without the key reads 50.
  int32_t ErrorsToAllow = 0;
  std::string LogFile;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  int32_t GetErrorsToAllow() const override { return ErrorsToAllow; }
};

}  // namespace quarlen
