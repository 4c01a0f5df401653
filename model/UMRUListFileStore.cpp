// File-backed most-recently-used list.
#include "model/UMRUListFileStore.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"

namespace quarlen {

// Example: "s.qcs" gives ".qcs". The comparison of the result is exact, so ".QCS" counts as
// another extension.
std::string MRUEntryExt(const std::string& entry) {
  size_t dot = entry.rfind('.');
  return dot == std::string::npos ? std::string() : entry.substr(dot);
}

TMRUListFileStore::TMRUListFileStore(std::string storeFile, int32_t maxCount)
    : StoreFile(std::move(storeFile)), MaxCount(maxCount) {
  if (!FileExists(StoreFile)) return;
  // The file is read whole in binary, and SetText splits the text into lines.
  std::ifstream in(StoreFile, std::ios::binary);
  if (!in) {
    TLog::GlobalLogger()->Warn("Can not read recent list " + StoreFile);
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  TStringList lines;
  lines.SetText(text.str());
  // Blank lines are left-overs of hand edits; they are no recent file.
  for (const std::string& line : lines)
    if (!Trim(line).empty()) Items.Add(line);
}

bool TMRUListFileStore::TooManyWithSameExt(const std::string& entry) const {
  const std::string ext = MRUEntryExt(entry);
  int same = 0;
  for (const std::string& item : Items)
    if (MRUEntryExt(item) == ext) ++same;
  // This runs after Add's insert, so the new entry is counted. With MaxCount 3 and three ".csv"
  // entries, a fourth ".csv" makes same 4 > 3.
  return same > MaxCount;
}

int TMRUListFileStore::LastIndexWithSameExt(const std::string& entry) const {
  const std::string ext = MRUEntryExt(entry);
  // Searches from the end, where the oldest entries are, since Add puts new ones at index 0.
  for (int i = Items.Count() - 1; i >= 0; --i)
    if (MRUEntryExt(Items[i]) == ext) return i;
  return -1;
}

void TMRUListFileStore::Add(const std::string& entry) {
  Items.Insert(0, entry);
  // With MaxCount of at least 1, a true test means at least two entries share the extension. The
  // index found is then never -1 and never the new entry at 0.
  if (TooManyWithSameExt(entry)) Items.Delete(LastIndexWithSameExt(entry));
  try {
    Save();
  } catch (const std::exception& e) {
    TLog::GlobalLogger()->Warn(e.what());
  }
}

void TMRUListFileStore::Save() const {
  const std::string text = Items.Text();
  FILE* f = std::fopen(StoreFile.c_str(), "wb");
  if (!f) throw EInOutError("Can not write recent list " + StoreFile);
  size_t written = std::fwrite(text.data(), 1, text.size(), f);
  // The fclose result is checked too, since buffered data may fail to reach the file only when it
  // is closed. A short write also raises.
  if (std::fclose(f) != 0 || written != text.size()) throw EInOutError("Can not write recent list " + StoreFile);
}

}  // namespace quarlen
