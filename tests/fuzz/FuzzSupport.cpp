#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "app/ULog.h"
#include "readers/UJsonNodeCache.h"
#include "readers/URdfFileStruct.h"
#include "readers/UXmlDocCache.h"
#include "text/ULineCount.h"

namespace quarlen::fuzz {

namespace {
// Never freed: the exit handler that removes the folder runs after static destructors.
const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    // The regression run names one folder per process, at the same place in every run and
    // clone, so that file names (and all that depends on their length) never differ.
    const char* fixed = std::getenv("QUARLEN_FUZZ_SCRATCH");
    if (fixed && *fixed) {
      auto* dir = new std::string(fixed);
      std::filesystem::create_directories(*dir);
      return dir;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    auto* dir = new std::string(base + "/quarlen-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(*dir);
    // Removed when the process ends normally; a crash leaves it for inspection.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return dir;
  }();
  return *folder;
}
}  // namespace

std::string ScratchFileName(std::string_view extension) {
  return ScratchFolder() + "/input" + std::string(extension);
}

void WriteScratchFile(const std::string& fileName, const void* data, size_t size) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("scratch file written", fileName);
}

void ResetProcessState() {
  TDebugHelper::Clear();
  // Every cache keyed by a file's time: the scratch file is rewritten in place for each input,
  // and an entry of the last input would hold whenever the clock had not moved on since.
  TFileLineCountCache::Clear();
  TXmlDocCache::Clear();
  TJsonNodeCache::Clear();
  TRdfFileStructCache::Clear();
}

std::string ReplaceInvalidUtf8(const std::string& s, bool nonCharacters) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok && !(nonCharacters && (cp == 0xFFFE || cp == 0xFFFF))) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += ok ? n : 1;
    }
  }
  return out;
}

}  // namespace quarlen::fuzz
