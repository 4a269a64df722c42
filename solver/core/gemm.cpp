#include "gemm.h"

#include "thread_pool.h"
#include "tuning.h"

namespace solver::detail {
namespace {

using tuning::kTileCols;
using tuning::kTileRows;

// An edge tile goes through a full-size copy; the padding rows and columns are discarded.
void edge_tile(const Kernels& kern, std::size_t rows, std::size_t cols, std::size_t kc,
               const double* ap, const double* bp, double* c, std::size_t ldc) {
    alignas(32) double t[MR * NR] = {};
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            t[i * NR + j] = c[i * ldc + j];
    kern.gemm(kc, ap, bp, t, NR);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            c[i * ldc + j] = t[i * NR + j];
}

// Columns [j0, j0 + NR) of C by the kernel's own tile, MR rows at a time.
void narrow_columns(const Kernels& kern, std::size_t m, std::size_t cols, const PackedOperands& op,
                    const double* bp, double* c, std::size_t ldc) {
    for (std::size_t i0 = 0; i0 < m; i0 += MR) {
        const double* ap = op.ap + (i0 / MR) * op.ap_stride;
        const std::size_t rows = m - i0 < MR ? m - i0 : MR;
        double* ct = c + i0 * ldc;
        // The kernel starts by loading its C tile: fetch the next one meanwhile.
        if (i0 + 2 * MR <= m) {
            const double* next = ct + MR * ldc;
            for (std::size_t r = 0; r < MR; ++r) {
                __builtin_prefetch(next + r * ldc, 1);
                __builtin_prefetch(next + r * ldc + NR - 1, 1);
            }
        }
        if (rows == MR && cols == NR)
            kern.gemm(op.kc, ap, bp, ct, ldc);
        else
            edge_tile(kern, rows, cols, op.kc, ap, bp, ct, ldc);
    }
}

// Columns [j0, j0 + 2 NR) of C by the wide kernel, 2 MR rows at a time; the last rows by
// one sliver, or by the narrow tile when they are fewer than MR.
void wide_columns(const Kernels& kern, std::size_t m, const PackedOperands& op, const double* bp,
                  double* c, std::size_t ldc) {
    std::size_t i0 = 0;
    for (; i0 + MR <= m;) {
        const std::size_t slivers = i0 + 2 * MR <= m ? 2 : 1;
        double* ct = c + i0 * ldc;
        if (i0 + 4 * MR <= m) {
            const double* next = ct + 2 * MR * ldc;
            for (std::size_t r = 0; r < 2 * MR; ++r) {
                __builtin_prefetch(next + r * ldc, 1);
                __builtin_prefetch(next + r * ldc + 2 * NR - 1, 1);
            }
        }
        kern.gemm_wide(op.kc, op.ap + (i0 / MR) * op.ap_stride, op.ap_stride, slivers, bp,
                       op.bp_stride, ct, ldc);
        i0 += slivers * MR;
    }
    if (i0 < m) {
        const double* ap = op.ap + (i0 / MR) * op.ap_stride;
        for (std::size_t j = 0; j < 2; ++j)
            edge_tile(kern, m - i0, NR, op.kc, ap, bp + j * op.bp_stride, c + i0 * ldc + j * NR,
                      ldc);
    }
}

} // namespace

void gemm_block(const Kernels& kern, std::size_t m, std::size_t ncols, const PackedOperands& op,
                double* c, std::size_t ldc) {
    if (op.kc == 0) return;
    std::size_t j0 = 0;
    if (kern.gemm_wide)
        for (; j0 + 2 * NR <= ncols; j0 += 2 * NR)
            wide_columns(kern, m, op, op.bp + (j0 / NR) * op.bp_stride, c + j0, ldc);
    for (; j0 < ncols; j0 += NR) {
        const std::size_t cols = ncols - j0 < NR ? ncols - j0 : NR;
        narrow_columns(kern, m, cols, op, op.bp + (j0 / NR) * op.bp_stride, c + j0, ldc);
    }
}

std::size_t gemm_tile_count(std::size_t m, std::size_t ncols) {
    return gemm_row_tiles(m) * ((ncols + kTileCols - 1) / kTileCols);
}

std::size_t gemm_row_tiles(std::size_t m) {
    return (m + kTileRows - 1) / kTileRows;
}

TileRect gemm_tile_rect(std::size_t tile, std::size_t m, std::size_t ncols) {
    const std::size_t row_tiles = gemm_row_tiles(m);
    const std::size_t i0 = (tile % row_tiles) * kTileRows;
    const std::size_t j0 = (tile / row_tiles) * kTileCols;
    return {i0, m - i0 < kTileRows ? m - i0 : kTileRows, j0,
            ncols - j0 < kTileCols ? ncols - j0 : kTileCols};
}

void gemm_tile(const Kernels& kern, std::size_t tile, std::size_t m, std::size_t ncols,
               const PackedOperands& op, double* c, std::size_t ldc) {
    const TileRect r = gemm_tile_rect(tile, m, ncols);
    PackedOperands sub = op;
    sub.ap += (r.i0 / MR) * op.ap_stride;
    sub.bp += (r.j0 / NR) * op.bp_stride;
    gemm_block(kern, r.rows, r.cols, sub, c + r.i0 * ldc + r.j0, ldc);
}

void gemm_parallel(const Kernels& kern, unsigned threads, std::size_t m, std::size_t ncols,
                   const PackedOperands& op, double* c, std::size_t ldc) {
    if (m == 0 || ncols == 0 || op.kc == 0) return;
    parallel_for(threads, gemm_tile_count(m, ncols),
                 [&](std::size_t t) { gemm_tile(kern, t, m, ncols, op, c, ldc); });
}

} // namespace solver::detail
