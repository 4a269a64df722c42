#include "work_buffer.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace solver::memory {

void FreeWork::operator()(double* p) const noexcept {
    std::free(p);
}

WorkBuffer AllocateWork(std::size_t count) {
    if (count > (std::size_t(-1) - kLargePage) / sizeof(double)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(double);
    const bool large = bytes >= kLargePagesFrom;
    const std::size_t align = large ? kLargePage : 64;
    const std::size_t size = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, size > 0 ? size : align);
    if (!p) throw std::bad_alloc();
    // Advice only: a kernel without transparent huge pages refuses it, and the pages are then
    // ordinary ones.
    if (large) madvise(p, size, MADV_HUGEPAGE);
    return WorkBuffer(static_cast<double*>(p));
}

} // namespace solver::memory
