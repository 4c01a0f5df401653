// The target folder options.
#include "model/UDestFolderOptions.h"

#include "app/UAppSettings.h"
#include "model/UDestFileOptions.h"

namespace quarlen {

// This default lasts only until a load, which overwrites it with the stored key, or with empty
// text when both keys are missing.
TDestFolderOptions::TDestFolderOptions() : DestFolder(GetDocumentsFolder() + "export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // The default is kept in the model, as for a target file, so a reload compares as the same.
  if (Encoding.empty()) Encoding = DefaultTargetEncoding;
  SaveTargetKeys(fileName, section, "DestFolder", DestFolder, Encoding);
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  LoadTargetKeys(fileName, section, "DestFolder", "DataFolder", DestFolder, Encoding);
}

bool TDestFolderOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TDestFolderOptions>(other);
  return DestFolder == o.DestFolder && Encoding == o.Encoding;
}

}  // namespace quarlen
