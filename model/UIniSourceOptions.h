// The settings of an INI source (the section to read) and the INI reader they configure;
// the item is named after the section.
#pragma once

#include <string>

#include "model/UFileSourceOptions.h"

namespace quarlen {

class TIniReader;

class TIniSourceOptions : public TFileSourceOptions {
 public:
  // Empty or "Default": the whole file of an INI without sections.
  std::string DataSection;

  // The file source's keys, then "DataSection".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  void CreateDataReader() override;
  void ConfigDataReader() override;
  bool HasHeader() const override { return true; }
  // The download address, else the file followed by " Section: " and the section.
  std::string GetSourceDesc() const override;

  // The section, and unless it is empty or "Default" the item name.
  void SetDataSection(const std::string& value);
  TIniReader* IniReader() const;
};

}  // namespace quarlen
