// Small stateless routines of the spreadsheet code: rounding.
#pragma once

#include <cstdint>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// x + 0.5 for x > 0, x - 0.5 otherwise, truncated toward zero. The caller keeps |x| below 2^63.
int64_t RoundHalfAway(double x);

}  // namespace quarlen
