#pragma once

#include <cstddef>
#include <memory>

namespace solver::memory {

struct FreeWork {
    void operator()(double* p) const noexcept;
};
using WorkBuffer = std::unique_ptr<double[], FreeWork>;

// Room for `count` doubles, not yet touched. From kLargePagesFrom bytes on it is aligned to a
// large page (2 MiB) and advised to the kernel as wanting them (transparent huge pages): the
// elimination walks the rows of the matrix n doubles apart, a row a page of its own with 4 KiB
// pages, and its row exchanges, panel copies and tiles then spend much of their time in page
// walks. Where the kernel gives no large pages the advice is ignored. Throws std::bad_alloc.
WorkBuffer AllocateWork(std::size_t count);

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;
inline constexpr std::size_t kLargePagesFrom = 2 * kLargePage;

} // namespace solver::memory
