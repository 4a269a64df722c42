#include "kernels.h"

#include <atomic>

namespace solver::detail {
namespace {

const Kernels& detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        if (const Kernels* k = avx2_fma_kernels()) return *k;
    }
#endif
    return portable_kernels();
}

std::atomic<bool> portable_forced{false};

} // namespace

const Kernels& active_kernels() {
    static const Kernels& chosen = detect();
    return portable_forced.load(std::memory_order_relaxed) ? portable_kernels() : chosen;
}

void force_portable_kernels(bool on) {
    portable_forced.store(on);
}

} // namespace solver::detail
