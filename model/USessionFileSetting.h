// What a kind of session file looks like to the program: the open/save dialog filter, the
// default extension and the INI section its models write into.
#pragma once

#include <string>

namespace quarlen {

struct TSessionFileSetting {
  std::string FileFilter;   // "Quarlen Session (*.qsn)|*.qsn"
  std::string DefaultExt;   // without the point: "qsn"
  std::string SectionName;  // "Convert"
};

}  // namespace quarlen
