// Parsed XML documents shared through one process-wide cache.
#include "readers/UXmlDocCache.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

namespace {

struct TStamp {
  int64_t Modified = 0;
  int64_t Size = -1;
  bool operator==(const TStamp&) const = default;
};

struct TEntry {
  std::string FileName;
  TStamp Stamp;
  TXmlDocumentPtr Document;
};

// Oldest first; small enough that a linear search costs nothing next to a parse.
std::vector<TEntry>& Entries() {
  static std::vector<TEntry> entries;
  return entries;
}

// The wizard's pages parse on a helper thread; a parse itself runs outside the lock.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

TStamp FileStamp(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code timeError, sizeError;
  auto modified = fs::last_write_time(fileName, timeError);
  auto size = fs::file_size(fileName, sizeError);
  if (timeError || sizeError || !FileExists(fileName)) throw Exception("Can not find file: " + fileName);
  return {static_cast<int64_t>(modified.time_since_epoch().count()), static_cast<int64_t>(size)};
}

// Line and column (1-based) of a byte offset of the file, counting LF line ends.
std::string PositionText(const std::string& fileName, ptrdiff_t offset) {
  std::ifstream in(fileName, std::ios::binary);
  int64_t line = 1, column = 1;
  char buffer[65536];
  ptrdiff_t left = std::max<ptrdiff_t>(offset, 0);
  while (left > 0 && in) {
    in.read(buffer, static_cast<std::streamsize>(std::min<ptrdiff_t>(left, sizeof buffer)));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    for (std::streamsize i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(buffer[i]) & 0xC0) != 0x80) {
        ++column;  // one per character, not per UTF-8 byte
      }
    }
    left -= got;
  }
  return "line " + IntToStr(line) + ", column " + IntToStr(column);
}

}  // namespace

unsigned TXmlDocCache::ParseOptions() {
  // parse_default: CDATA sections, the predefined entities and character references, line
  // ends normalised, attribute white space converted. No parse_ws_pcdata, parse_comments,
  // parse_pi or parse_doctype.
  return pugi::parse_default;
}

TXmlDocumentPtr ParseXmlFile(const std::string& fileName) {
  auto document = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result = document->load_file(fileName.c_str(), TXmlDocCache::ParseOptions(),
                                                      pugi::encoding_auto);
  if (!result) {
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error)
      throw Exception("Can not read file: " + fileName);
    throw Exception("File \"" + fileName + "\" is not valid XML: " + result.description() + " at " +
                    PositionText(fileName, result.offset) + ".");
  }
  return document;
}

TXmlDocumentPtr TXmlDocCache::GetDocument(const std::string& fileName) {
  auto& entries = Entries();
  const TStamp stamp = FileStamp(fileName);
  auto find = [&] {
    return std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return e.FileName == fileName; });
  };
  {
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = find();
    if (found != entries.end() && found->Stamp == stamp) return found->Document;
  }
  TXmlDocumentPtr document;
  try {
    document = ParseXmlFile(fileName);
  } catch (...) {
    // Changed on disk and no longer parses: the file's entry goes.
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = find();
    if (found != entries.end()) entries.erase(found);
    throw;
  }
  std::lock_guard<std::mutex> locked(CacheLock());
  auto found = find();
  if (found != entries.end()) {
    // Changed on disk: replaced in place.
    found->Document = document;
    found->Stamp = stamp;
    return document;
  }
  if (static_cast<int>(entries.size()) >= MaxDocuments) entries.erase(entries.begin());
  entries.push_back({fileName, stamp, document});
  return document;
}

void TXmlDocCache::Clear() {
  std::lock_guard<std::mutex> locked(CacheLock());
  Entries().clear();
}

int TXmlDocCache::Count() {
  std::lock_guard<std::mutex> locked(CacheLock());
  return static_cast<int>(Entries().size());
}

bool TXmlDocCache::Holds(const std::string& fileName) {
  std::lock_guard<std::mutex> locked(CacheLock());
  for (const TEntry& e : Entries())
    if (e.FileName == fileName) return true;
  return false;
}

}  // namespace quarlen
