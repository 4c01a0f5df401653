// The JSON object-reader cache.
#include "readers/UJsonNodeCache.h"

#include <list>
#include <mutex>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "engine/USampledFile.h"

namespace quarlen {

namespace {

struct TEntry {
  std::string FileName;
  std::string Encoding;
  TFileIdentity Stamp;
  std::shared_ptr<TJsonObjectReader> Reader;
};

// Oldest first. At most 50 entries, so a list walk costs nothing next to reading a file.
std::list<TEntry>& Entries() {
  static std::list<TEntry> entries;
  return entries;
}

// The wizard's pages parse on a helper thread; a parse itself runs outside the lock.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

TFileIdentity StampOf(const std::string& fileName) {
  // A pipe or a device is never opened: reading one could wait for ever.
  if (!FileExists(fileName)) throw EInOutError(NoFileText(fileName));
  TFileIdentity stamp;
  if (!TFileIdentity::Of(fileName, stamp)) throw EInOutError("Can not find file: " + fileName);
  return stamp;
}

}  // namespace

std::shared_ptr<TJsonObjectReader> TJsonNodeCache::GetObjectReader(const std::string& fileName,
                                                                   const std::string& encoding) {
  const TFileIdentity stamp = StampOf(fileName);
  std::list<TEntry>& entries = Entries();
  auto find = [&] {
    auto entry = entries.begin();
    while (entry != entries.end() && !(entry->FileName == fileName && entry->Encoding == encoding)) ++entry;
    return entry;
  };
  {
    std::lock_guard<std::mutex> locked(CacheLock());
    auto entry = find();
    if (entry != entries.end() && entry->Stamp == stamp) return entry->Reader;
  }

  std::shared_ptr<TJsonObjectReader> reader = TJsonObjectReader::CreateReader(fileName, encoding);
  std::lock_guard<std::mutex> locked(CacheLock());
  auto entry = find();
  if (entry != entries.end()) {
    entry->Stamp = stamp;
    entry->Reader = reader;
  } else {
    if (static_cast<int>(entries.size()) >= MaxCount) entries.pop_front();
    entries.push_back({fileName, encoding, stamp, reader});
  }
  return reader;
}

bool TJsonNodeCache::IsCached(const std::string& fileName, const std::string& encoding) {
  const TFileIdentity stamp = StampOf(fileName);
  std::lock_guard<std::mutex> locked(CacheLock());
  for (const TEntry& entry : Entries())
    if (entry.FileName == fileName && entry.Encoding == encoding) return entry.Stamp == stamp;
  return false;
}

int TJsonNodeCache::Count() {
  std::lock_guard<std::mutex> locked(CacheLock());
  return static_cast<int>(Entries().size());
}

void TJsonNodeCache::Clear() {
  std::lock_guard<std::mutex> locked(CacheLock());
  Entries().clear();
}

}  // namespace quarlen
