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

// What the writers use for an empty encoding. A target saved with an empty encoding would load
// back as "ANSI" (the older files' default), so saving writes this name instead, and the model
// takes it: the session reads back as it ran and does not count as changed.
inline constexpr const char* DefaultTargetEncoding = "UTF-8";

// The two keys of a target file or folder, shared by both: the target under `key` (read from
// `olderKey` when missing or empty) and "Encoding". The encoding read falls back to the older
// "UseUnicode" flag when missing or empty ("Unicode" / "ANSI"; present but no boolean text
// raises the boolean-conversion error) and is upgraded to today's display name.
void SaveTargetKeys(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& target, const std::string& encoding);
void LoadTargetKeys(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& olderKey, std::string& target, std::string& encoding);

}  // namespace quarlen
