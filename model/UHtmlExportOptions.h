// The HTML table target: no settings of its own, only the writer.
#pragma once

#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class THtmlExportOptions : public TFileExportOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool IsSame(const TDataConvertModel& other) const override;

  void Assign(const TFileExportOptions&) override {}
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeMap; }
  std::string GetDefaultFileExt() const override { return "html"; }
};

}  // namespace quarlen
