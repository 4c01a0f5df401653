// Named recent list with its look-up.
#include "model/UStoreInfoMRUList.h"

#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "model/UStoreInfoDesc.h"

namespace quarlen {

TStoreInfoMRUList::TStoreInfoMRUList(const std::string& name, int32_t maxCount) : MaxCount(maxCount) {
  Store = std::make_unique<TMRUListFileStore>(GetAppDataFolder("Quarlen") + "recent_" + name + "_list.txt",
                                              maxCount);
  TStringList& items = Store->Items;
  // The index i advances only after an entry is kept. After Delete, the next entry has moved into
  // slot i, so the loop reads the same index again.
  for (int i = 0; i < items.Count();) {
    TStoreInfoDesc desc;
    try {
      desc.Parse(items[i]);
    } catch (const Exception& e) {
      TLog::GlobalLogger()->Warn("Skipped damaged recent entry \"" + items[i] + "\" of " + Store->StoreFile + ": " +
                                 e.what());
      items.Delete(i);
      continue;
    }
    // Each kept entry adds one look-up line. For example, "a|b|x=y" gives "x~y=b", so an "="
    // inside the third part cannot be taken for the split between name and value.
    Lookup.Add(StringReplace(desc.ThirdPart, "=", "~") + "=" + desc.SecondPart);
    ++i;
  }
}

}  // namespace quarlen
