// The program's version texts, all derived from the project version the build sets.
#pragma once

#include <string>

namespace quarlen {

// "4.9.1.221008": major, minor, release, build.
std::string AppVersion();
// "4.9": major and minor, the version the update check compares.
std::string ShortVersion();

}  // namespace quarlen
