// The target folder options.
#include "model/UDestFolderOptions.h"

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "model/UDestFileOptions.h"

namespace quarlen {

TDestFolderOptions::TDestFolderOptions() : DestFolder(GetDocumentsFolder() + "export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", DestFolder);
  ini.WriteString(section, "Encoding", Encoding);
  ini.UpdateFile();
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  {
    TMemIniFile ini(fileName);
    DestFolder = ReadTextOrOlder(ini, section, "DestFolder", "DataFolder");
  }
  Encoding = ReadDestEncoding(fileName, section);
}

bool TDestFolderOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TDestFolderOptions>(other);
  return DestFolder == o.DestFolder && Encoding == o.Encoding;
}

}  // namespace quarlen
