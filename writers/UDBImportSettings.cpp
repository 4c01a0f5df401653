// Reading of the [DBImport] settings.
#include "writers/UDBImportSettings.h"

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

// Holds '.' only until Load runs.
char TDBImportSettings::DecimalSeparator = '.';

void TDBImportSettings::Load() {
  DecimalSeparator = GetDecimalSeparator();
  std::string fileName = GetConfigIniFileName();
  if (!FileExists(fileName)) return;
  TMemIniFile ini(fileName);
  std::string value = ini.ReadString("DBImport", "DecimalSeparator", "");
  // A missing file, key or empty value keeps the system separator; of a longer value only the
  // first character counts.
  if (!value.empty()) DecimalSeparator = value[0];
}

}  // namespace quarlen
