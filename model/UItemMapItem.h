// One pair of a many-to-many item map: a source item and the destination it was written to.
#pragma once

#include <string>
#include <vector>

namespace quarlen {

class TItemMapItem {
 public:
  TItemMapItem() = default;
  TItemMapItem(bool selected, std::string sourceName, std::string destName = "")
      : Selected(selected), SourceName(std::move(sourceName)), DestName(std::move(destName)) {}

  bool Selected = false;
  std::string SourceName;  // as the source set's chooser names it
  std::string DestName;    // given at the last selection

  // Selected and SourceName equal and, when this item has a DestName, DestName too.
  bool IsSame(const TItemMapItem& other) const;
};

using TItemMapItems = std::vector<TItemMapItem>;

}  // namespace quarlen
