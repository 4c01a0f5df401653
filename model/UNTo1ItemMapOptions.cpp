// The one-to-one and many-to-one item maps.
#include "model/UNTo1ItemMapOptions.h"

#include "model/U1To1ItemMapOptions.h"

namespace quarlen {

// Neither map keeps settings of its own (the many-to-one map's save and load do nothing), so once
// CheckedCast accepts the other object's type, the two compare equal.
bool T1To1ItemMapOptions::IsSame(const TDataConvertModel& other) const {
  CheckedCast<T1To1ItemMapOptions>(other);
  return true;
}

bool TNTo1ItemMapOptions::IsSame(const TDataConvertModel& other) const {
  CheckedCast<TNTo1ItemMapOptions>(other);
  return true;
}

void TNTo1ItemMapOptions::SelectItem(int index) {
  TDestOptions& dest = *DestSetOptions->DestOptions;
  // Set before the source set selects the item, so the flag is already in place while that item is
  // prepared.
  SourceSetOptions->SourceOptions->NTo1OwnColumns = dest.TakesEachSourcesColumns();
  SourceSetOptions->SelectItem(index);
  dest.SharedDest = true;
  // With three items, index 0 sets FirstItem and index 2 sets LastItem; with a single item both
  // are set.
  dest.FirstItem = index == 0;
  dest.LastItem = index == GetItemCount() - 1;
  CheckTargetIsNotSource();
}

}  // namespace quarlen
