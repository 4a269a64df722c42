// The AVX-512 variant: the AVX2 variant's loops with a wider GEMM micro-kernel, wider vector
// updates and the panel's leaves in fewer passes. This file alone is compiled with -mavx512f;
// it is only called after the CPU has been checked.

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

// Fetches the line `ahead` doubles past p into L1. The address is only fetched, never read,
// so it may lie past the end of p's array (the slivers of the last call, the rows below the
// last tile): it is made as an integer.
inline void fetch_ahead(const double* p, std::size_t ahead) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p) + ahead * sizeof(double);
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
}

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

// G groups of eight rows from row i, for V vectors at once: each group's eight sums of a vector
// in one register, which takes the columns of an 8×8 block of l one fnmadd at a time, s
// increasing; the last kc % 8 steps one row at a time. Each block is transposed once for all
// the vectors, and their G·V chains of fmas hide each other's latency. With Ahead, each step
// fetches the line Ahead doubles further along each of its rows.
template <int G, int V, std::size_t Ahead = 0>
inline void update_rows_many(std::size_t i, std::size_t kc, const double* l, std::size_t ldl,
                             const double* const* v, double* const* y) {
    __m512d acc[V][G];
    for (int q = 0; q < V; ++q)
        for (int g = 0; g < G; ++g)
            acc[q][g] = _mm512_loadu_pd(y[q] + i + 8 * g);
    std::size_t s = 0;
    for (; s + 8 <= kc; s += 8) {
        for (int g = 0; g < G; ++g) {
            __m512d r[8];
            if constexpr (Ahead > 0)
                for (int k = 0; k < 8; ++k)
                    fetch_ahead(l + (i + 8 * g + k) * ldl + s, Ahead);
            for (int k = 0; k < 8; ++k)
                r[k] = _mm512_loadu_pd(l + (i + 8 * g + k) * ldl + s);
            transpose8(r);
            for (int q = 0; q < V; ++q)
                for (int k = 0; k < 8; ++k)
                    acc[q][g] = _mm512_fnmadd_pd(r[k], _mm512_set1_pd(v[q][s + k]), acc[q][g]);
        }
    }
    for (int q = 0; q < V; ++q)
        for (int g = 0; g < G; ++g)
            _mm512_storeu_pd(y[q] + i + 8 * g, acc[q][g]);
    for (std::size_t r = i; r < i + 8 * G; ++r) {
        const double* lr = l + r * ldl;
        for (int q = 0; q < V; ++q) {
            double yr = y[q][r];
            for (std::size_t t = s; t < kc; ++t)
                yr = std::fma(-lr[t], v[q][t], yr);
            y[q][r] = yr;
        }
    }
}

template <int G, std::size_t Ahead = 0>
inline void update_rows(std::size_t i, std::size_t kc, const double* l, std::size_t ldl,
                        const double* v, double* y) {
    update_rows_many<G, 1, Ahead>(i, kc, l, ldl, &v, &y);
}

void update_vector(std::size_t m, std::size_t kc, const double* l, std::size_t ldl, const double* v,
                   double* y) {
    std::size_t i = 0;
    for (; i + 16 <= m; i += 16)
        update_rows<2>(i, kc, l, ldl, v, y);
    for (; i + 8 <= m; i += 8)
        update_rows<1>(i, kc, l, ldl, v, y);
    // Four rows at a time: four independent chains.
    for (; i + 4 <= m; i += 4) {
        const double* l0 = l + i * ldl;
        const double* l1 = l0 + ldl;
        const double* l2 = l1 + ldl;
        const double* l3 = l2 + ldl;
        double y0 = y[i], y1 = y[i + 1], y2 = y[i + 2], y3 = y[i + 3];
        for (std::size_t s = 0; s < kc; ++s) {
            y0 = std::fma(-l0[s], v[s], y0);
            y1 = std::fma(-l1[s], v[s], y1);
            y2 = std::fma(-l2[s], v[s], y2);
            y3 = std::fma(-l3[s], v[s], y3);
        }
        y[i] = y0, y[i + 1] = y1, y[i + 2] = y2, y[i + 3] = y3;
    }
    for (; i < m; ++i) {
        const double* li = l + i * ldl;
        double yi = y[i];
        for (std::size_t s = 0; s < kc; ++s)
            yi = std::fma(-li[s], v[s], yi);
        y[i] = yi;
    }
}

template <int V>
void update_vectors_together(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                             const double* const* v, double* const* y) {
    std::size_t i = 0;
    for (; i + 16 <= m; i += 16)
        update_rows_many<2, V>(i, kc, l, ldl, v, y);
    for (; i + 8 <= m; i += 8)
        update_rows_many<1, V>(i, kc, l, ldl, v, y);
    if (i < m)
        for (int q = 0; q < V; ++q)
            update_vector(m - i, kc, l + i * ldl, ldl, v[q], y[q] + i);
}

void update_vector_many(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                        std::size_t count, const double* const* v, double* const* y) {
    for (std::size_t q = 0; q < count;) {
        if (count - q >= 3) {
            update_vectors_together<3>(m, kc, l, ldl, v + q, y + q);
            q += 3;
        } else if (count - q == 2) {
            update_vectors_together<2>(m, kc, l, ldl, v + q, y + q);
            q += 2;
        } else {
            update_vector(m, kc, l, ldl, v[q], y[q]);
            q += 1;
        }
    }
}

// Four rows of u per sweep of y: each entry takes their updates in increasing s.
void update_vector_transposed(std::size_t m, std::size_t kc, const double* u, std::size_t ldu,
                              const double* v, double* y) {
    std::size_t s = 0;
    for (; s + 8 <= kc; s += 8) {
        const double* us = u + s * ldu;
        __m512d w[8];
        for (int k = 0; k < 8; ++k)
            w[k] = _mm512_set1_pd(v[s + k]);
        std::size_t i = 0;
        for (; i + 8 <= m; i += 8) {
            __m512d yi = _mm512_loadu_pd(y + i);
            for (int k = 0; k < 8; ++k)
                yi = _mm512_fnmadd_pd(_mm512_loadu_pd(us + k * ldu + i), w[k], yi);
            _mm512_storeu_pd(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            for (int k = 0; k < 8; ++k)
                yi = std::fma(-us[k * ldu + i], v[s + k], yi);
            y[i] = yi;
        }
    }
    for (; s + 4 <= kc; s += 4) {
        const double* u0 = u + s * ldu;
        const double* u1 = u0 + ldu;
        const double* u2 = u1 + ldu;
        const double* u3 = u2 + ldu;
        const __m512d v0 = _mm512_set1_pd(v[s]), v1 = _mm512_set1_pd(v[s + 1]);
        const __m512d v2 = _mm512_set1_pd(v[s + 2]), v3 = _mm512_set1_pd(v[s + 3]);
        std::size_t i = 0;
        for (; i + 8 <= m; i += 8) {
            __m512d yi = _mm512_loadu_pd(y + i);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u0 + i), v0, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u1 + i), v1, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u2 + i), v2, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u3 + i), v3, yi);
            _mm512_storeu_pd(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            yi = std::fma(-u0[i], v[s], yi);
            yi = std::fma(-u1[i], v[s + 1], yi);
            yi = std::fma(-u2[i], v[s + 2], yi);
            yi = std::fma(-u3[i], v[s + 3], yi);
            y[i] = yi;
        }
    }
    for (; s < kc; ++s) {
        const double* us = u + s * ldu;
        const double vs = v[s];
        const __m512d vv = _mm512_set1_pd(vs);
        std::size_t i = 0;
        for (; i + 8 <= m; i += 8)
            _mm512_storeu_pd(y + i,
                             _mm512_fnmadd_pd(_mm512_loadu_pd(us + i), vv, _mm512_loadu_pd(y + i)));
        for (; i < m; ++i)
            y[i] = std::fma(-us[i], vs, y[i]);
    }
}

// Four rows of u per sweep of y, upwards from u's row 0.
void update_vector_transposed_up(std::size_t m, std::size_t kc, const double* u, std::size_t ldu,
                                 const double* v, double* y) {
    std::size_t s = 0;
    for (; s + 4 <= kc; s += 4) {
        const double* u0 = u - s * ldu;
        const double* u1 = u0 - ldu;
        const double* u2 = u1 - ldu;
        const double* u3 = u2 - ldu;
        const double w0 = *(v - s), w1 = *(v - s - 1), w2 = *(v - s - 2), w3 = *(v - s - 3);
        const __m512d v0 = _mm512_set1_pd(w0), v1 = _mm512_set1_pd(w1);
        const __m512d v2 = _mm512_set1_pd(w2), v3 = _mm512_set1_pd(w3);
        std::size_t i = 0;
        for (; i + 8 <= m; i += 8) {
            __m512d yi = _mm512_loadu_pd(y + i);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u0 + i), v0, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u1 + i), v1, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u2 + i), v2, yi);
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u3 + i), v3, yi);
            _mm512_storeu_pd(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            yi = std::fma(-u0[i], w0, yi);
            yi = std::fma(-u1[i], w1, yi);
            yi = std::fma(-u2[i], w2, yi);
            yi = std::fma(-u3[i], w3, yi);
            y[i] = yi;
        }
    }
    for (; s < kc; ++s)
        update_vector_transposed(m, 1, u - s * ldu, ldu, v - s, y);
}

// The first `count` (< 8) lanes.
inline __mmask8 first_lanes(std::size_t count) {
    return static_cast<__mmask8>((1u << count) - 1u);
}

// Entries [a, b) of y take rows u[0], u[ldu], … u[7·ldu] of u (columns as y's entries), in
// that order, times w[0..7]; each entry one fnmadd per row, the last entries in masked lanes.
inline void sweep8(const double* u, std::size_t ldu, const __m512d* w, std::size_t a, std::size_t b,
                   double* y) {
    std::size_t i = a;
    for (; i + 8 <= b; i += 8) {
        __m512d yi = _mm512_loadu_pd(y + i);
        for (int k = 0; k < 8; ++k)
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u + k * ldu + i), w[k], yi);
        _mm512_storeu_pd(y + i, yi);
    }
    if (i < b) {
        const __mmask8 lanes = first_lanes(b - i);
        __m512d yi = _mm512_maskz_loadu_pd(lanes, y + i);
        for (int k = 0; k < 8; ++k)
            yi = _mm512_fnmadd_pd(_mm512_maskz_loadu_pd(lanes, u + k * ldu + i), w[k], yi);
        _mm512_mask_storeu_pd(y + i, lanes, yi);
    }
}

// The same with the rows taken upwards: u[0], u[-ldu], … u[-7·ldu].
inline void sweep8_up(const double* u, std::size_t ldu, const __m512d* w, std::size_t a,
                      std::size_t b, double* y) {
    std::size_t i = a;
    for (; i + 8 <= b; i += 8) {
        __m512d yi = _mm512_loadu_pd(y + i);
        for (int k = 0; k < 8; ++k)
            yi = _mm512_fnmadd_pd(_mm512_loadu_pd(u - k * ldu + i), w[k], yi);
        _mm512_storeu_pd(y + i, yi);
    }
    if (i < b) {
        const __mmask8 lanes = first_lanes(b - i);
        __m512d yi = _mm512_maskz_loadu_pd(lanes, y + i);
        for (int k = 0; k < 8; ++k)
            yi = _mm512_fnmadd_pd(_mm512_maskz_loadu_pd(lanes, u - k * ldu + i), w[k], yi);
        _mm512_mask_storeu_pd(y + i, lanes, yi);
    }
}

// Eight rows at a time: the group's own triangle (divisions and the updates among its rows),
// then its updates of the entries after it. Those of the next group come first, so that its
// chain of divisions runs beside the rest of the sweep.
void upper_transposed_solve(std::size_t m, const double* u, std::size_t ldu, double* v) {
    const auto own = [&](std::size_t q0, std::size_t q1) {
        for (std::size_t j = q0; j < q1; ++j) {
            const double* uj = u + j * ldu;
            const double vj = v[j] / uj[j];
            v[j] = vj;
            for (std::size_t i = j + 1; i < q1; ++i)
                v[i] = std::fma(-uj[i], vj, v[i]);
        }
    };
    std::size_t q0 = 0, q1 = std::min<std::size_t>(m, 8);
    own(q0, q1);
    while (q1 < m) {
        const std::size_t next = std::min(m, q1 + 8);
        __m512d w[8];
        for (int k = 0; k < 8; ++k)
            w[k] = _mm512_set1_pd(v[q0 + k]);
        const double* rows = u + q0 * ldu;
        sweep8(rows, ldu, w, q1, next, v);
        own(q1, next);
        sweep8(rows, ldu, w, next, m, v);
        q0 = q1;
        q1 = next;
    }
}

void lower_transposed_solve(std::size_t m, const double* l, std::size_t ldl, double* v,
                            std::size_t block) {
    for (std::size_t i1 = m; i1 > 0;) {
        const std::size_t i0 = i1 > block ? i1 - block : 0;
        // The block's triangle by groups of eight rows from its end: a group's updates among
        // its own rows, then its updates of the entries before it in the block, the next
        // group's first.
        const auto own = [&](std::size_t q0, std::size_t q1) {
            for (std::size_t j = q1; j-- > q0 + 1;) {
                const double* lj = l + j * ldl;
                const double vj = v[j];
                for (std::size_t i = q0; i < j; ++i)
                    v[i] = std::fma(-lj[i], vj, v[i]);
            }
        };
        std::size_t q1 = i1, q0 = i1 - i0 > 8 ? i1 - 8 : i0;
        own(q0, q1);
        while (q0 > i0) {
            const std::size_t next = q0 - i0 > 8 ? q0 - 8 : i0;
            __m512d w[8];
            for (int k = 0; k < 8; ++k)
                w[k] = _mm512_set1_pd(v[q1 - 1 - k]);
            const double* rows = l + (q1 - 1) * ldl;
            sweep8_up(rows, ldl, w, next, q0, v);
            own(next, q0);
            sweep8_up(rows, ldl, w, i0, next, v);
            q1 = q0;
            q0 = next;
        }
        // The entries before the block take its rows in increasing order, eight per sweep.
        std::size_t s = i0;
        for (; s + 8 <= i1; s += 8) {
            __m512d w[8];
            for (int k = 0; k < 8; ++k)
                w[k] = _mm512_set1_pd(v[s + k]);
            sweep8(l + s * ldl, ldl, w, 0, i0, v);
        }
        if (s < i1) update_vector_transposed(i0, i1 - s, l + s * ldl, ldl, v + s, v);
        i1 = i0;
    }
}

void upper_block_triangle(std::size_t m, const double* u, std::size_t ldu, double* v,
                          std::size_t group) {
    for (std::size_t q1 = m; q1 > 0;) {
        const std::size_t q0 = q1 > group ? q1 - group : 0;
        // The group's rows after it first, as independent chains: eight rows to a register.
        update_vector(q1 - q0, m - q1, u + q0 * ldu + q1, ldu, v + q1, v + q0);
        for (std::size_t i = q1; i-- > q0;) {
            const double* ui = u + i * ldu;
            double vi = v[i];
            for (std::size_t s = i + 1; s < q1; ++s)
                vi = std::fma(-ui[s], v[s], vi);
            v[i] = vi / ui[i];
        }
        q1 = q0;
    }
}

// Rows [a, b) take the updates of the rows from a up to each, in increasing order.
inline void lower_triangle_rows(std::size_t a, std::size_t b, const double* l, std::size_t ldl,
                                double* v) {
    for (std::size_t i = a + 1; i < b; ++i) {
        const double* li = l + i * ldl;
        double yi = v[i];
        for (std::size_t s = a; s < i; ++s)
            yi = std::fma(-li[s], v[s], yi);
        v[i] = yi;
    }
}

// Rows of the factors at least this long are fetched ahead in lower_solve's and upper_solve's
// transposed blocks, kRowAhead doubles (eight lines) ahead: the factors then no longer fit in
// L3 beside everything else, and the hardware's fetches fall behind the 16 rows read side by
// side; shorter ones come from L3 faster without. (Listed in tuning.h; kept here, as the GEMM
// kernel's fetch distances are.) M2, bench/estimate_ab/run.sh OLD NEW 1000,1600,2000 101 1,
// L⁻¹ and U⁻¹ alone with / without the fetches: 0.75 and 0.92 at order 1600, 0.89 and 0.86 at
// 2000 (L⁻¹ 0.79–0.93 at 2000 in three later runs); the same fetches at every order took 1.09
// and 1.19 times as long for L⁻¹ at 500 and 1000 (… 500,1000,2000 101 1).
inline constexpr std::size_t kFetchRowsFrom = 1500;
inline constexpr std::size_t kRowAhead = 64;

template <std::size_t Ahead>
void lower_solve_rows(std::size_t m, const double* l, std::size_t ldl, double* v);

// Sixteen rows at a time: their updates from every row above the group in two chains of 8 × 8
// transposed blocks, then the group's own triangle, its second half taking the first half's
// eight rows as one more block. The next group's long chains do not wait for this group until
// their last blocks, so they run beside its triangle.
void lower_solve(std::size_t m, const double* l, std::size_t ldl, double* v) {
    if (ldl >= kFetchRowsFrom)
        lower_solve_rows<kRowAhead>(m, l, ldl, v);
    else
        lower_solve_rows<0>(m, l, ldl, v);
}

template <std::size_t Ahead>
void lower_solve_rows(std::size_t m, const double* l, std::size_t ldl, double* v) {
    std::size_t q0 = 0;
    for (; q0 + 16 <= m; q0 += 16) {
        update_rows<2, Ahead>(q0, q0, l, ldl, v, v);
        lower_triangle_rows(q0, q0 + 8, l, ldl, v);
        update_rows<1>(q0 + 8, 8, l + q0, ldl, v + q0, v);
        lower_triangle_rows(q0 + 8, q0 + 16, l, ldl, v);
    }
    if (q0 < m) {
        update_vector(m - q0, q0, l + q0 * ldl, ldl, v, v + q0);
        lower_triangle_rows(q0, m, l, ldl, v);
    }
}

// As the shared loops, each group of sixteen rows in two chains of 8 × 8 transposed blocks.
template <std::size_t Ahead>
void upper_solve_rows(std::size_t m, const double* u, std::size_t ldu, double* v, std::size_t block,
                      std::size_t group) {
    for (std::size_t r1 = m; r1 > 0;) {
        const std::size_t r0 = r1 > block ? r1 - block : 0;
        for (std::size_t q1 = r1; q1 > r0;) {
            const std::size_t q0 = q1 - r0 > 16 ? q1 - 16 : r0;
            for (std::size_t e1 = m; e1 > r1; e1 -= block) {
                const std::size_t e0 = e1 - block;
                if (q1 - q0 == 16)
                    update_rows<2, Ahead>(0, block, u + q0 * ldu + e0, ldu, v + e0, v + q0);
                else
                    update_vector(q1 - q0, block, u + q0 * ldu + e0, ldu, v + e0, v + q0);
            }
            q1 = q0;
        }
        upper_block_triangle(r1 - r0, u + r0 * ldu + r0, ldu, v + r0, group);
        r1 = r0;
    }
}

void upper_solve(std::size_t m, const double* u, std::size_t ldu, double* v, std::size_t block,
                 std::size_t group) {
    if (ldu >= kFetchRowsFrom)
        upper_solve_rows<kRowAhead>(m, u, ldu, v, block, group);
    else
        upper_solve_rows<0>(m, u, ldu, v, block, group);
}

// ---- The panel's leaves, column by column in a column-major copy ---------------------------
// Each entry takes the same operations as in the shared loops (its multiplier one division,
// then one fnmadd per step in increasing step), and the pivots the same rule (the largest
// nonzero magnitude, the last row among equals): only the passes over the columns differ.
// The shared loops make a step in three passes (the pivot search, the multipliers, then each
// later column on its own, reading the multipliers again); here a step is one pass down the
// rows, and on one thread two steps share one pass over the columns after them.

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

// Step k over rows [i0, i1) of the leaf col (column j at col + j·ld, w columns): column k's
// multipliers (divided by seg[k]), then columns k+1 … w−1 take them times seg[j]. With
// `search` (k + 1 < w), returns the pivot row of column k+1 among those rows (i0 when none).
std::size_t eliminate_step(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                           std::size_t k, std::size_t w, const double* seg, bool search) {
    double* ck = col + k * ld;
    double* next = ck + ld;
    const __m512d pivot = _mm512_set1_pd(seg[k]);
    const __m512d u_next = k + 1 < w ? _mm512_set1_pd(seg[k + 1]) : _mm512_setzero_pd();
    Candidates found(i0);
    std::size_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        const __m512d l = _mm512_div_pd(_mm512_loadu_pd(ck + i), pivot);
        _mm512_storeu_pd(ck + i, l);
        if (k + 1 < w) {
            const __m512d v = _mm512_fnmadd_pd(l, u_next, _mm512_loadu_pd(next + i));
            _mm512_storeu_pd(next + i, v);
            if (search) found.see(v);
        }
        for (std::size_t j = k + 2; j < w; ++j) {
            double* cj = col + j * ld + i;
            _mm512_storeu_pd(cj, _mm512_fnmadd_pd(l, _mm512_set1_pd(seg[j]), _mm512_loadu_pd(cj)));
        }
    }
    const std::size_t tail = i;
    if (i < i1) {
        const __mmask8 lanes = first_lanes(i1 - i);
        const __m512d l = _mm512_div_pd(_mm512_maskz_loadu_pd(lanes, ck + i), pivot);
        _mm512_mask_storeu_pd(ck + i, lanes, l);
        for (std::size_t j = k + 1; j < w; ++j) {
            double* cj = col + j * ld + i;
            _mm512_mask_storeu_pd(
                cj, lanes,
                _mm512_fnmadd_pd(l, _mm512_set1_pd(seg[j]), _mm512_maskz_loadu_pd(lanes, cj)));
        }
    }
    return search ? found.winner(i0, next, tail, i1) : i0;
}

// Steps k and k+1 together over rows [i0, i1), once column k's multipliers are made and
// column k+1 has step k's update (kernels.h, eliminate_columns_two): column k+1's multipliers,
// then every column after it takes step k's update and step k+1's, in that order. With
// `search` (k + 2 < w), returns the pivot row of column k+2 among the rows (i0 when none).
std::size_t eliminate_two(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                          std::size_t k, std::size_t w, const double* seg, const double* seg1,
                          bool search) {
    const double* ck = col + k * ld;
    double* c1 = col + (k + 1) * ld;
    double* c2 = c1 + ld;
    const __m512d pivot = _mm512_set1_pd(seg1[k + 1]);
    const __m512d u0 = k + 2 < w ? _mm512_set1_pd(seg[k + 2]) : _mm512_setzero_pd();
    const __m512d u1 = k + 2 < w ? _mm512_set1_pd(seg1[k + 2]) : _mm512_setzero_pd();
    Candidates found(i0);
    std::size_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        const __m512d l0 = _mm512_loadu_pd(ck + i);
        const __m512d l1 = _mm512_div_pd(_mm512_loadu_pd(c1 + i), pivot);
        _mm512_storeu_pd(c1 + i, l1);
        if (k + 2 < w) {
            const __m512d v =
                _mm512_fnmadd_pd(l1, u1, _mm512_fnmadd_pd(l0, u0, _mm512_loadu_pd(c2 + i)));
            _mm512_storeu_pd(c2 + i, v);
            if (search) found.see(v);
        }
        for (std::size_t j = k + 3; j < w; ++j) {
            double* cj = col + j * ld + i;
            const __m512d once = _mm512_fnmadd_pd(l0, _mm512_set1_pd(seg[j]), _mm512_loadu_pd(cj));
            _mm512_storeu_pd(cj, _mm512_fnmadd_pd(l1, _mm512_set1_pd(seg1[j]), once));
        }
    }
    const std::size_t tail = i;
    if (i < i1) {
        const __mmask8 lanes = first_lanes(i1 - i);
        const __m512d l0 = _mm512_maskz_loadu_pd(lanes, ck + i);
        const __m512d l1 = _mm512_div_pd(_mm512_maskz_loadu_pd(lanes, c1 + i), pivot);
        _mm512_mask_storeu_pd(c1 + i, lanes, l1);
        for (std::size_t j = k + 2; j < w; ++j) {
            double* cj = col + j * ld + i;
            const __m512d once =
                _mm512_fnmadd_pd(l0, _mm512_set1_pd(seg[j]), _mm512_maskz_loadu_pd(lanes, cj));
            _mm512_mask_storeu_pd(cj, lanes, _mm512_fnmadd_pd(l1, _mm512_set1_pd(seg1[j]), once));
        }
    }
    return search ? found.winner(i0, c2, tail, i1) : i0;
}

#include "kernel_leaf.inl"

} // namespace avx512_12x16

const Kernels* avx512_kernels() {
    static const Kernels k = [] {
        Kernels w = *avx2_fma_kernels();
        w.name = "avx512_12x16";
        w.gemm_wide = avx512_12x16::gemm_wide;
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
