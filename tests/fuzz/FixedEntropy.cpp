// Preloaded into the regression runs of the fuzz targets (run-regression): randomness that is the
// same in every run. Expat salts its hash tables with it; the order in which a parser frees its
// entries decides where the next blocks of that size lie, and standard-library code that compares
// addresses (whether a string's source overlaps its buffer) then takes other branches: coverage
// that differed from run to run, and with it the inputs the run kept and mutated.
#include <sys/types.h>

#include <cstddef>

namespace {
void Fill(void* buffer, size_t length) { __builtin_memset(buffer, 0x5A, length); }
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void arc4random_buf(void* buffer, size_t length) { Fill(buffer, length); }
__attribute__((visibility("default"))) unsigned int arc4random() { return 0x5A5A5A5Au; }
__attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  Fill(buffer, length);
  return static_cast<ssize_t>(length);
}
}
