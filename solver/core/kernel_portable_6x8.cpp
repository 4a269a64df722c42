// The portable variant: plain loops and std::fma. Always built; the reference for the others.

#include "kernels.h"
#include "truncated_difference.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace solver::detail {
namespace portable_6x8 {

#include "kernel_loops.inl"

// The whole 6×8 tile is loaded from c, updated in acc and stored back, so c must have room for a
// full tile, and kc == 0 leaves its values as they were.
void gemm_6x8(std::size_t kc, const double* ap, const double* bp, double* c, std::size_t ldc) {
    double acc[MR][NR];
    for (std::size_t i = 0; i < MR; ++i)
        for (std::size_t j = 0; j < NR; ++j)
            acc[i][j] = c[i * ldc + j];
    // With k outermost each entry takes its updates in increasing k, each rounded once; reordering
    // k or splitting the fma could change bits the variants must share. An entry 10 with ap values
    // 2, 3 and bp values 4, 1 goes to 2, then -1.
    for (std::size_t k = 0; k < kc; ++k, ap += MR, bp += NR)
        for (std::size_t i = 0; i < MR; ++i)
            for (std::size_t j = 0; j < NR; ++j)
                acc[i][j] = std::fma(-ap[i], bp[j], acc[i][j]);
    for (std::size_t i = 0; i < MR; ++i)
        for (std::size_t j = 0; j < NR; ++j)
            c[i * ldc + j] = acc[i][j];
}

// Column 0 is read unconditionally, so n must be at least 1. Differences 3, 3, 5, 3 return 2.
std::size_t first_difference(std::size_t n, const double* p, const double* q) {
    const double d0 = truncated_difference(q[0], p[0]);
    for (std::size_t c = 1; c < n; ++c)
        if (truncated_difference(q[c], p[c]) != d0) return c;
    return n;
}

} // namespace portable_6x8

const Kernels& portable_kernels() {
    // Entries are matched to the fields of Kernels by position, and update_vector and
    // update_vector_transposed share a signature, so swapping them would still compile. The first
    // nullptr, back_substitute_rest, sends one-thread solves with a report to
    // back_substitute_beside.
    static const Kernels k{"portable_6x8",
                           portable_6x8::gemm_6x8,
                           portable_6x8::pack_sliver,
                           portable_6x8::factor_columns,
                           portable_6x8::eliminate_rows,
                           portable_6x8::solve_unit_lower_plain,
                           portable_6x8::update_vector,
                           portable_6x8::update_vector_many,
                           portable_6x8::update_vector_transposed,
                           portable_6x8::back_substitute,
                           portable_6x8::back_substitute_beside,
                           nullptr,
                           portable_6x8::first_difference,
                           portable_6x8::screen_filter,
                           nullptr,
                           nullptr,
                           portable_6x8::to_columns,
                           portable_6x8::eliminate_columns,
                           portable_6x8::eliminate_columns_two,
                           portable_6x8::upper_transposed_solve,
                           portable_6x8::lower_transposed_solve,
                           portable_6x8::upper_block_triangle,
                           portable_6x8::lower_solve,
                           portable_6x8::upper_solve};
    return k;
}

} // namespace solver::detail
