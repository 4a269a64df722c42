#pragma once
// Packing of the GEMM operands into the micro-kernels' order. Copies only, no arithmetic.

#include "kernels.h"

#include <cstddef>

namespace solver::detail {

// Rows [0, m) × columns [0, kc) of a (row stride lda) into MR-row slivers, sliver s at
// ap + s·stride, each kc groups of MR values; rows past m are zero.
void pack_a(const Kernels& kern, const double* a, std::size_t lda, std::size_t m, std::size_t kc,
            double* ap, std::size_t stride);

// Rows [k0, k1) × columns [0, ncols) of b (row stride ldb) into NR-column slivers, sliver s at
// bp + s·stride, row k at offset k·NR; columns past ncols are zero.
void pack_b(const double* b, std::size_t ldb, std::size_t k0, std::size_t k1, std::size_t ncols,
            double* bp, std::size_t stride);

} // namespace solver::detail
