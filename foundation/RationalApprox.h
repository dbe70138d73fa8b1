#pragma once

#include <cstdint>

namespace Orvex {

// The best fraction p / q for x with 0 < q <= maxDenominator, by a continued-fraction walk with a
// final semiconvergent. p carries x's sign. maxDenominator <= 1 gives x truncated over 1; a value
// that is not finite gives 0 / 1, and |x| of 2^63 or more is clamped to the int64 range over 1.
void RationalApproximation(double x, int64_t maxDenominator, int64_t* numerator, int64_t* denominator);

} // namespace Orvex
