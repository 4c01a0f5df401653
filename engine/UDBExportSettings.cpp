// Reading of the [DBExport] settings.
#include "engine/UDBExportSettings.h"

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

namespace quarlen {

bool NotCreateEmptyExportFile = false;

void TDBExportSettings::LoadSettings() {
  std::string fileName = GetConfigIniFileName();
  // Without a config file the switch keeps its current value.
  if (!FileExists(fileName)) return;
  TMemIniFile ini(fileName);
  // The current value is the default, so a missing key changes nothing.
  NotCreateEmptyExportFile = ini.ReadBool("DBExport", "NotCreateEmptyExportFile", NotCreateEmptyExportFile);
}

}  // namespace quarlen
