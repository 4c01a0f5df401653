// The destination set container base.
#include "model/UDestSetContainOptions.h"

namespace quarlen {

std::string TDestSetContainOptions::SafeFileName(const std::string& itemName) {
  std::string result = itemName;
  for (char& c : result)
    if (c == '\\' || c == '/' || c == ':') c = '_';
  return result;
}

}  // namespace quarlen
