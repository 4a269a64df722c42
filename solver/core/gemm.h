#pragma once
// C -= L·U on packed operands: the loops around the micro-kernel.

#include "kernels.h"

#include <cstddef>

namespace solver::detail {

struct PackedOperands {
    const double* ap; // MR-row slivers of L
    std::size_t ap_stride;
    const double* bp; // NR-column slivers of U
    std::size_t bp_stride;
    std::size_t kc;
};

// C is m×ncols (row stride ldc). Each element gets its kc updates in increasing k, one fma
// each, so any tiling and any thread count give the same bits.
void gemm_block(const Kernels& kern, std::size_t m, std::size_t ncols, const PackedOperands& op,
                double* c, std::size_t ldc);

// The output tiles of gemm_parallel, for callers that schedule them among other work. Tile t
// is rows [i0, i0 + rows) × columns [j0, j0 + cols) of C; the tiles go down the rows of one
// block of columns before the next block, left to right.
struct TileRect {
    std::size_t i0, rows, j0, cols;
};
std::size_t gemm_tile_count(std::size_t m, std::size_t ncols);
std::size_t gemm_row_tiles(std::size_t m);
TileRect gemm_tile_rect(std::size_t tile, std::size_t m, std::size_t ncols);
void gemm_tile(const Kernels& kern, std::size_t tile, std::size_t m, std::size_t ncols,
               const PackedOperands& op, double* c, std::size_t ldc);

// The same, split by output tiles over `threads` threads.
void gemm_parallel(const Kernels& kern, unsigned threads, std::size_t m, std::size_t ncols,
                   const PackedOperands& op, double* c, std::size_t ldc);

} // namespace solver::detail
