// Recent-list entry parsing.
#include "model/UStoreInfoDesc.h"

#include "app/UStringList.h"

namespace quarlen {

void TStoreInfoDesc::Parse(const std::string& line) {
  FirstPart.clear();
  SecondPart.clear();
  ThirdPart.clear();
  if (line.empty()) return;
  TStringList parts;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    parts.Add(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Indexing the list raises its own out-of-bounds error for a short line.
  FirstPart = parts[0];
  SecondPart = parts[1];
  ThirdPart = parts[2];
}

}  // namespace quarlen
