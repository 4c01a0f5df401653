// Small stateless routines of the spreadsheet code.
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

int64_t RoundHalfAway(double x) { return static_cast<int64_t>(x > 0 ? x + 0.5 : x - 0.5); }

}  // namespace quarlen
