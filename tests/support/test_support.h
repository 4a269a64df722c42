#pragma once
// Small helpers that several test programs share.

#include <malloc.h>
#include <unistd.h>

#include <fstream>

// Under AddressSanitizer freed memory sits in quarantine and the allocator keeps no statistics,
// so memory checks give way to LeakSanitizer there.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED
#endif
#endif

// ThreadSanitizer ends the program when an allocation fails, instead of throwing.
#if defined(__SANITIZE_THREAD__)
#define THREAD_SANITIZED
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZED
#endif
#endif

namespace testsupport {

#ifdef ADDRESS_SANITIZED
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

// Resident memory of this process in kB, after handing freed memory back to the system.
inline long ResidentKb() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace testsupport
