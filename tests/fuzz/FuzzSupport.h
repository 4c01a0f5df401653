// Shared pieces of the fuzz targets: a scratch file per process for readers that only read
// files, and the guard that lets only our own exception types through.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "app/UExceptions.h"

namespace quarlen::fuzz {

// A file name in the scratch folder ($QUARLEN_FUZZ_SCRATCH as it stands, else one unique per
// process in $TMPDIR, /dev/shm or /tmp), ending in `extension`. The file is rewritten by
// WriteScratchFile on every input.
std::string ScratchFileName(std::string_view extension);
void WriteScratchFile(const std::string& fileName, const void* data, size_t size);

// Drops what the process-wide caches and logs gathered from earlier inputs, so every input
// starts from the same state and memory stays bounded over millions of runs.
void ResetProcessState();

// What the writers make of a text that is not valid UTF-8: each byte that starts no valid
// character becomes U+FFFD; with `nonCharacters` so do U+FFFE and U+FFFF.
std::string ReplaceInvalidUtf8(const std::string& s, bool nonCharacters);

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FUZZ INVARIANT: %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) ::quarlen::fuzz::Fail(#cond, (detail)); \
  } while (0)

// Runs `body`; a quarlen::Exception is the clear error bad input may end in, any other
// exception type escaping is a fault.
template <class F>
bool Guarded(F&& body) {
  try {
    body();
    return true;
  } catch (const quarlen::Exception&) {
    return false;
  } catch (const std::exception& e) {
    Fail("only quarlen::Exception may escape", std::string(typeid(e).name()) + ": " + e.what());
  } catch (...) {
    Fail("only quarlen::Exception may escape", "unknown exception type");
  }
}

}  // namespace quarlen::fuzz
