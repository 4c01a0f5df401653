// The process-wide cache of JSON object readers, so that the pages, the reader and the loaders
// parse a file once while it is unchanged. Entries are shared: one evicted or replaced while a
// user still holds it lives on until that user lets it go.
#pragma once

#include <memory>
#include <string>

#include "readers/UJsonObjectReader.h"

namespace quarlen {

class TJsonNodeCache {
 public:
  static constexpr int MaxCount = 50;

  // The cached reader of (file, encoding) while the name gives the same file (device and
  // number) with the same modification time (full resolution) and size, in whatever state its
  // last user left it; else a new
  // one, which replaces the old entry or, when the cache is full, the oldest entry. File names
  // are compared exactly. A file that cannot be read raises and nothing is cached.
  static std::shared_ptr<TJsonObjectReader> GetObjectReader(const std::string& fileName,
                                                            const std::string& encoding);
  // A reader of (file, encoding) is cached while the file is unchanged. A file that cannot be
  // read raises as GetObjectReader does.
  static bool IsCached(const std::string& fileName, const std::string& encoding);
  static int Count();
  static void Clear();
};

}  // namespace quarlen
