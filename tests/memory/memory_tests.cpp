#include "memory/work_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

namespace {

using solver::memory::AllocateWork;
using solver::memory::kLargePage;
using solver::memory::kLargePagesFrom;

std::uintptr_t address(const double* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The transparent huge pages the kernel gave the mapping that holds p, in KiB (smaps'
// AnonHugePages), or -1 when the mapping is not found.
long hugePagesKiBAt(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0) return std::stol(line.substr(14));
    }
    return -1;
}

std::string thpMode() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string s;
    std::getline(f, s);
    return s;
}

TEST(WorkBuffer, EverySizeIsWritableAndLargeOnesStartOnALargePage) {
    // Below the threshold, at it, and sizes that are not multiples of a page.
    const std::size_t counts[] = {0,
                                  1,
                                  7,
                                  1000,
                                  kLargePagesFrom / sizeof(double) - 1,
                                  kLargePagesFrom / sizeof(double),
                                  kLargePagesFrom / sizeof(double) * 3 + 5};
    for (std::size_t count : counts) {
        SCOPED_TRACE(count);
        auto w = AllocateWork(count);
        ASSERT_NE(w.get(), nullptr);
        EXPECT_EQ(address(w.get()) % 64, 0u);
        if (count * sizeof(double) >= kLargePagesFrom) {
            EXPECT_EQ(address(w.get()) % kLargePage, 0u);
        }
        for (std::size_t i = 0; i < count; ++i)
            w[i] = double(i);
        for (std::size_t i = 0; i < count; i += 4093)
            EXPECT_EQ(w[i], double(i));
        if (count) {
            EXPECT_EQ(w[count - 1], double(count - 1));
        }
    }
}

TEST(WorkBuffer, ASizeBeyondTheAddressSpaceIsRefused) {
    EXPECT_THROW(AllocateWork(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
    EXPECT_THROW(AllocateWork(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVIK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVIK_SANITIZED_ALLOCATOR 1
#endif
#endif

TEST(WorkBuffer, ALargeBufferGetsLargePagesWhereTheKernelGivesThemOnAdvice) {
#ifdef LORVIK_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "a sanitizer's allocator maps its own memory";
#endif
    const std::string mode = thpMode();
    if (mode.find("[never]") != std::string::npos || mode.empty())
        GTEST_SKIP() << "this kernel gives no transparent huge pages: " << mode;
    const std::size_t count = 64 * kLargePage / sizeof(double); // 128 MiB, as at order 4000
    auto w = AllocateWork(count);
    for (std::size_t i = 0; i < count; i += 512)
        w[i] = 1.0;
    // The kernel may be short of free large pages at the moment; most of the buffer on them
    // shows that the advice reached it (none would, with 4 KiB pages or a misaligned range).
    EXPECT_GE(hugePagesKiBAt(w.get()), long(count * sizeof(double) / 1024 / 2));
}

} // namespace
