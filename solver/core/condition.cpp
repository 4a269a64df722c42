#include "condition.h"

#include "linear_system.h"
#include "lu.h"
#include "thread_pool.h"
#include "tuning.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace solver {
namespace detail {

double one_norm(unsigned threads, std::size_t n, const double* a) {
    const std::size_t w = tuning::report_task_cols(n, threads, tuning::kNormTaskCols);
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

// Each solve goes block by block (`block` rows or columns): the block's triangle, a few rows at
// a time where rows depend on each other, then the entries still to come take the block's
// updates in tasks of `task` entries. Blocks are fixed by n, not by the thread count, and a
// row's updates do not depend on the tasks it is grouped in, so every entry takes its updates
// in the same order on any number of threads, one fma at a time in the kernels. Several
// vectors share each pass over the factors: each takes a block's updates while that block is
// still in the cache, in exactly the order it would alone.
//
// The next block's triangle waits only for that block's own entries: the first task of each
// phase updates them and solves the triangle, while the other tasks update the entries after
// it. So the triangles, whose rows depend on each other, run beside the parallel updates
// instead of between them, and a solve takes one parallel phase per block.
//
// On one thread there are no phases to share out: L⁻¹ of one vector, U⁻ᵀ and L⁻ᵀ are each one
// call of the kernels' own loops, which give every entry the same updates in the same order
// (L⁻ᵀ by the same blocks) without a call per group of rows, and with each group's dependent
// steps next to independent work of the group after it. U⁻¹ keeps its blocks, each triangle in
// one call: its order of updates makes each triangle one chain of dependent steps anyway. These
// one-thread calls may also carry x's back substitution, which takes a few steps after each
// block of the factors they read (kernels.h, BackSubstitution), and U⁻¹ takes several vectors
// in one call.

namespace {

struct Range {
    std::size_t begin, end;
};

// The blocks of a solve in its order: forward from `from`'s block, or backward from n.
std::vector<Range> blocks_of(std::size_t n, std::size_t block, bool forward, std::size_t from) {
    std::vector<Range> blocks;
    if (forward) {
        for (std::size_t i0 = from / block * block; i0 < n; i0 += block)
            blocks.push_back({i0, std::min(n, i0 + block)});
    } else {
        for (std::size_t i1 = n; i1 > 0;) {
            const std::size_t i0 = i1 > block ? i1 - block : 0;
            blocks.push_back({i0, i1});
            i1 = i0;
        }
    }
    return blocks;
}

// triangle(b): block b's triangle, once its entries have every earlier block's updates.
// update(b, first, last): entries [first, last), all after block b in the solve's order, take
// block b's updates.
template <class Triangle, class Update>
void walk_blocks(unsigned threads, std::size_t task, std::size_t n, bool forward,
                 const std::vector<Range>& blocks, const Triangle& triangle, const Update& update) {
    if (blocks.empty()) return;
    triangle(blocks[0]);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Range cur = blocks[b];
        const bool has_next = b + 1 < blocks.size();
        // The entries after the next block (after this one when it is the last).
        const Range edge = has_next ? blocks[b + 1] : cur;
        const Range rest = forward ? Range{edge.end, n} : Range{0, edge.begin};
        const std::size_t chunks =
            rest.end > rest.begin ? (rest.end - rest.begin + task - 1) / task : 0;
        const std::size_t first_chunk = has_next ? 1 : 0;
        parallel_for(threads, first_chunk + chunks, [&](std::size_t t) {
            if (t < first_chunk) {
                update(cur, edge.begin, edge.end);
                triangle(edge);
                return;
            }
            const std::size_t first = rest.begin + (t - first_chunk) * task;
            update(cur, first, std::min(rest.end, first + task));
        });
    }
}

} // namespace

void solve_lower(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block, std::size_t task, std::size_t from,
                 BackSubstitution* beside) {
    // Each entry takes the updates of the rows above it in increasing order, whatever the
    // groups. One vector on one thread: from `from` on in one call (while L is finite, an
    // update from one of the zeros before it adds a zero, which leaves every entry as it was);
    // with phases, from its block on.
    if (threads <= 1 && vs.size() == 1) {
        if (from < n) kern.lower_solve(n - from, lu + from * n + from, n, vs[0] + from, beside);
        return;
    }
    constexpr std::size_t group = tuning::kLowerGroupRows;
    const auto triangle = [&](Range r) {
        for (double* v : vs)
            for (std::size_t q0 = r.begin; q0 < r.end; q0 += group) {
                const std::size_t q1 = std::min(r.end, q0 + group);
                kern.update_vector(q1 - q0, q0 - r.begin, lu + q0 * n + r.begin, n, v + r.begin,
                                   v + q0);
                for (std::size_t i = q0 + 1; i < q1; ++i)
                    kern.update_vector(1, i - q0, lu + i * n + q0, n, v + q0, v + i);
            }
    };
    const auto update = [&](Range r, std::size_t first, std::size_t last) {
        for (double* v : vs)
            kern.update_vector(last - first, r.end - r.begin, lu + first * n + r.begin, n,
                               v + r.begin, v + first);
    };
    walk_blocks(threads, task, n, true, blocks_of(n, block, true, from), triangle, update);
}

void solve_upper(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                 std::span<double* const> vs, std::size_t block, std::size_t task,
                 BackSubstitution* beside) {
    // On one thread: one call, a block row at a time (kernels.h), which ends on U's first
    // rows, the first that U⁻ᵀ reads next.
    if (threads <= 1) {
        kern.upper_solve(n, lu, n, vs.data(), vs.size(), block, tuning::kUpperGroupRows, beside);
        return;
    }
    const auto triangle = [&](Range r) {
        for (double* v : vs)
            kern.upper_block_triangle(r.end - r.begin, lu + r.begin * n + r.begin, n, v + r.begin,
                                      tuning::kUpperGroupRows);
    };
    const auto update = [&](Range r, std::size_t first, std::size_t last) {
        for (double* v : vs)
            kern.update_vector(last - first, r.end - r.begin, lu + first * n + r.begin, n,
                               v + r.begin, v + first);
    };
    walk_blocks(threads, task, n, false, blocks_of(n, block, false, 0), triangle, update);
}

void solve_upper_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block, std::size_t task,
                            BackSubstitution* beside) {
    // A few rows at a time: their own triangle first, then their updates of the entries after
    // them in one sweep, in the same increasing order.
    if (threads <= 1) {
        for (double* v : vs)
            kern.upper_transposed_solve(n, lu, n, v, beside);
        return;
    }
    constexpr std::size_t group = tuning::kTransposedGroupRows;
    const auto triangle = [&](Range r) {
        for (double* v : vs)
            for (std::size_t q0 = r.begin; q0 < r.end; q0 += group) {
                const std::size_t q1 = std::min(r.end, q0 + group);
                for (std::size_t j = q0; j < q1; ++j) {
                    v[j] /= lu[j * n + j];
                    kern.update_vector_transposed(q1 - j - 1, 1, lu + j * n + j + 1, n, v + j,
                                                  v + j + 1);
                }
                kern.update_vector_transposed(r.end - q1, q1 - q0, lu + q0 * n + q1, n, v + q0,
                                              v + q1);
            }
    };
    const auto update = [&](Range r, std::size_t first, std::size_t last) {
        for (double* v : vs)
            kern.update_vector_transposed(last - first, r.end - r.begin, lu + r.begin * n + first,
                                          n, v + r.begin, v + first);
    };
    walk_blocks(threads, task, n, true, blocks_of(n, block, true, 0), triangle, update);
}

void solve_lower_transposed(const Kernels& kern, unsigned threads, std::size_t n, const double* lu,
                            std::span<double* const> vs, std::size_t block, std::size_t task,
                            BackSubstitution* beside) {
    if (threads <= 1) {
        for (double* v : vs)
            kern.lower_transposed_solve(n, lu, n, v, block, beside);
        return;
    }
    // Rows downwards; with a kernel that sweeps upwards, a few at a time: their own triangle
    // first, then their updates of the entries before them in one sweep, in the same order.
    constexpr std::size_t group = tuning::kTransposedGroupRows;
    const auto triangle = [&](Range r) {
        for (double* v : vs) {
            std::size_t q1 = r.end;
            if (kern.update_vector_transposed_up)
                for (; q1 >= r.begin + group; q1 -= group) {
                    const std::size_t q0 = q1 - group;
                    for (std::size_t j = q1; j-- > q0 + 1;)
                        kern.update_vector_transposed(j - q0, 1, lu + j * n + q0, n, v + j, v + q0);
                    kern.update_vector_transposed_up(q0 - r.begin, group,
                                                     lu + (q1 - 1) * n + r.begin, n, v + q1 - 1,
                                                     v + r.begin);
                }
            for (std::size_t j = q1; j-- > r.begin;)
                kern.update_vector_transposed(j - r.begin, 1, lu + j * n + r.begin, n, v + j,
                                              v + r.begin);
        }
    };
    const auto update = [&](Range r, std::size_t first, std::size_t last) {
        for (double* v : vs)
            kern.update_vector_transposed(last - first, r.end - r.begin, lu + r.begin * n + first,
                                          n, v + r.begin, v + first);
    };
    walk_blocks(threads, task, n, false, blocks_of(n, block, false, 0), triangle, update);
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

double detail::estimate_reciprocal_condition(const Kernels& kern, unsigned threads, std::size_t n,
                                             const double* lu, const Report& report,
                                             std::vector<double> x,
                                             const std::vector<double>& check,
                                             const std::function<void()>& wait_for_check,
                                             BackSubstitution* beside) {
    if (!(report.a_norm1 > 0.0)) return 0.0;
    for (std::size_t k = 0; k < n; ++k)
        if (lu[k * n + k] == 0.0) return 0.0;

    // The row exchanges P only permute the columns of (L·U)⁻¹ = A⁻¹·Pᵀ, which leaves the 1-norm
    // as it is: the estimate works with L and U alone, as dgecon does, but for its first two
    // vectors, which the elimination took in the system's own row order (the first is the
    // same in any order; the check is then a check of A⁻¹ itself).
    using Vectors = std::span<double* const>;
    // `from`: the first entry that is not zero. L⁻¹ leaves the zeros before it zero and adds
    // nothing from them to the entries after it, as long as L is finite; so the solve may
    // start at its block.
    const auto inverse = [&](Vectors vs, std::size_t from) {
        detail::solve_lower(kern, threads, n, lu, vs, detail::tuning::kTriangleBlock,
                            detail::tuning::kUpdateTaskWidth,
                            report.eliminated_non_finite ? 0 : from, beside);
        detail::solve_upper(kern, threads, n, lu, vs, detail::tuning::kTriangleBlock,
                            detail::tuning::kUpdateTaskWidth, beside);
    };
    const auto inverse_transposed = [&](double* v) {
        detail::solve_upper_transposed(kern, threads, n, lu, Vectors(&v, 1),
                                       detail::tuning::kTriangleBlock,
                                       detail::tuning::kUpdateTaskWidth, beside);
        detail::solve_lower_transposed(kern, threads, n, lu, Vectors(&v, 1),
                                       detail::tuning::kTriangleBlock,
                                       detail::tuning::kUpdateTaskWidth, beside);
    };

    // Hager's method with Higham's refinements (LAPACK's dlacn2): a few steps of a gradient
    // ascent of ‖A⁻¹x‖₁ over ‖x‖₁ = 1, then a check with a vector of alternating signs. The
    // first vector and the check's depend on nothing else: x and check come with A⁻¹ applied.
    // Each later vector depends on the one before.
    constexpr int kMaxSteps = 5;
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
        if (wait_for_check) wait_for_check();
        estimate = std::max(estimate, 2.0 * (sum_of_magnitudes(check) / double(3 * n)));
    }
    if (!std::isfinite(estimate) || !(estimate > 0.0)) return 0.0;
    return (1.0 / estimate) / report.a_norm1;
}

double reciprocal_condition(std::size_t n, const double* lu, const Report& report,
                            unsigned threads) {
    if (report.rcond) return *report.rcond;
    if (n == 0) return 1.0;
    threads = detail::tuning::estimate_threads(n, threads);
    const detail::KeepWorkersAwake awake(threads);
    const detail::Kernels& kern = detail::active_kernels();
    if (report.estimate_first.size() == n && report.estimate_check.size() == n)
        return detail::estimate_reciprocal_condition(kern, threads, n, lu, report,
                                                     report.estimate_first, report.estimate_check);
    // Made here as the elimination makes them: the exchanges applied to the vectors in order,
    // L⁻¹, and U⁻¹ by blocks.
    std::vector<double> first(n, 1.0 / double(n)), check = detail::estimate_check_vector(n);
    if (report.pivots.size() == n)
        for (std::size_t k = 0; k < n; ++k)
            std::swap(check[k], check[report.pivots[k]]);
    double* const both[] = {first.data(), check.data()};
    detail::solve_lower(kern, threads, n, lu, both);
    detail::solve_upper(kern, threads, n, lu, both);
    return detail::estimate_reciprocal_condition(kern, threads, n, lu, report, std::move(first),
                                                 check);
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
