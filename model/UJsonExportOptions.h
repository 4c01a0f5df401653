// The settings of a JSON target (layout and array name) and the writer they configure.
#pragma once

#include <string>

#include "model/UFileExportOptions.h"

namespace quarlen {

class TJsonWriter;

class TJsonExportOptions : public TFileExportOptions {
 public:
  // "Array With Name", "Array Without Name", "One By One", "JSON Lines" or "MongoDB Export
  // Format"; any other text gives one object per line.
  std::string JsonFormat = "Array With Name";
  std::string ArrayName;  // "" : the writer uses the table name or the file name

  // "JsonFormat", "ArrayName".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The layouts are equal (the array name is not compared).
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  void Assign(const TFileExportOptions& other) override;
  void CreateDataWriter() override;
  void ConfigDataWriter() override;
  void SetTableName(const std::string& name) override { ArrayName = name; }
  std::string GetNTo1AdjustType() const override { return NTo1AdjustTypeReset; }
  std::string GetDefaultFileExt() const override { return "json"; }
  TJsonWriter* JsonWriter() const;
};

}  // namespace quarlen
