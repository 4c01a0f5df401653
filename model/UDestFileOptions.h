// The target file and its encoding of a file destination.
#pragma once

#include <string>

#include "model/UDataConvertModel.h"

namespace quarlen {

class TDestFileOptions : public TDataConvertModel {
 public:
  std::string DestFile;
  std::string Encoding;  // as the encoding table displays it

  // "DestFile" (older "DataFile"), "Encoding" (older "UseUnicode"); the encoding read goes
  // through the upgrade of older encoding names.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;
};

// The encoding stored under "Encoding", or from the older "UseUnicode" flag when that is
// missing or empty ("Unicode" / "ANSI"), upgraded to today's display name. A "UseUnicode"
// that is present but no boolean text raises the boolean-conversion error.
std::string ReadDestEncoding(const std::string& fileName, const std::string& section);

}  // namespace quarlen
