#include "condition.h"

#include "linear_system.h"
#include "thread_pool.h"
#include "tuning.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace solver {
namespace detail {
namespace {

// Calls body(first, last) for [begin, end) in tasks of `task` entries, on `threads` threads.
template <class Body>
void by_tasks(unsigned threads, std::size_t task, std::size_t begin, std::size_t end,
              const Body& body) {
    if (begin >= end) return;
    parallel_for(threads, (end - begin + task - 1) / task, [&](std::size_t t) {
        const std::size_t first = begin + t * task;
        body(first, std::min(end, first + task));
    });
}

} // namespace

double one_norm(unsigned threads, std::size_t n, const double* a) {
    constexpr std::size_t w = tuning::kNormTaskCols;
    const std::size_t tasks = (n + w - 1) / w;
    std::vector<double> largest(tasks, 0.0);
    parallel_for(threads, tasks, [&](std::size_t t) {
        const std::size_t c0 = t * w, c1 = std::min(n, c0 + w);
        std::vector<double> sum(c1 - c0, 0.0);
        for (std::size_t r = 0; r < n; ++r) {
            const double* ar = a + r * n;
            for (std::size_t c = c0; c < c1; ++c)
                sum[c - c0] += std::fabs(ar[c]);
        }
        double m = 0.0;
        for (double s : sum)
            m = std::max(m, s);
        largest[t] = m;
    });
    double m = 0.0;
    for (double v : largest)
        m = std::max(m, v);
    return m;
}

// Each solve goes block by block (`block` rows or columns): one thread solves the block's
// triangle, four rows at a time where rows depend on each other, then the entries still to
// come take the block's updates in parallel tasks of `task` entries. Blocks and tasks are
// fixed by n, not by the thread count, so every entry takes its updates in the same order on
// any number of threads, one fma at a time in the kernels. Several vectors share each pass
// over the factors: each takes a block's updates while that block is still in the cache, in
// exactly the order it would alone.

void solve_lower(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block, std::size_t task,
                 std::size_t from) {
    for (std::size_t i0 = from / block * block; i0 < n; i0 += block) {
        const std::size_t i1 = std::min(n, i0 + block);
        // Each entry takes the updates of the rows above it in increasing order, whatever
        // the groups; groups of 16 rows keep the kernels' vector registers full.
        for (double* v : vs)
            for (std::size_t q0 = i0; q0 < i1; q0 += 16) {
                const std::size_t q1 = std::min(i1, q0 + 16);
                kern.update_vector(q1 - q0, q0 - i0, lu + q0 * n + i0, n, v + i0, v + q0);
                for (std::size_t i = q0 + 1; i < q1; ++i)
                    kern.update_vector(1, i - q0, lu + i * n + q0, n, v + q0, v + i);
            }
        by_tasks(threads, task, i1, n, [&](std::size_t first, std::size_t last) {
            for (double* v : vs)
                kern.update_vector(last - first, i1 - i0, lu + first * n + i0, n, v + i0,
                                   v + first);
        });
    }
}

void solve_upper(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block, std::size_t task) {
    for (std::size_t i1 = n; i1 > 0;) {
        const std::size_t i0 = i1 > block ? i1 - block : 0;
        for (double* v : vs)
            for (std::size_t q1 = i1; q1 > i0;) {
                const std::size_t q0 = q1 - i0 > 4 ? q1 - 4 : i0;
                kern.update_vector(q1 - q0, i1 - q1, lu + q0 * n + q1, n, v + q1, v + q0);
                for (std::size_t i = q1; i-- > q0;) {
                    kern.update_vector(1, q1 - i - 1, lu + i * n + i + 1, n, v + i + 1, v + i);
                    v[i] /= lu[i * n + i];
                }
                q1 = q0;
            }
        by_tasks(threads, task, 0, i0, [&](std::size_t first, std::size_t last) {
            for (double* v : vs)
                kern.update_vector(last - first, i1 - i0, lu + first * n + i0, n, v + i0,
                                   v + first);
        });
        i1 = i0;
    }
}

void solve_upper_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block, std::size_t task) {
    for (std::size_t i0 = 0; i0 < n; i0 += block) {
        const std::size_t i1 = std::min(n, i0 + block);
        // Four rows at a time: their own triangle first, then their updates of the entries
        // after them in one sweep, in the same increasing order.
        for (double* v : vs)
            for (std::size_t q0 = i0; q0 < i1; q0 += 4) {
                const std::size_t q1 = std::min(i1, q0 + 4);
                for (std::size_t j = q0; j < q1; ++j) {
                    v[j] /= lu[j * n + j];
                    kern.update_vector_transposed(q1 - j - 1, 1, lu + j * n + j + 1, n, v + j,
                                                  v + j + 1);
                }
                kern.update_vector_transposed(i1 - q1, q1 - q0, lu + q0 * n + q1, n, v + q0,
                                              v + q1);
            }
        by_tasks(threads, task, i1, n, [&](std::size_t first, std::size_t last) {
            for (double* v : vs)
                kern.update_vector_transposed(last - first, i1 - i0, lu + i0 * n + first, n, v + i0,
                                              v + first);
        });
    }
}

void solve_lower_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block, std::size_t task) {
    for (std::size_t i1 = n; i1 > 0;) {
        const std::size_t i0 = i1 > block ? i1 - block : 0;
        for (double* v : vs)
            for (std::size_t j = i1; j-- > i0;)
                kern.update_vector_transposed(j - i0, 1, lu + j * n + i0, n, v + j, v + i0);
        by_tasks(threads, task, 0, i0, [&](std::size_t first, std::size_t last) {
            for (double* v : vs)
                kern.update_vector_transposed(last - first, i1 - i0, lu + i0 * n + first, n, v + i0,
                                              v + first);
        });
        i1 = i0;
    }
}

void solve_lower(const Kernels& kern, unsigned threads, std::size_t n, const double* lu, double* v,
                 std::size_t block, std::size_t task) {
    solve_lower(kern, threads, n, lu, std::span<double* const>(&v, 1), block, task, 0);
}
void solve_upper(const Kernels& kern, unsigned threads, std::size_t n, const double* lu, double* v,
                 std::size_t block, std::size_t task) {
    solve_upper(kern, threads, n, lu, std::span<double* const>(&v, 1), block, task);
}
void solve_upper_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            double* v, std::size_t block, std::size_t task) {
    solve_upper_transposed(kern, threads, n, lu, std::span<double* const>(&v, 1), block, task);
}
void solve_lower_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            double* v, std::size_t block, std::size_t task) {
    solve_lower_transposed(kern, threads, n, lu, std::span<double* const>(&v, 1), block, task);
}

} // namespace detail

namespace {

double sum_of_magnitudes(const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v)
        s += std::fabs(e);
    return s;
}

// The first index of the largest magnitude.
std::size_t largest_at(const std::vector<double>& v) {
    std::size_t at = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
    return at;
}

double sign_of(double v) {
    return v >= 0.0 ? 1.0 : -1.0;
}

} // namespace

double reciprocal_condition(std::size_t n, const double* lu, const Report& report,
                            unsigned threads) {
    if (n == 0) return 1.0;
    if (!(report.a_norm1 > 0.0)) return 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (lu[k * n + k] == 0.0) return 0.0;
    threads = detail::tuning::threads_for(n, threads);
    const detail::KeepWorkersAwake awake(threads);

    // The row exchanges P only permute the columns of (L·U)⁻¹ = A⁻¹·Pᵀ, which leaves the 1-norm
    // as it is: the estimate works with L and U alone, as dgecon does.
    const detail::Kernels& kern = detail::active_kernels();
    using Vectors = std::span<double* const>;
    // `from`: the first entry that is not zero. L⁻¹ leaves the zeros before it zero and adds
    // nothing from them to the entries after it, as long as L is finite; so the solve may
    // start at its block.
    const auto inverse = [&](Vectors vs, std::size_t from) {
        detail::solve_lower(kern, threads, n, lu, vs, detail::tuning::kTriangleBlock,
                            detail::tuning::kUpdateTaskWidth,
                            report.eliminated_non_finite ? 0 : from);
        detail::solve_upper(kern, threads, n, lu, vs);
    };
    const auto inverse_transposed = [&](double* v) {
        detail::solve_upper_transposed(kern, threads, n, lu, Vectors(&v, 1));
        detail::solve_lower_transposed(kern, threads, n, lu, Vectors(&v, 1));
    };

    // Hager's method with Higham's refinements (LAPACK's dlacn2): a few steps of a gradient
    // ascent of ‖A⁻¹x‖₁ over ‖x‖₁ = 1, then a check with a vector of alternating signs. The
    // first vector and the check's depend on nothing else, so they share the first pass over
    // the factors; each later vector depends on the one before.
    constexpr int kMaxSteps = 5;
    std::vector<double> x(n, 1.0 / double(n)), check(n);
    if (n > 1) {
        double alternating = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            check[i] = alternating * (1.0 + double(i) / double(n - 1));
            alternating = -alternating;
        }
        double* const first[] = {x.data(), check.data()};
        inverse(first, 0);
    } else {
        double* const first[] = {x.data()};
        inverse(first, 0);
    }
    double estimate = sum_of_magnitudes(x);
    if (n > 1) {
        std::vector<double> signs(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = signs[i] = sign_of(x[i]);
        inverse_transposed(x.data());
        std::size_t j = largest_at(x);
        for (int step = 2;; ++step) {
            std::fill(x.begin(), x.end(), 0.0);
            x[j] = 1.0;
            double* const unit[] = {x.data()};
            inverse(unit, j);
            const double previous = estimate;
            estimate = sum_of_magnitudes(x);
            bool same_signs = true;
            for (std::size_t i = 0; i < n && same_signs; ++i)
                same_signs = sign_of(x[i]) == signs[i];
            // A repeated sign vector: converged; no growth: cycling.
            if (same_signs || estimate <= previous) break;
            for (std::size_t i = 0; i < n; ++i)
                x[i] = signs[i] = sign_of(x[i]);
            inverse_transposed(x.data());
            const std::size_t last = j;
            j = largest_at(x);
            if (x[last] == std::fabs(x[j]) || step >= kMaxSteps) break;
        }
        estimate = std::max(estimate, 2.0 * (sum_of_magnitudes(check) / double(3 * n)));
    }
    if (!std::isfinite(estimate) || !(estimate > 0.0)) return 0.0;
    return (1.0 / estimate) / report.a_norm1;
}

double backward_error(double residual, double a_norm, double x_norm, double b_norm) {
    const double scale = a_norm * x_norm + b_norm;
    return scale > 0 ? residual / scale : 0.0;
}

double backward_error(std::size_t n, const double* a, const double* b, const double* x) {
    double residual = 0.0, a_norm = 0.0, x_norm = 0.0, b_norm = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        const double* ar = a + r * n;
        double s = -b[r], row = 0.0;
        for (std::size_t c = 0; c < n; ++c) {
            s = std::fma(ar[c], x[c], s);
            row += std::fabs(ar[c]);
        }
        residual = std::max(residual, std::fabs(s));
        a_norm = std::max(a_norm, row);
        b_norm = std::max(b_norm, std::fabs(b[r]));
        x_norm = std::max(x_norm, std::fabs(x[r]));
    }
    return backward_error(residual, a_norm, x_norm, b_norm);
}

} // namespace solver
