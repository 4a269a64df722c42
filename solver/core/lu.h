#pragma once
// Blocked, in-place elimination with partial pivoting, then back substitution.

#include "kernels.h"
#include "linear_system.h"

#include <optional>

#include <cstddef>

namespace solver::detail {

// Eliminates a (n×n) and b together and, unless a zero pivot stops it, back-substitutes into x.
// Returns Solved or ZeroPivot; nothing when the progress was cancelled (x is then untouched).
// panel_width 0 picks it by n; the tests set it to reach the wide panels at small n.
// With a report, fills its zero_pivot, or its last_pivot_zero, eliminated_non_finite and
// pivots, completing L in a so that P·A = L·U (U, b and x are the same bits either way).
std::optional<Outcome> eliminate_and_solve(const Kernels& kern, unsigned threads, std::size_t n,
                                           double* a, double* b, double* x,
                                           Progress* progress = nullptr,
                                           std::size_t panel_width = 0, Report* report = nullptr);

} // namespace solver::detail
