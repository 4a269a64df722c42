#pragma once
// Blocked, in-place elimination with partial pivoting, then back substitution.

#include "kernels.h"
#include "linear_system.h"

#include <optional>
#include <vector>

#include <cstddef>

namespace solver::detail {

// Eliminates a (n×n) and b together and, unless a zero pivot stops it, back-substitutes into x.
// Returns Solved or ZeroPivot; nothing when the progress was cancelled (x is then untouched).
// panel_width 0 picks it by n; the tests set it to reach the wide panels at small n.
// With a report, fills its zero_pivot, or its last_pivot_zero, eliminated_non_finite, pivots and
// the condition estimate's first solves, completing L in a so that P·A = L·U (U, b and x are the
// same bits either way); unless `estimate` is false, also its rcond on more than one thread,
// and on one below tuning::kBesideBelow with a variant whose solves take steps beside them.
std::optional<Outcome> eliminate_and_solve(const Kernels& kern, unsigned threads, std::size_t n,
                                           double* a, double* b, double* x,
                                           Progress* progress = nullptr,
                                           std::size_t panel_width = 0, Report* report = nullptr,
                                           bool estimate = true);

// x's back substitution of the eliminated a and b (n >= 1) before its first step.
BackSubstitution start_back_substitution(std::size_t n, const double* a, const double* b,
                                         double* x);

// solve with a report; with `estimate` false, without making its rcond (the benchmark's
// measure of what the estimate adds).
Outcome solve_reporting(std::size_t n, double* a, double* b, double* x, unsigned threads,
                        Report& report, bool estimate);

// The vector of alternating signs with which the condition estimate checks its ascent (LAPACK's
// dlacn2): entry i is ±(1 + i/(n−1)), + at even i; 1 when n is 1.
std::vector<double> estimate_check_vector(std::size_t n);

} // namespace solver::detail
