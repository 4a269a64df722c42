#pragma once
// The row screen's difference of two entries, as every file of the core computes it.

#include <cmath>

namespace solver::detail {

// upper - lower rounded to a double, truncated toward zero and saturated to the int32 range,
// as an exact integer-valued double; NaN counts as 0. Internal linkage on purpose: the kernel
// files build it with their own instruction sets, and one inline function with external
// linkage would let the linker hand every caller the AVX2 build.
static inline double truncated_difference(double upper, double lower) {
    const double d = upper - lower;
    if (!(d == d)) return 0.0;
    const double clamped =
        d < -2147483648.0 ? -2147483648.0 : (d > 2147483647.0 ? 2147483647.0 : d);
    return std::trunc(clamped);
}

} // namespace solver::detail
