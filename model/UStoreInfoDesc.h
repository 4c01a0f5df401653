// One entry of a "|"-separated recent list: three text parts.
#pragma once

#include <string>

namespace quarlen {

class TStoreInfoDesc {
 public:
  // Clears the parts; a non-empty line is split at every "|" into the three parts.
  // Raises "List index out of bounds (n)" when the line has fewer than three parts.
  void Parse(const std::string& line);

  std::string FirstPart, SecondPart, ThirdPart;
};

}  // namespace quarlen
