// A named recent list of "first|second|third" entries in the per-user data folder
// ("recent_" + name + "_list.txt"), with a look-up from the third part to the second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/UStringList.h"
#include "model/UMRUListFileStore.h"

namespace quarlen {

class TStoreInfoMRUList {
 public:
  // Loads the list; an entry that does not have three parts is dropped (with a warning on
  // "Global") so that a damaged file never stops the program from starting.
  TStoreInfoMRUList(const std::string& name, int32_t maxCount);

  int32_t MaxCount;
  std::unique_ptr<TMRUListFileStore> Store;
  // name = third part with every "=" written as "~", value = second part.
  TStringList Lookup;
};

}  // namespace quarlen
