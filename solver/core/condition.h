#pragma once
// The checks of an answer: the condition estimate from the factors, the backward error.

#include "kernels.h"
#include "tuning.h"

#include "linear_system.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace solver::detail {

// ‖A‖₁, the largest column sum of |a| (n×n, row-major), on `threads` threads.
double one_norm(unsigned threads, std::size_t n, const double* a);

// The four solves with the factors of P·A = L·U held in lu (L unit lower, below the
// diagonal), in place on v. Each entry takes its updates in an order fixed by n alone, so any
// thread count gives the same bits.
// L⁻¹ v, U⁻¹ v, U⁻ᵀ v and L⁻ᵀ v. block and task: the triangle block and the task width of the
// updates (the tuning table's; the benchmark and the tests try others, which change the order
// of the updates and so the last bits).
void solve_lower(const Kernels& kern, unsigned threads, std::size_t n, const double* lu, double* v,
                 std::size_t block = tuning::kTriangleBlock,
                 std::size_t task = tuning::kUpdateTaskWidth);
void solve_upper(const Kernels& kern, unsigned threads, std::size_t n, const double* lu, double* v,
                 std::size_t block = tuning::kTriangleBlock,
                 std::size_t task = tuning::kUpdateTaskWidth);
void solve_upper_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            double* v, std::size_t block = tuning::kTriangleBlock,
                            std::size_t task = tuning::kUpdateTaskWidth);
void solve_lower_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            double* v, std::size_t block = tuning::kTriangleBlock,
                            std::size_t task = tuning::kUpdateTaskWidth);

// The same on several vectors in one pass over the factors, each vector with the bits it
// would have alone. solve_lower may skip what comes before `from` when every entry of v
// before it is zero and L is finite. `beside` (kernels.h): a back substitution that takes
// steps beside a one-thread solve (L⁻¹ of one vector; U⁻¹, U⁻ᵀ and L⁻ᵀ of any), or null; it
// changes no bits.
void solve_lower(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block = tuning::kTriangleBlock,
                 std::size_t task = tuning::kUpdateTaskWidth, std::size_t from = 0,
                 BackSubstitution* beside = nullptr);
void solve_upper(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block = tuning::kTriangleBlock,
                 std::size_t task = tuning::kUpdateTaskWidth, BackSubstitution* beside = nullptr);
void solve_upper_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block = tuning::kTriangleBlock,
                            std::size_t task = tuning::kUpdateTaskWidth,
                            BackSubstitution* beside = nullptr);
void solve_lower_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block = tuning::kTriangleBlock,
                            std::size_t task = tuning::kUpdateTaskWidth,
                            BackSubstitution* beside = nullptr);

// reciprocal_condition's estimate on `threads` threads as given, from the factors lu and the
// report of their solve, x and check being its first two vectors with A⁻¹ applied (as the
// report's estimate_first and estimate_check). The check is read last of all, after
// wait_for_check() when there is one: another thread may still be making it. The caller keeps
// the workers awake. On one thread, `beside` (or null) takes steps beside its solves.
double estimate_reciprocal_condition(const Kernels& kern, unsigned threads, std::size_t n,
                                     const double* lu, const Report& report, std::vector<double> x,
                                     const std::vector<double>& check,
                                     const std::function<void()>& wait_for_check = {},
                                     BackSubstitution* beside = nullptr);

} // namespace solver::detail
