// Solve: the exact work in a helper process forked from the caller, with its address space
// limited to the budget, its answer sent back over a pipe, and a kill on cancel.

#include "exact/system.h"

#include <gmp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVIK_EXACT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVIK_EXACT_SANITIZED 1
#endif
#endif

namespace exact {
namespace {

// Exit codes of the helper besides 0.
constexpr int kOutOfMemoryExit = 71;
constexpr int kFailedExit = 72;

// ---- The answer as bytes -------------------------------------------------------------------

class Writer {
public:
    std::string bytes;

    void word(std::uint64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void integer(const fmpz* x) {
        mpz_t z;
        mpz_init(z);
        fmpz_get_mpz(z, x);
        const int sign = mpz_sgn(z);
        const std::size_t count = sign == 0 ? 0 : (mpz_sizeinbase(z, 2) + 7) / 8;
        word(static_cast<std::uint64_t>(sign < 0));
        word(count);
        const std::size_t at = bytes.size();
        bytes.resize(at + count);
        std::size_t written = 0;
        if (count) mpz_export(bytes.data() + at, &written, -1, 1, 0, 0, z);
        bytes.resize(at + written);
        if (written != count) std::abort();
        mpz_clear(z);
    }
    void rational(const fmpq* x) {
        integer(fmpq_numref(x));
        integer(fmpq_denref(x));
    }
    void matrix(const RationalMatrix& m) {
        word(m.rows());
        word(m.cols());
        for (std::size_t i = 0; i < m.rows(); ++i)
            for (std::size_t j = 0; j < m.cols(); ++j)
                rational(m.at(i, j));
    }
    void indices(const std::vector<std::size_t>& v) {
        word(v.size());
        for (std::size_t x : v)
            word(x);
    }
};

struct Malformed {};

class Reader {
public:
    explicit Reader(std::string_view bytes) : s_(bytes) {}

    std::uint64_t word() {
        std::uint64_t v;
        take(&v, sizeof v);
        return v;
    }
    std::size_t count(std::size_t atLeastBytesEach) {
        const std::uint64_t v = word();
        if (atLeastBytesEach && v > (s_.size() - at_) / atLeastBytesEach) throw Malformed{};
        return static_cast<std::size_t>(v);
    }
    void integer(fmpz* x) {
        const bool negative = word() != 0;
        const std::size_t n = count(1);
        mpz_t z;
        mpz_init(z);
        mpz_import(z, n, -1, 1, 0, 0, s_.data() + at_);
        at_ += n;
        if (negative) mpz_neg(z, z);
        fmpz_set_mpz(x, z);
        mpz_clear(z);
    }
    void rational(fmpq* x) {
        integer(fmpq_numref(x));
        integer(fmpq_denref(x));
        // The helper sends lowest terms; a gcd here would cost as much as the rounding.
        if (fmpz_sgn(fmpq_denref(x)) <= 0) throw Malformed{};
    }
    RationalMatrix rationalMatrix() {
        const std::size_t r = count(0), c = count(0);
        if (c && r > (s_.size() - at_) / (32 * c)) throw Malformed{};
        RationalMatrix m(r, c);
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t j = 0; j < c; ++j)
                rational(m.at(i, j));
        return m;
    }
    std::vector<std::size_t> indices() {
        std::vector<std::size_t> v(count(8));
        for (auto& x : v)
            x = static_cast<std::size_t>(word());
        return v;
    }
    std::string text(std::size_t n) {
        std::string t(n, '\0');
        take(t.data(), n);
        return t;
    }
    bool done() const { return at_ == s_.size(); }

private:
    void take(void* out, std::size_t n) {
        if (s_.size() - at_ < n) throw Malformed{};
        std::memcpy(out, s_.data() + at_, n);
        at_ += n;
    }
    std::string_view s_;
    std::size_t at_ = 0;
};

std::string encode(const Answer& a) {
    Writer w;
    std::size_t size = 256;
    for (std::size_t i = 0; i < a.x.rows(); ++i)
        for (std::size_t c = 0; c < a.x.cols(); ++c)
            size += 32 + fmpz_sizeinbase(fmpq_numref(a.x.at(i, c)), 2) / 8 +
                    fmpz_sizeinbase(fmpq_denref(a.x.at(i, c)), 2) / 8;
    w.bytes.reserve(size);
    w.word(static_cast<std::uint64_t>(a.outcome));
    w.word(a.rankA);
    w.word(a.rankAB);
    w.matrix(a.x);
    w.integer(a.denominator.get());
    w.indices(a.general.basic);
    w.indices(a.general.free);
    w.matrix(a.general.particular);
    w.matrix(a.general.directions);
    w.word(a.dependences.size());
    for (const Dependence& d : a.dependences) {
        w.word(d.row);
        w.word(d.holdsInB);
        w.word(d.terms.size());
        for (const Dependence::Term& t : d.terms) {
            w.word(t.row);
            w.rational(t.coefficient.get());
        }
    }
    w.word(a.determinantKnown);
    w.rational(a.determinant.get());
    w.word(a.workBytes);
    w.word(a.failure.size());
    w.bytes += a.failure;
    return std::move(w.bytes);
}

Answer decode(std::string_view bytes) {
    Reader r(bytes);
    Answer a;
    const std::uint64_t outcome = r.word();
    if (outcome > static_cast<std::uint64_t>(Outcome::Failed)) throw Malformed{};
    a.outcome = static_cast<Outcome>(outcome);
    a.rankA = static_cast<std::size_t>(r.word());
    a.rankAB = static_cast<std::size_t>(r.word());
    a.x = r.rationalMatrix();
    r.integer(a.denominator.get());
    a.general.basic = r.indices();
    a.general.free = r.indices();
    a.general.particular = r.rationalMatrix();
    a.general.directions = r.rationalMatrix();
    a.dependences.resize(r.count(24));
    for (Dependence& d : a.dependences) {
        d.row = static_cast<std::size_t>(r.word());
        d.holdsInB = r.word() != 0;
        d.terms.resize(r.count(40));
        for (Dependence::Term& t : d.terms) {
            t.row = static_cast<std::size_t>(r.word());
            r.rational(t.coefficient.get());
        }
    }
    a.determinantKnown = r.word() != 0;
    r.rational(a.determinant.get());
    a.workBytes = static_cast<std::size_t>(r.word());
    a.failure = r.text(r.count(1));
    if (!r.done()) throw Malformed{};
    return a;
}

// ---- The helper's side ---------------------------------------------------------------------

[[noreturn]] void outOfMemory() {
    _exit(kOutOfMemoryExit);
}

// The helper's FLINT and GMP allocations, counted against the budget (0: none). The helper
// has one thread; these are its own copies after the fork.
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
    // Blocks the caller allocated before the fork may be freed too; the count never wraps.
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

[[noreturn]] void runHelper(int fd, const System& system, const Options& options) {
    // Every allocation failure from here on ends the helper with kOutOfMemoryExit: FLINT's and
    // GMP's would abort, C++'s would throw. FLINT's and GMP's allocations, nearly all of the
    // work's memory, are counted against the budget; the address-space limit holds the rest
    // (and memory the caller's heap held free at the fork, which the count sees but the limit
    // does not).
    gBudget = options.memoryBudget;
    gInUse = gPeak = 0;
    mp_set_memory_functions(helperAlloc, gmpRealloc, gmpFree);
    __flint_set_memory_functions(helperAlloc, helperCalloc, helperRealloc, helperFree);
    std::set_new_handler(outOfMemory);
    if (options.memoryBudget && AddressSpaceLimited()) {
        // Within whatever limit the program already runs under.
        rlimit rl{};
        getrlimit(RLIMIT_AS, &rl);
        const rlim_t limit = static_cast<rlim_t>(addressSpace() + options.memoryBudget);
        rl.rlim_cur = std::min(limit, rl.rlim_max);
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(kFailedExit);
    }
    try {
        Answer a = SolveHere(system, options);
        a.workBytes = gPeak;
        const std::string bytes = encode(a);
        _exit(writeAll(fd, bytes) ? 0 : kFailedExit);
    } catch (...) {
        _exit(kFailedExit);
    }
}

// ---- The caller's side ---------------------------------------------------------------------

int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

Answer outcome(Outcome o, std::string why = {}) {
    Answer a;
    a.outcome = o;
    a.failure = std::move(why);
    return a;
}

} // namespace

bool SmallEnoughToSolveHere(const System& system) {
    const std::size_t n = system.a.rows();
    if (n > kInProcessOrder || system.b.cols() > 1) return false;
    if (n == 0) return true;
    // Dixon's lifting costs about n³·w² for rows of w bits in whole numbers (the least common
    // denominator of the row times its largest numerator): w may grow as n shrinks.
    const double scale = static_cast<double>(kInProcessOrder) / static_cast<double>(n);
    const auto bits = static_cast<flint_bitcnt_t>(static_cast<double>(kInProcessBits) *
                                                  std::sqrt(scale * scale * scale));
    Integer lcm;
    for (std::size_t i = 0; i < n; ++i) {
        fmpz_one(lcm.get());
        flint_bitcnt_t top = 0;
        for (std::size_t j = 0; j <= n; ++j) {
            const fmpq* v = j < n ? system.a.at(i, j) : system.b.at(i, 0);
            top = std::max(top, fmpz_bits(fmpq_numref(v)));
            fmpz_lcm(lcm.get(), lcm.get(), fmpq_denref(v));
            if (fmpz_bits(lcm.get()) + top > bits) return false;
        }
    }
    return true;
}

bool AddressSpaceLimited() {
#ifdef LORVIK_EXACT_SANITIZED
    return false;
#else
    return true;
#endif
}

Answer Solve(const System& system, const Options& options) {
    if (options.smallInProcess && SmallEnoughToSolveHere(system)) {
        if (options.cancelled && options.cancelled()) return outcome(Outcome::Cancelled);
        return SolveHere(system, options);
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return outcome(Outcome::Failed, std::strerror(errno));
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int e = errno;
        close(fds[0]);
        close(fds[1]);
        return outcome(e == ENOMEM ? Outcome::OutOfMemory : Outcome::Failed, std::strerror(e));
    }
    if (pid == 0) {
        // The helper dies with the thread that started it (a crash or kill of the program
        // included) instead of computing on for nobody.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(kFailedExit);
        close(fds[0]);
        runHelper(fds[1], system, options);
    }
    close(fds[1]);
    // Whatever ends the wait early (a cancel, an error, an exception from `cancelled` or from
    // an allocation here), the helper is killed and reaped and the pipe closed.
    struct Running {
        pid_t pid;
        int fd;
        bool reaped = false;
        int finish() {
            close(fd);
            reaped = true;
            return reap(pid);
        }
        ~Running() {
            if (reaped) return;
            kill(pid, SIGKILL);
            finish();
        }
    } running{pid, fds[0]};
    const int fd = fds[0];

    // A wider pipe and larger reads: fewer wake-ups for an answer of megabytes.
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    std::string bytes;
    std::vector<char> chunk(1 << 20);
    const int period = static_cast<int>(std::max<long long>(1, options.pollPeriod.count()));
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const bool cancelled = options.cancelled && options.cancelled();
        const bool late = options.timeLimit.count() > 0 &&
                          std::chrono::steady_clock::now() - start >= options.timeLimit;
        if (cancelled || late) return outcome(cancelled ? Outcome::Cancelled : Outcome::OutOfTime);
        int wait = period;
        if (options.timeLimit.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + options.timeLimit - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, period));
        }
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return outcome(Outcome::Failed, std::strerror(errno));
        if (r <= 0) continue;
        const ssize_t k = read(fd, chunk.data(), chunk.size());
        if (k > 0)
            bytes.append(chunk.data(), static_cast<std::size_t>(k));
        else if (k == 0)
            break;
        else if (errno != EINTR && errno != EAGAIN)
            return outcome(Outcome::Failed, std::strerror(errno));
    }
    const int status = running.finish();
    if (status == -1) return outcome(Outcome::Failed, "the helper could not be reaped");
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0:
            try {
                return decode(bytes);
            } catch (const Malformed&) {
                return outcome(Outcome::Failed, "the helper's answer is malformed");
            } catch (const std::bad_alloc&) {
                return outcome(Outcome::OutOfMemory); // no room here for what the helper sent
            }
        case kOutOfMemoryExit:
            return outcome(Outcome::OutOfMemory);
        default:
            return outcome(Outcome::Failed,
                           "the helper exited with " + std::to_string(WEXITSTATUS(status)));
        }
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // The kernel's out-of-memory killer sends SIGKILL; a stack that cannot grow within the
        // budget ends in SIGSEGV.
        if (sig == SIGKILL || (options.memoryBudget && sig == SIGSEGV))
            return outcome(Outcome::OutOfMemory);
        return outcome(Outcome::Failed,
                       std::string("the helper ended by signal ") + std::to_string(sig));
    }
    return outcome(Outcome::Failed, "the helper ended oddly");
}

} // namespace exact
