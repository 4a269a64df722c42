// lorvik-exact-helper: the exact work of one system, started by exact::Solve. Reads the system
// and the work's options from its standard input to the end, computes with FLINT and GMP
// within the memory budget, writes the answer to its standard output and exits (wire.h has the
// exit codes). Its only argument is the process id of the program that started it: the helper
// ends with that program instead of computing on for nobody.

#include "wire.h"

#include "exact/system.h"

#include <gmp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using exact::wire::kFailedExit;
using exact::wire::kOutOfMemoryExit;

[[noreturn]] void outOfMemory() {
    _exit(kOutOfMemoryExit);
}

// FLINT's and GMP's allocations for the work, counted against the budget (0: none).
std::size_t gBudget = 0;
std::size_t gInUse = 0;
std::size_t gPeak = 0;

void* counted(void* p, std::size_t requested) {
    if (!p) {
        if (requested) outOfMemory();
        return p;
    }
    gInUse += malloc_usable_size(p);
    gPeak = std::max(gPeak, gInUse);
    if (gBudget && gInUse > gBudget) outOfMemory();
    return p;
}
void uncount(void* p) {
    // The system was read before counting began, and its blocks may be freed too: the count
    // never wraps.
    const std::size_t n = p ? malloc_usable_size(p) : 0;
    gInUse -= std::min(n, gInUse);
}

void* helperAlloc(std::size_t n) {
    return counted(std::malloc(n), n);
}
void* helperCalloc(std::size_t n, std::size_t size) {
    return counted(std::calloc(n, size), n * size);
}
void* helperRealloc(void* p, std::size_t n) {
    uncount(p);
    return counted(std::realloc(p, n), n);
}
void helperFree(void* p) {
    uncount(p);
    std::free(p);
}
void* gmpRealloc(void* p, std::size_t, std::size_t n) {
    return helperRealloc(p, n);
}
void gmpFree(void* p, std::size_t) {
    helperFree(p);
}

// Address space in use now, in bytes (0 when /proc cannot tell).
std::size_t addressSpace() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[128];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    const unsigned long long pages = std::strtoull(buf, nullptr, 10);
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool readAll(int fd, std::string& into) {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t k = read(fd, chunk, sizeof chunk);
        if (k > 0)
            into.append(chunk, static_cast<std::size_t>(k));
        else if (k == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t k = write(fd, s.data(), s.size());
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        s.remove_prefix(static_cast<std::size_t>(k));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the thread that started it, a crash or kill of the program included; a program
    // gone before this line is seen as a parent other than the one named.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2 || std::strtoll(argv[1], nullptr, 10) != static_cast<long long>(getppid()))
        return kFailedExit;
    // Every allocation failure from here on ends the helper with kOutOfMemoryExit: FLINT's and
    // GMP's would abort, C++'s would throw.
    std::set_new_handler(outOfMemory);
    exact::System system;
    exact::wire::Work work;
    try {
        std::string request;
        if (!readAll(0, request)) return kFailedExit;
        exact::wire::DecodeRequest(request, system, work);
    } catch (const exact::wire::Malformed&) {
        return kFailedExit;
    }
    // FLINT's and GMP's allocations, nearly all of the work's memory, are counted against the
    // budget; the address-space limit holds the rest (and memory the heap held free after the
    // system was read, which the count sees but the limit does not).
    gBudget = work.memoryBudget;
    mp_set_memory_functions(helperAlloc, gmpRealloc, gmpFree);
    __flint_set_memory_functions(helperAlloc, helperCalloc, helperRealloc, helperFree);
    if (work.memoryBudget && exact::AddressSpaceLimited()) {
        // Within whatever limit the program already runs under.
        rlimit rl{};
        getrlimit(RLIMIT_AS, &rl);
        const rlim_t limit = static_cast<rlim_t>(addressSpace() + work.memoryBudget);
        rl.rlim_cur = std::min(limit, rl.rlim_max);
        if (setrlimit(RLIMIT_AS, &rl) != 0) return kFailedExit;
    }
    try {
        exact::Options options;
        options.determinant = work.determinant;
        options.maxDependences = work.maxDependences;
        exact::Answer a = exact::SolveHere(system, options);
        a.workBytes = gPeak;
        const std::string bytes = exact::wire::EncodeAnswer(a);
        _exit(writeAll(1, bytes) ? 0 : kFailedExit);
    } catch (...) {
        _exit(kFailedExit);
    }
}
