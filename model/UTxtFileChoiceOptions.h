// The data file of a single delimited-text source, as the session file keeps it.
#pragma once

#include <string>

#include "model/UDataConvertModel.h"

namespace quarlen {

class TTxtFileChoiceOptions : public TDataConvertModel {
 public:
  std::string SourceFile;

  // "SourceFile" (older "DataFile").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
};

}  // namespace quarlen
