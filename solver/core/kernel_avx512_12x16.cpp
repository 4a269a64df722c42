// The AVX-512 variant: the AVX2 variant's loops with a wider GEMM micro-kernel. This file
// alone is compiled with -mavx512f; it is only called after the CPU has been checked.

#include "kernels.h"

#include <cstddef>
#include <immintrin.h>

namespace solver::detail {
namespace avx512_12x16 {

// S slivers of L (MR rows each, S·MR rows in all) times two slivers of U (2·NR columns), one
// zmm register per row and sliver of U: 24 accumulators for S = 2, enough to hide the fma
// latency behind two fma pipes. Every entry of C takes its kc updates one fnmadd at a time in
// increasing k, as in the 6×8 kernels.
template <std::size_t S>
inline void gemm_wide(std::size_t kc, const double* ap, std::size_t ap_stride, const double* bp,
                      std::size_t bp_stride, double* c, std::size_t ldc) {
    constexpr std::size_t R = S * MR;
    static_assert(NR == 8, "one zmm register per row of a sliver of U");
    __m512d acc[R][2];
#pragma GCC unroll 12
    for (std::size_t r = 0; r < R; ++r) {
        acc[r][0] = _mm512_loadu_pd(c + r * ldc);
        acc[r][1] = _mm512_loadu_pd(c + r * ldc + NR);
    }
    const double* ap1 = ap + ap_stride;
    const double* bp1 = bp + bp_stride;
    for (std::size_t k = 0; k < kc; ++k) {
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

} // namespace avx512_12x16

const Kernels* avx512_kernels() {
    static const Kernels k = [] {
        Kernels w = *avx2_fma_kernels();
        w.name = "avx512_12x16";
        w.gemm_wide = avx512_12x16::gemm_wide;
        return w;
    }();
    return &k;
}

} // namespace solver::detail
