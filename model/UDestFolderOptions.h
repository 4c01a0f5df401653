// The target folder and encoding of a many-to-many destination.
#pragma once

#include <string>

#include "model/UDataConvertModel.h"

namespace quarlen {

class TDestFolderOptions : public TDataConvertModel {
 public:
  TDestFolderOptions();  // the documents folder's "export_tables"

  std::string DestFolder;
  std::string Encoding;

  // "DestFolder" (older "DataFolder"), "Encoding" (older "UseUnicode"); the encoding read is
  // upgraded to today's display name as for a target file.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
};

}  // namespace quarlen
