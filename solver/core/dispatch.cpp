#include "kernels.h"

#include <atomic>

namespace solver::detail {
namespace {

std::vector<const Kernels*> detect() {
    std::vector<const Kernels*> usable{&portable_kernels()};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        if (const Kernels* k = avx2_fma_kernels()) usable.push_back(k);
        if (__builtin_cpu_supports("avx512f"))
            if (const Kernels* k = avx512_kernels()) usable.push_back(k);
    }
#endif
    return usable;
}

std::atomic<const Kernels*> forced{nullptr};

} // namespace

const std::vector<const Kernels*>& usable_kernels() {
    static const std::vector<const Kernels*> usable = detect();
    return usable;
}

const Kernels& active_kernels() {
    static const Kernels& chosen = *usable_kernels().back();
    const Kernels* f = forced.load(std::memory_order_relaxed);
    return f ? *f : chosen;
}

void force_kernels(const Kernels* k) {
    forced.store(k);
}

void force_portable_kernels(bool on) {
    force_kernels(on ? &portable_kernels() : nullptr);
}

} // namespace solver::detail
