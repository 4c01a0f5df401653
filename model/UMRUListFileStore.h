// A most-recently-used list kept in a small text file: newest entry first, at most
// MaxCount entries per file extension, the whole file rewritten on every change.
#pragma once

#include <cstdint>
#include <string>

#include "app/UStringList.h"

namespace quarlen {

class TMRUListFileStore {
 public:
  // Loads the entries when the file exists; a missing or unreadable file gives an empty
  // list (the program must always start).
  TMRUListFileStore(std::string storeFile, int32_t maxCount);

  // Puts the entry on top, drops the oldest entry of the same extension when there are
  // now more than MaxCount of them, and writes the file. Callers test Contains first.
  // A file that cannot be written is logged as a warning and never raised: remembering
  // a recent file must not fail the save or load that triggered it.
  void Add(const std::string& entry);

  bool Contains(const std::string& entry) const { return Items.Contains(entry); }
  int Count() const { return Items.Count(); }
  std::string GetItem(int index) const { return Items[index]; }

  bool TooManyWithSameExt(const std::string& entry) const;
  int LastIndexWithSameExt(const std::string& entry) const;  // -1 when none

  // Writes every entry followed by CR LF; raises EInOutError when the file cannot be written.
  void Save() const;

  std::string StoreFile;
  int32_t MaxCount;
  TStringList Items;
};

// The text from the last "." of the whole entry on; "" when the entry has no ".".
std::string MRUEntryExt(const std::string& entry);

}  // namespace quarlen
