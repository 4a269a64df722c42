// The exact reader on threads that come and go, as the program's readers of cells run.
#include "exact/numbers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// Cells are read on threads that come and go; each leaves nothing of FLINT's behind it.
TEST(ExactReading, ThreadsThatReadLeaveNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory hides what the threads leave";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's own memory hides what the threads leave";
#endif
#endif
    const auto residentKb = [] {
        std::ifstream statm("/proc/self/statm");
        long size = 0, resident = 0;
        statm >> size >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    const auto readOnAThread = [] {
        std::thread([] {
            double out = 0;
            for (int i = 0; i < 2000; ++i) {
                const std::string p = std::to_string(123456789 + i);
                ASSERT_TRUE(exact::RoundedQuotient({false, p, 0}, {false, "7", 0}, out));
            }
        }).join();
    };
    for (int t = 0; t < 20; ++t)
        readOnAThread();
    const long before = residentKb();
    for (int t = 0; t < 200; ++t)
        readOnAThread();
    // Without the clean-up each thread left a quarter of a megabyte: 50 MB here.
    EXPECT_LT(residentKb() - before, 8 * 1024);
}

} // namespace
