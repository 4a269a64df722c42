// The AVX2 + FMA variant: the GEMM micro-kernel, the row screen's filter, and the condition
// estimate's solves and the panel's leaves four entries to a register. This file alone is
// compiled with -mavx2 -mfma; it is only called after the CPU has been checked.

#include "kernels.h"
#include "truncated_difference.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <utility>
#include <vector>

namespace solver::detail {
namespace avx2_fma_6x8 {

// The shared loops, vectorised for AVX2 where they have AVX2 paths.
namespace loops {
#include "kernel_loops.inl"
} // namespace loops
using loops::fetch_ahead;
using loops::transpose4;

// fnmadd(a, b, c) rounds c - a·b once: the same value as fma(-a, b, c).
void gemm_6x8(std::size_t kc, const double* ap, const double* bp, double* c, std::size_t ldc) {
    double* c0 = c;
    double* c1 = c0 + ldc;
    double* c2 = c1 + ldc;
    double* c3 = c2 + ldc;
    double* c4 = c3 + ldc;
    double* c5 = c4 + ldc;
    __m256d r00 = _mm256_loadu_pd(c0), r01 = _mm256_loadu_pd(c0 + 4);
    __m256d r10 = _mm256_loadu_pd(c1), r11 = _mm256_loadu_pd(c1 + 4);
    __m256d r20 = _mm256_loadu_pd(c2), r21 = _mm256_loadu_pd(c2 + 4);
    __m256d r30 = _mm256_loadu_pd(c3), r31 = _mm256_loadu_pd(c3 + 4);
    __m256d r40 = _mm256_loadu_pd(c4), r41 = _mm256_loadu_pd(c4 + 4);
    __m256d r50 = _mm256_loadu_pd(c5), r51 = _mm256_loadu_pd(c5 + 4);
    for (std::size_t k = 0; k < kc; ++k, ap += MR, bp += NR) {
        const __m256d b0 = _mm256_load_pd(bp);
        const __m256d b1 = _mm256_load_pd(bp + 4);
        __m256d a = _mm256_broadcast_sd(ap);
        r00 = _mm256_fnmadd_pd(a, b0, r00);
        r01 = _mm256_fnmadd_pd(a, b1, r01);
        a = _mm256_broadcast_sd(ap + 1);
        r10 = _mm256_fnmadd_pd(a, b0, r10);
        r11 = _mm256_fnmadd_pd(a, b1, r11);
        a = _mm256_broadcast_sd(ap + 2);
        r20 = _mm256_fnmadd_pd(a, b0, r20);
        r21 = _mm256_fnmadd_pd(a, b1, r21);
        a = _mm256_broadcast_sd(ap + 3);
        r30 = _mm256_fnmadd_pd(a, b0, r30);
        r31 = _mm256_fnmadd_pd(a, b1, r31);
        a = _mm256_broadcast_sd(ap + 4);
        r40 = _mm256_fnmadd_pd(a, b0, r40);
        r41 = _mm256_fnmadd_pd(a, b1, r41);
        a = _mm256_broadcast_sd(ap + 5);
        r50 = _mm256_fnmadd_pd(a, b0, r50);
        r51 = _mm256_fnmadd_pd(a, b1, r51);
    }
    _mm256_storeu_pd(c0, r00), _mm256_storeu_pd(c0 + 4, r01);
    _mm256_storeu_pd(c1, r10), _mm256_storeu_pd(c1 + 4, r11);
    _mm256_storeu_pd(c2, r20), _mm256_storeu_pd(c2 + 4, r21);
    _mm256_storeu_pd(c3, r30), _mm256_storeu_pd(c3 + 4, r31);
    _mm256_storeu_pd(c4, r40), _mm256_storeu_pd(c4 + 4, r41);
    _mm256_storeu_pd(c5, r50), _mm256_storeu_pd(c5 + 4, r51);
}

// Rows [b0, b0 + R) of x, four columns from j, held in registers: the updates of rows
// [t0, b0) first, then those within the block.
template <std::size_t R>
inline void solve_block(std::size_t t0, std::size_t b0, const double* l, std::size_t ldl, double* x,
                        std::size_t ldx, std::size_t j) {
    __m256d v[R];
#pragma GCC unroll 12
    for (std::size_t r = 0; r < R; ++r)
        v[r] = _mm256_loadu_pd(x + (b0 + r) * ldx + j);
    for (std::size_t s = t0; s < b0; ++s) {
        const __m256d xs = _mm256_loadu_pd(x + s * ldx + j);
#pragma GCC unroll 12
        for (std::size_t r = 0; r < R; ++r)
            v[r] = _mm256_fnmadd_pd(_mm256_broadcast_sd(l + (b0 + r) * ldl + s), xs, v[r]);
    }
#pragma GCC unroll 12
    for (std::size_t r = 1; r < R; ++r)
#pragma GCC unroll 12
        for (std::size_t s = 0; s < r; ++s)
            v[r] = _mm256_fnmadd_pd(_mm256_broadcast_sd(l + (b0 + r) * ldl + b0 + s), v[s], v[r]);
#pragma GCC unroll 12
    for (std::size_t r = 0; r < R; ++r)
        _mm256_storeu_pd(x + (b0 + r) * ldx + j, v[r]);
}

// solve_unit_lower with the rows of x in registers: four columns at a time, blocks of 12 rows
// take the updates of all rows above the block, then those within it; every entry still
// sees its updates one fma at a time in increasing s.
void solve_unit_lower(std::size_t t0, std::size_t t1, const double* l, std::size_t ldl, double* x,
                      std::size_t ldx, std::size_t ncols) {
    constexpr std::size_t B = 12;
    const std::size_t full = t0 + (t1 - t0) / B * B;
    std::size_t j = 0;
    for (; j + 4 <= ncols; j += 4)
        for (std::size_t b0 = t0; b0 < full; b0 += B)
            solve_block<B>(t0, b0, l, ldl, x, ldx, j);
    // The columns left over, and the rows below the last full block, as plain loops (rows
    // [full, t1) take their updates from all rows above them, which are final by now).
    if (j < ncols) loops::solve_unit_lower_plain(t0, full, l, ldl, x + j, ldx, ncols - j);
    if (full < t1) {
        for (std::size_t t = full; t < t1; ++t) {
            double* xt = x + t * ldx;
            for (std::size_t s = t0; s < t; ++s) {
                const double m = l[t * ldl + s];
                const double* xs = x + s * ldx;
                for (std::size_t c = 0; c < ncols; ++c)
                    xt[c] = std::fma(-m, xs[c], xt[c]);
            }
        }
    }
}

// Four truncated differences at once, exactly as truncated_difference computes them.
inline __m256d truncated_difference4(__m256d upper, __m256d lower) {
    __m256d d = _mm256_sub_pd(upper, lower);
    d = _mm256_andnot_pd(_mm256_cmp_pd(d, d, _CMP_UNORD_Q), d);
    d = _mm256_max_pd(d, _mm256_set1_pd(-2147483648.0));
    d = _mm256_min_pd(d, _mm256_set1_pd(2147483647.0));
    return _mm256_round_pd(d, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

std::size_t first_difference(std::size_t n, const double* p, const double* q) {
    const double d0 = truncated_difference(q[0], p[0]);
    const __m256d vd0 = _mm256_set1_pd(d0);
    std::size_t c = 1;
    for (; c + 8 <= n; c += 8) {
        const __m256d t0 = truncated_difference4(_mm256_loadu_pd(q + c), _mm256_loadu_pd(p + c));
        const __m256d t1 =
            truncated_difference4(_mm256_loadu_pd(q + c + 4), _mm256_loadu_pd(p + c + 4));
        const int ne = _mm256_movemask_pd(_mm256_cmp_pd(t0, vd0, _CMP_NEQ_UQ)) |
                       _mm256_movemask_pd(_mm256_cmp_pd(t1, vd0, _CMP_NEQ_UQ)) << 4;
        if (ne) return c + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(ne)));
    }
    for (; c < n; ++c)
        if (truncated_difference(q[c], p[c]) != d0) return c;
    return n;
}

// The filter four pairs at a time. Rows of wide random entries already differ at the first
// sample column, so the others are only looked at for the groups that survive it. Rows of
// entries within a unit or two agree at more than half the columns; there (Dense) every
// sample column is taken without a branch, as whether a group survives is a coin toss that
// the processor cannot predict.
template <bool Small, bool Dense>
void screen_filter4(std::size_t k, std::size_t r0, std::size_t r1, const double* const* f,
                    std::size_t nf, std::uint64_t* keep) {
    // Small entries have differences below 2^30: neither NaN nor out of range.
    auto diff = [](__m256d upper, __m256d lower) {
        if constexpr (Small)
            return _mm256_round_pd(_mm256_sub_pd(upper, lower),
                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        else
            return truncated_difference4(upper, lower);
    };
    const __m256d g0 = _mm256_set1_pd(f[0][k]);
    const __m256d g1 = _mm256_set1_pd(f[1][k]);
    std::size_t r = r0;
    for (; r + 4 <= r1; r += 4) {
        const __m256d d0 = diff(_mm256_loadu_pd(f[0] + r), g0);
        const __m256d t1 = diff(_mm256_loadu_pd(f[1] + r), g1);
        int bits;
        if constexpr (Dense) {
            __m256d same = _mm256_cmp_pd(t1, d0, _CMP_EQ_OQ);
            for (std::size_t j = 2; j <= nf; ++j) {
                const __m256d t = diff(_mm256_loadu_pd(f[j] + r), _mm256_set1_pd(f[j][k]));
                same = _mm256_and_pd(same, _mm256_cmp_pd(t, d0, _CMP_EQ_OQ));
            }
            bits = _mm256_movemask_pd(same);
        } else {
            bits = _mm256_movemask_pd(_mm256_cmp_pd(t1, d0, _CMP_EQ_OQ));
            for (std::size_t j = 2; bits != 0 && j <= nf; ++j) {
                const __m256d t = diff(_mm256_loadu_pd(f[j] + r), _mm256_set1_pd(f[j][k]));
                bits &= _mm256_movemask_pd(_mm256_cmp_pd(t, d0, _CMP_EQ_OQ));
            }
        }
        // Groups of four start at multiples of four, so they never straddle a word.
        keep[(r - r0) / 64] |= std::uint64_t(bits) << ((r - r0) % 64);
    }
    for (; r < r1; ++r) {
        const double d0 = truncated_difference(f[0][r], f[0][k]);
        bool same = true;
        for (std::size_t j = 1; same && j <= nf; ++j)
            same = truncated_difference(f[j][r], f[j][k]) == d0;
        if (same) keep[(r - r0) / 64] |= std::uint64_t{1} << ((r - r0) % 64);
    }
}

void screen_filter4(std::size_t k, std::size_t r0, std::size_t r1, const double* const* f,
                    std::size_t nf, bool small, bool dense, std::uint64_t* keep) {
    for (std::size_t w = 0; w < (r1 - r0 + 63) / 64; ++w)
        keep[w] = 0;
    if (small)
        dense ? screen_filter4<true, true>(k, r0, r1, f, nf, keep)
              : screen_filter4<true, false>(k, r0, r1, f, nf, keep);
    else
        dense ? screen_filter4<false, true>(k, r0, r1, f, nf, keep)
              : screen_filter4<false, false>(k, r0, r1, f, nf, keep);
}

// ---- The condition estimate's solves (kernel_solves.inl), four entries to a register -------
struct Lanes {
    using V = __m256d;
    static constexpr int W = 4;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V fnmadd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    // The first `count` (< 4) lanes: the others are neither read nor written.
    static __m256i first(std::size_t count) {
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(count)),
                                  _mm256_setr_epi64x(0, 1, 2, 3));
    }
    static V load_first(const double* p, std::size_t count) {
        return _mm256_maskload_pd(p, first(count));
    }
    static void store_first(double* p, std::size_t count, V v) {
        _mm256_maskstore_pd(p, first(count), v);
    }
    static void transpose(V* r) { transpose4(r[0], r[1], r[2], r[3]); }
};

#include "kernel_solves.inl"

// ---- The panel's leaves (kernel_leaf.inl), four rows to a register -------------------------

// The pivot candidate of the rows seen so far, a lane each: its magnitude and row.
struct Candidates {
    __m256d best = _mm256_setzero_pd();
    __m256i row = _mm256_setzero_si256();
    __m256i at;

    explicit Candidates(std::size_t first)
        : at(_mm256_add_epi64(_mm256_setr_epi64x(0, 1, 2, 3),
                              _mm256_set1_epi64x(static_cast<long long>(first)))) {}

    // Rows at..at+3, with the values v.
    void see(__m256d v) {
        const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
        const __m256d take = _mm256_and_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OQ),
                                           _mm256_cmp_pd(a, best, _CMP_GE_OQ));
        best = _mm256_blendv_pd(best, a, take);
        row = _mm256_castpd_si256(
            _mm256_blendv_pd(_mm256_castsi256_pd(row), _mm256_castsi256_pd(at), take));
        at = _mm256_add_epi64(at, _mm256_set1_epi64x(4));
    }

    // The winner of the lanes and of the rows [from, to) of c after them; `first` when every
    // value was zero (or NaN).
    std::size_t winner(std::size_t first, const double* c, std::size_t from, std::size_t to) const {
        alignas(32) double lane_best[4];
        alignas(32) long long lane_row[4];
        _mm256_store_pd(lane_best, best);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane_row), row);
        return loops::pivot_of_lanes(4, lane_best, lane_row, first, c, from, to);
    }
};

#include "kernel_leaf.inl"

} // namespace avx2_fma_6x8

const Kernels* avx2_fma_kernels() {
    static const Kernels k{"avx2_fma_6x8",
                           avx2_fma_6x8::gemm_6x8,
                           avx2_fma_6x8::loops::pack_sliver,
                           avx2_fma_6x8::leaf_factor_columns,
                           avx2_fma_6x8::loops::eliminate_rows,
                           avx2_fma_6x8::solve_unit_lower,
                           avx2_fma_6x8::update_vector,
                           avx2_fma_6x8::update_vector_many,
                           avx2_fma_6x8::update_vector_transposed,
                           avx2_fma_6x8::loops::back_substitute,
                           avx2_fma_6x8::loops::back_substitute_beside,
                           avx2_fma_6x8::loops::back_substitute_rest,
                           avx2_fma_6x8::first_difference,
                           avx2_fma_6x8::screen_filter4,
                           nullptr,
                           avx2_fma_6x8::update_vector_transposed_up,
                           avx2_fma_6x8::loops::to_columns,
                           avx2_fma_6x8::leaf_eliminate_columns,
                           avx2_fma_6x8::leaf_eliminate_columns_two,
                           avx2_fma_6x8::upper_transposed_solve,
                           avx2_fma_6x8::lower_transposed_solve,
                           avx2_fma_6x8::upper_block_triangle,
                           avx2_fma_6x8::lower_solve,
                           avx2_fma_6x8::upper_solve};
    return &k;
}

} // namespace solver::detail
