#include "pack.h"

#include "kernels.h"

namespace solver::detail {

void pack_a(const Kernels& kern, const double* a, std::size_t lda, std::size_t m, std::size_t kc,
            double* ap, std::size_t stride) {
    for (std::size_t i0 = 0; i0 < m; i0 += MR, ap += stride) {
        const std::size_t rows = m - i0 < MR ? m - i0 : MR;
        const double* src = a + i0 * lda;
        if (rows == MR) {
            kern.pack_sliver(src, lda, kc, ap);
        } else {
            for (std::size_t k = 0; k < kc; ++k)
                for (std::size_t i = 0; i < MR; ++i)
                    ap[k * MR + i] = i < rows ? src[i * lda + k] : 0.0;
        }
    }
}

void pack_b(const double* b, std::size_t ldb, std::size_t k0, std::size_t k1, std::size_t ncols,
            double* bp, std::size_t stride) {
    for (std::size_t j0 = 0; j0 < ncols; j0 += NR, bp += stride) {
        const std::size_t cols = ncols - j0 < NR ? ncols - j0 : NR;
        for (std::size_t k = k0; k < k1; ++k) {
            const double* src = b + k * ldb + j0;
            double* d = bp + k * NR;
            if (cols == NR) {
                for (std::size_t j = 0; j < NR; ++j)
                    d[j] = src[j];
            } else {
                for (std::size_t j = 0; j < NR; ++j)
                    d[j] = j < cols ? src[j] : 0.0;
            }
        }
    }
}

} // namespace solver::detail
