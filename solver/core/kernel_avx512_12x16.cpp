// The AVX-512 variant: the AVX2 variant's loops with a wider GEMM micro-kernel, and the
// condition estimate's solves and the panel's leaves eight entries to a register. This file
// alone is compiled with -mavx512f; it is only called after the CPU has been checked.

#include "kernels.h"
#include "truncated_difference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <vector>

namespace solver::detail {
namespace avx512_12x16 {

// The shared loops, vectorised for AVX-512: the panel's leaf columns and row ranges.
namespace loops {
#include "kernel_loops.inl"
} // namespace loops

using loops::fetch_ahead;

// How far ahead of its reads the wide kernel fetches the slivers of L, in doubles of one
// sliver: 2 KiB, about forty steps of k; and every how many steps it fetches a line of the
// next call's C tile.
inline constexpr std::size_t kAheadOfL = 256;
inline constexpr std::size_t kStepsPerLineOfC = 8;

// S slivers of L (MR rows each, S·MR rows in all) times two slivers of U (2·NR columns), one
// zmm register per row and sliver of U: 24 accumulators for S = 2, enough to hide the fma
// latency behind two fma pipes. Every entry of C takes its kc updates one fnmadd at a time in
// increasing k, as in the 6×8 kernels.
// The slivers of U are the same for every call down a column of a tile, but those of L are new
// in each call and come from L2, faster than the hardware's own prefetch brings them: each
// step fetches the line kAheadOfL doubles ahead in each sliver of L. A step reads MR doubles, so
// four steps reach three lines and fetch three (the last ones run into the next slivers, those of
// the next call). The next call's C tile, the S·MR rows below this one, comes in one line every
// kStepsPerLineOfC steps, on top of the tile loop's own fetch of it just before the call
// (gemm.cpp): both together beat either alone.
template <std::size_t S>
inline void gemm_wide(std::size_t kc, const double* ap, std::size_t ap_stride, const double* bp,
                      std::size_t bp_stride, double* c, std::size_t ldc) {
    constexpr std::size_t R = S * MR;
    static_assert(NR == 8, "one zmm register per row of a sliver of U");
    static_assert(MR * sizeof(double) <= 64, "one fetch per step covers a sliver's line");
    __m512d acc[R][2];
#pragma GCC unroll 12
    for (std::size_t r = 0; r < R; ++r) {
        acc[r][0] = _mm512_loadu_pd(c + r * ldc);
        acc[r][1] = _mm512_loadu_pd(c + r * ldc + NR);
    }
    const double* ap1 = ap + ap_stride;
    const double* bp1 = bp + bp_stride;
    for (std::size_t k = 0; k < kc; ++k) {
#pragma GCC unroll 2
        for (std::size_t s = 0; s < S; ++s)
            fetch_ahead(ap + s * ap_stride + k * MR, kAheadOfL);
        if (k % kStepsPerLineOfC == 0 && k / kStepsPerLineOfC < 2 * R) {
            const std::size_t line = k / kStepsPerLineOfC;
            fetch_ahead(c, (R + line / 2) * ldc + (line % 2) * NR);
        }
        const __m512d b0 = _mm512_load_pd(bp + k * NR);
        const __m512d b1 = _mm512_load_pd(bp1 + k * NR);
#pragma GCC unroll 12
        for (std::size_t r = 0; r < R; ++r) {
            const double* a = r < MR ? ap + k * MR + r : ap1 + k * MR + (r - MR);
            const __m512d av = _mm512_set1_pd(*a);
            acc[r][0] = _mm512_fnmadd_pd(av, b0, acc[r][0]);
            acc[r][1] = _mm512_fnmadd_pd(av, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < R; ++r) {
        _mm512_storeu_pd(c + r * ldc, acc[r][0]);
        _mm512_storeu_pd(c + r * ldc + NR, acc[r][1]);
    }
}

void gemm_wide(std::size_t kc, const double* ap, std::size_t ap_stride, std::size_t slivers,
               const double* bp, std::size_t bp_stride, double* c, std::size_t ldc) {
    if (slivers == 2)
        gemm_wide<2>(kc, ap, ap_stride, bp, bp_stride, c, ldc);
    else
        gemm_wide<1>(kc, ap, ap_stride, bp, bp_stride, c, ldc);
}

// The plain forms of these shuffles start from an undefined register, which gcc 12 takes for
// a read of an uninitialised one; the zero-masked forms with every lane set are the same
// instructions.
inline __m512d unpacklo(__m512d a, __m512d b) {
    return _mm512_maskz_unpacklo_pd(0xFF, a, b);
}
inline __m512d unpackhi(__m512d a, __m512d b) {
    return _mm512_maskz_unpackhi_pd(0xFF, a, b);
}
template <int Imm> inline __m512d shuffle(__m512d a, __m512d b) {
    return _mm512_maskz_shuffle_f64x2(0xFF, a, b, Imm);
}

// Rows r[0..7] of an 8×8 block become its columns.
inline void transpose8(__m512d* r) {
    __m512d t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = unpacklo(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = unpackhi(r[2 * i], r[2 * i + 1]);
    }
    // u[0]: columns 0 and 4 of rows 0-3; u[1]: 2 and 6; u[2]: 1 and 5; u[3]: 3 and 7; u[4..7]
    // the same of rows 4-7.
    for (int h = 0; h < 2; ++h) {
        u[4 * h] = shuffle<0x88>(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = shuffle<0xDD>(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = shuffle<0x88>(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = shuffle<0xDD>(t[4 * h + 1], t[4 * h + 3]);
    }
    r[0] = shuffle<0x88>(u[0], u[4]);
    r[4] = shuffle<0xDD>(u[0], u[4]);
    r[2] = shuffle<0x88>(u[1], u[5]);
    r[6] = shuffle<0xDD>(u[1], u[5]);
    r[1] = shuffle<0x88>(u[2], u[6]);
    r[5] = shuffle<0xDD>(u[2], u[6]);
    r[3] = shuffle<0x88>(u[3], u[7]);
    r[7] = shuffle<0xDD>(u[3], u[7]);
}

// The first `count` (< 8) lanes.
inline __mmask8 first_lanes(std::size_t count) {
    return static_cast<__mmask8>((1u << count) - 1u);
}

// ---- The condition estimate's solves (kernel_solves.inl), eight entries to a register ------
struct Lanes {
    using V = __m512d;
    static constexpr int W = 8;
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V set1(double x) { return _mm512_set1_pd(x); }
    static V fnmadd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static V div(V a, V b) { return _mm512_div_pd(a, b); }
    static V load_first(const double* p, std::size_t count) {
        return _mm512_maskz_loadu_pd(first_lanes(count), p);
    }
    static void store_first(double* p, std::size_t count, V v) {
        _mm512_mask_storeu_pd(p, first_lanes(count), v);
    }
    static void transpose(V* r) { transpose8(r); }
};

#include "kernel_solves.inl"

// ---- The panel's leaves (kernel_leaf.inl), eight rows to a register ------------------------
// The shared loops make a step in three passes (the pivot search, the multipliers, then each
// later column on its own, reading the multipliers again); these in one, or two steps in one.

// The pivot candidate of the rows seen so far, a lane each: its magnitude and row.
struct Candidates {
    __m512d best = _mm512_setzero_pd();
    __m512i row = _mm512_setzero_si512();
    __m512i at;

    explicit Candidates(std::size_t first)
        : at(_mm512_add_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                              _mm512_set1_epi64(static_cast<long long>(first)))) {}

    // Rows at..at+7, with the values v.
    void see(__m512d v) {
        const __m512d a = _mm512_abs_pd(v);
        const __mmask8 take = _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(a, best, _CMP_GE_OQ);
        best = _mm512_mask_mov_pd(best, take, a);
        row = _mm512_mask_mov_epi64(row, take, at);
        at = _mm512_add_epi64(at, _mm512_set1_epi64(8));
    }

    // The winner of the lanes and of the rows [from, to) of c after them; `first` when every
    // value was zero (or NaN).
    std::size_t winner(std::size_t first, const double* c, std::size_t from, std::size_t to) const {
        alignas(64) double lane_best[8];
        alignas(64) long long lane_row[8];
        _mm512_store_pd(lane_best, best);
        _mm512_store_epi64(lane_row, row);
        return loops::pivot_of_lanes(8, lane_best, lane_row, first, c, from, to);
    }
};

#include "kernel_leaf.inl"

} // namespace avx512_12x16

const Kernels* avx512_kernels() {
    static const Kernels k = [] {
        Kernels w = *avx2_fma_kernels();
        w.name = "avx512_12x16";
        w.gemm_wide = avx512_12x16::gemm_wide;
        w.back_substitute_rest = avx512_12x16::loops::back_substitute_rest;
        w.factor_columns = avx512_12x16::leaf_factor_columns;
        w.eliminate_rows = avx512_12x16::loops::eliminate_rows;
        w.to_columns = avx512_12x16::loops::to_columns;
        w.eliminate_columns = avx512_12x16::leaf_eliminate_columns;
        w.eliminate_columns_two = avx512_12x16::leaf_eliminate_columns_two;
        w.update_vector = avx512_12x16::update_vector;
        w.update_vector_many = avx512_12x16::update_vector_many;
        w.update_vector_transposed = avx512_12x16::update_vector_transposed;
        w.update_vector_transposed_up = avx512_12x16::update_vector_transposed_up;
        w.upper_transposed_solve = avx512_12x16::upper_transposed_solve;
        w.lower_transposed_solve = avx512_12x16::lower_transposed_solve;
        w.upper_block_triangle = avx512_12x16::upper_block_triangle;
        w.lower_solve = avx512_12x16::lower_solve;
        w.upper_solve = avx512_12x16::upper_solve;
        return w;
    }();
    return &k;
}

} // namespace solver::detail
