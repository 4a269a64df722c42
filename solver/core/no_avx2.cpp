// Targets without AVX2 build the portable variant only.

#include "kernels.h"

namespace solver::detail {

const Kernels* avx2_fma_kernels() {
    return nullptr;
}

const Kernels* avx512_kernels() {
    return nullptr;
}

} // namespace solver::detail
