// Where the program reaches its maker: the version-check service and the pages and mail
// address of the Help menu. The build sets defaults; section "Service" of config.ini in
// the per-user data folder overrides each of them. An empty value hides what uses it.
#pragma once

#include <string>

namespace quarlen {

struct TServiceSettings {
  std::string ServiceUrl;      // base of "versioncheck.php"; only https is ever contacted
  std::string HomePage;        // Help > Content, Homepage, the about box and the update dialog
  std::string SupportEmail;    // Help > Support Email
  std::string UpdateNewsPage;  // the "latest version" dialog's link
  std::string CAFile;          // extra trusted certificates (PEM) for the service; empty: the system's
};

// The settings read at the first call (build defaults and config.ini).
const TServiceSettings& ServiceSettings();
// Reads them again (tests change config.ini between cases).
void ReloadServiceSettings();

}  // namespace quarlen
