// Small stateless routines of the spreadsheet code: error values and rounding.
#pragma once

#include <cstdint>

namespace quarlen {

// The error values a cell can hold.
enum TsErrorValue : uint8_t {
  errOK,
  errEmptyIntersection,
  errDivideByZero,
  errWrongType,
  errIllegalRef,
  errWrongName,
  errOverflow,
  errArgError,
  errFormulaNotSupported
};

// x + 0.5 for x > 0, x - 0.5 otherwise, truncated toward zero. The caller keeps |x| below 2^63.
int64_t RoundHalfAway(double x);

}  // namespace quarlen
