// The item pair of the many-to-many item map.
#include "model/UItemMapItem.h"

namespace quarlen {

bool TItemMapItem::IsSame(const TItemMapItem& other) const {
  return Selected == other.Selected && SourceName == other.SourceName &&
         (DestName.empty() || DestName == other.DestName);
}

}  // namespace quarlen
