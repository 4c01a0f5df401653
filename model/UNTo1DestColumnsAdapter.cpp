// The many-to-one destination column adapter.
#include "model/UNTo1DestColumnsAdapter.h"

#include "app/ULog.h"
#include "app/URtl.h"

namespace quarlen {

// Pairs the two lists by position and stores each pair as "new=origin" in NameMap; names past the
// end of the shorter list get no pair. For example, origin [A, B, C] with new [X, Y] gives "X=A"
// and "Y=B", and C has no source column.
void TNTo1DestColumnsAdapter::SetColumnNames(const TStringList& originNames, const TStringList& newNames) {
  OriginNames.Assign(originNames);
  NameMap.Clear();
  for (int i = 0; i < newNames.Count() && i < originNames.Count(); ++i)
    NameMap.Add(newNames[i] + "=" + originNames[i]);
}

// Rebuilds the writer's index map with one entry per current source column, in that column's
// order, holding the position of its paired target column.
void TNTo1DestColumnsAdapter::BuildIndexMap() {
  TLogger* log = TLog::GlobalLogger();
  log->Debug("OriginColumnNames Count: " + IntToStr(OriginNames.Count()));
  log->Debug("NewColumnNames Count: " + IntToStr(NewNames->Count()));
  log->Debug("OriginColumnNames: " + OriginNames.Text());
  log->Debug("NewColumnNames: " + NewNames->Text());
  IndexMap->Clear();
  for (auto& name : *NewNames) {
    int entry = NameMap.IndexOfName(name);
    // The position is -1 when the column has no NameMap pair, or when its paired target name is
    // not among OriginNames.
    int position = entry < 0 ? -1 : OriginNames.IndexOf(NameMap.ValueOfPair(entry, name));
    IndexMap->Add(IntToStr(position));
  }
}

}  // namespace quarlen
