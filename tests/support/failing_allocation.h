#pragma once
// A replacement of the global operator new that can be told to fail at its k-th call, for the
// tests that check what the program does when memory runs out. Include it in one file of a
// test program only: it defines the program's operator new and delete. Failures go to
// allocations that the program's own code and the C++ library ask for (see fromOwnCode), on
// any thread or on the threads other than the one that armed it.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

#include <link.h>

namespace {

// The code whose allocations may fail: this program's own and the C++ library's. Qt's item
// views are not written to survive a failing allocation of their own bookkeeping, so theirs
// are left alone: the program cannot make Qt's internals all or nothing.
struct CodeRange {
    std::uintptr_t from = 0, to = 0;
};
std::array<CodeRange, 16> ownCode;
std::size_t ownRanges = 0;

int noteOwnCode(dl_phdr_info* info, std::size_t, void*) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    if (!name.empty() && name.find("libstdc++") == std::string_view::npos) return 0;
    for (int i = 0; i < info->dlpi_phnum && ownRanges < ownCode.size(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        ownCode[ownRanges++] = {from, from + segment.p_memsz};
    }
    return 0;
}

bool fromOwnCode(const void* caller) {
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    for (std::size_t i = 0; i < ownRanges; ++i)
        if (at >= ownCode[i].from && at < ownCode[i].to) return true;
    return false;
}

// Calls of operator new from that code since arming (on helper threads only, when so armed);
// the call numbered failAt throws. 0: disarmed.
std::atomic<long> calls{0};
std::atomic<long> failAt{0};
std::atomic<bool> helpersOnly{false};
std::thread::id armedBy;

void* allocate(std::size_t size, std::size_t alignment, const void* caller) {
    const long at = failAt.load(std::memory_order_acquire);
    if (at > 0 && fromOwnCode(caller) &&
        !(helpersOnly.load(std::memory_order_relaxed) && std::this_thread::get_id() == armedBy) &&
        calls.fetch_add(1, std::memory_order_relaxed) + 1 == at)
        throw std::bad_alloc();
    if (size == 0) size = 1;
    void* p = alignment
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocateOrNull(std::size_t size, std::size_t alignment, const void* caller) noexcept {
    try {
        return allocate(size, alignment, caller);
    } catch (...) {
        return nullptr;
    }
}

// Arms the failure for the scope; afterwards calls says how many allocations there were.
class FailingAllocation {
public:
    enum Threads { AnyThread, HelperThreads };
    explicit FailingAllocation(long k, Threads threads = AnyThread) {
        if (ownRanges == 0) dl_iterate_phdr(noteOwnCode, nullptr);
        calls.store(0);
        armedBy = std::this_thread::get_id();
        helpersOnly.store(threads == HelperThreads);
        failAt.store(k, std::memory_order_release);
    }
    ~FailingAllocation() {
        failAt.store(0);
        helpersOnly.store(false);
    }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

} // namespace

// Each passes on its caller: the code that asked for the memory.
#define CALLER __builtin_return_address(0)
void* operator new(std::size_t size) {
    return allocate(size, 0, CALLER);
}
void* operator new[](std::size_t size) {
    return allocate(size, 0, CALLER);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, 0, CALLER);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, 0, CALLER);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a), CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a), CALLER);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(a), CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(a), CALLER);
}
#undef CALLER
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
