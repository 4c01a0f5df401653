// The progress step rule.
#include "engine/UProgressMonitor.h"

#include <algorithm>

namespace quarlen {

int32_t GetProgressStep(int32_t total, int32_t cap) {
  int32_t step;
  if (total < 100)
    step = 1;
  else if (total < 1000)
    step = 10;
  else if (total < 10000)
    step = 100;
  else
    step = static_cast<int32_t>((static_cast<int64_t>(total) + 99) / 100);
  // Example: total 25000 gives (25000 + 99) / 100 = 250, then the cap applies; the 64-bit sum
  // keeps total + 99 from overflowing near the int32 maximum.
  return std::min(step, cap);
}

}  // namespace quarlen
