/*
 * Keeps one process-wide copy of the service settings. It is built lazily from the build's
 * defaults, overlaid with config.ini's "Service" section, and rebuilt as a whole on demand.
 */
#include "UServiceSettings.h"

#include "app/UAppSettings.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"

#ifndef QUARLEN_SERVICE_URL
// A macro the build leaves undefined defaults to an empty string.
#define QUARLEN_SERVICE_URL ""
#endif
#ifndef QUARLEN_HOME_PAGE
#define QUARLEN_HOME_PAGE ""
#endif
#ifndef QUARLEN_SUPPORT_EMAIL
#define QUARLEN_SUPPORT_EMAIL ""
#endif
#ifndef QUARLEN_UPDATE_NEWS_PAGE
#define QUARLEN_UPDATE_NEWS_PAGE ""
#endif

namespace quarlen {

namespace {

TServiceSettings& Settings() {
  static TServiceSettings settings;
  return settings;
}
bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

void ReloadServiceSettings() {
  // Everything is built in a local first and assigned only at the end. An exception while reading
  // therefore leaves the previous settings and the loaded flag unchanged.
  TServiceSettings settings{QUARLEN_SERVICE_URL, QUARLEN_HOME_PAGE, QUARLEN_SUPPORT_EMAIL,
                            QUARLEN_UPDATE_NEWS_PAGE, ""};
  std::string fileName = GetConfigIniFileName();
  if (FileExists(fileName)) {
    TMemIniFile ini(fileName);
    auto read = [&](const char* key, std::string& value) {
      // The current value is passed as the default, so a missing key keeps the build default. A
      // present key is trimmed, and if it is blank it overrides the default with an empty value.
      value = Trim(ini.ReadString("Service", key, value));
    };
    read("ServiceUrl", settings.ServiceUrl);
    read("HomePage", settings.HomePage);
    read("SupportEmail", settings.SupportEmail);
    read("UpdateNewsPage", settings.UpdateNewsPage);
    read("CAFile", settings.CAFile);
  }
  Settings() = settings;
  Loaded() = true;
}

const TServiceSettings& ServiceSettings() {
  if (!Loaded()) ReloadServiceSettings();
  return Settings();
}

}  // namespace quarlen
