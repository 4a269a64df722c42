#include "solver/core/screen.h"

#include "solver/core/thread_pool.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace solver::detail {

bool rows_linearly_dependent(const Kernels& kern, unsigned threads, std::size_t n,
                             const double* a) {
    if (n < 2) return false;
    // Column 0 and three sample columns, gathered so the filter streams through them. The last
    // column is among them: rows that differ only at the end are common in hand-made input.
    const std::size_t sample[3] = {1, n - 1, n / 2};
    std::vector<double> f0(n), f1(n), f2(n), f3(n);
    for (std::size_t r = 0; r < n; ++r) {
        const double* row = a + r * n;
        f0[r] = row[0], f1[r] = row[sample[0]], f2[r] = row[sample[1]], f3[r] = row[sample[2]];
    }

    constexpr std::size_t kPairRowsPerTask = 16;
    constexpr std::size_t kChunk = 512;
    std::atomic<bool> found{false};
    const std::size_t tasks = (n - 1 + kPairRowsPerTask - 1) / kPairRowsPerTask;
    parallel_for(threads, tasks, [&](std::size_t t) {
        unsigned char keep[kChunk];
        const std::size_t k_end =
            (t + 1) * kPairRowsPerTask < n - 1 ? (t + 1) * kPairRowsPerTask : n - 1;
        for (std::size_t k = t * kPairRowsPerTask; k < k_end; ++k) {
            if (found.load(std::memory_order_relaxed)) return;
            for (std::size_t r0 = k + 1; r0 < n; r0 += kChunk) {
                const std::size_t r1 = n - r0 < kChunk ? n : r0 + kChunk;
                kern.screen_filter(k, r0, r1, f0.data(), f1.data(), f2.data(), f3.data(), keep);
                for (std::size_t r = r0; r < r1; ++r) {
                    // Survivors are rare: skip eight at a time.
                    if ((r - r0) % 8 == 0 && r + 8 <= r1) {
                        std::uint64_t word;
                        std::memcpy(&word, keep + (r - r0), 8);
                        if (word == 0) {
                            r += 7;
                            continue;
                        }
                    }
                    if (keep[r - r0] && kern.same_differences(n, a + k * n, a + r * n)) {
                        found.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        }
    });
    return found.load();
}

} // namespace solver::detail
