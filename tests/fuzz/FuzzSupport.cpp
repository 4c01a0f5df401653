#include "FuzzSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/ULog.h"
#include "readers/UXmlDocCache.h"
#include "text/ULineCount.h"

namespace quarlen::fuzz {

namespace {
// Never freed: the exit handler that removes the folder runs after static destructors.
const std::string& ScratchFolder() {
  static const std::string* folder = [] {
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
  TFileLineCountCache::Clear();
  TXmlDocCache::Clear();
}

}  // namespace quarlen::fuzz
