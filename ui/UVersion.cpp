/*
 * Returns the build's version text, and a short form cut before the second dot, so "4.9.1.221008"
 * gives "4.9".
 */
#include "UVersion.h"

namespace quarlen {

std::string AppVersion() { return QUARLEN_VERSION; }

std::string ShortVersion() {
  std::string full = AppVersion();
  size_t first = full.find('.');
  if (first == std::string::npos) return full;
  size_t second = full.find('.', first + 1);
  return second == std::string::npos ? full : full.substr(0, second);
}

}  // namespace quarlen
