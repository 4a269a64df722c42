// Solve: the exact work in a helper program started for it (lorvik-exact-helper), with the
// system sent to it and its answer read back over a socket, and a kill on cancel.

#include "wire.h"

#include "exact/system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace exact {
namespace {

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

bool executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string findHelperProgram() {
    char buf[PATH_MAX];
    const ssize_t k = readlink("/proc/self/exe", buf, sizeof buf);
    if (k <= 0 || static_cast<std::size_t>(k) >= sizeof buf) return {};
    const std::string self(buf, static_cast<std::size_t>(k));
    const std::string dir = self.substr(0, self.rfind('/'));
    // Beside the program, or where it is installed with it.
    for (const std::string& path :
         {dir + "/" LORVIK_EXACT_HELPER_NAME,
          dir + "/" LORVIK_EXACT_HELPER_FROM_BIN "/" LORVIK_EXACT_HELPER_NAME})
        if (executable(path)) return path;
    // A program run from the build tree (the tests, the benchmarks) takes the build's helper;
    // an installed one never looks there.
    const std::string tree = LORVIK_EXACT_BUILD_TREE "/";
    if (self.compare(0, tree.size(), tree) == 0 && executable(LORVIK_EXACT_HELPER_BUILT))
        return LORVIK_EXACT_HELPER_BUILT;
    return {};
}

// Starts `program` with `end` as its standard input and output and nothing else of ours; its
// signals start at their defaults, none blocked, whatever the calling thread has. posix_spawn's
// result: 0, or the error.
int spawnHelper(const std::string& program, int end, pid_t& pid) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, end, 0);
    posix_spawn_file_actions_adddup2(&files, end, 1);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Its one argument names the process it works for.
    const std::string parent = std::to_string(getpid());
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()),
                          nullptr};
    const int spawned = posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return spawned;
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

const std::string& HelperProgram() {
    static const std::string program = findHelperProgram();
    return program;
}

Answer Solve(const System& system, const Options& options) {
    if (options.smallInProcess && SmallEnoughToSolveHere(system)) {
        if (options.cancelled && options.cancelled()) return outcome(Outcome::Cancelled);
        return SolveHere(system, options);
    }
    const std::string program =
        options.helperProgram.empty() ? HelperProgram() : options.helperProgram;
    if (program.empty())
        return outcome(Outcome::Failed, "the helper program " LORVIK_EXACT_HELPER_NAME
                                        " is not installed beside the program");
    std::string request;
    try {
        request = wire::EncodeRequest(system, options);
    } catch (const std::bad_alloc&) {
        return outcome(Outcome::OutOfMemory);
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return outcome(Outcome::Failed, std::strerror(errno));
    // Larger buffers: fewer wake-ups for a system or an answer of megabytes.
    for (int e : ends)
        for (int option : {SO_SNDBUF, SO_RCVBUF}) {
            const int size = 1 << 20;
            setsockopt(e, SOL_SOCKET, option, &size, sizeof size);
        }
    pid_t pid = -1;
    const int spawned = spawnHelper(program, ends[1], pid);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return outcome(spawned == ENOMEM ? Outcome::OutOfMemory : Outcome::Failed,
                       program + ": " + std::strerror(spawned));
    }
    // Whatever ends the wait early (a cancel, an error, an exception from `cancelled` or from
    // an allocation here), the helper is killed and reaped and the socket closed.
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
    } running{pid, ends[0]};
    const int fd = ends[0];
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    std::string_view toSend = request;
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
        pollfd p{fd, static_cast<short>(POLLIN | (toSend.empty() ? 0 : POLLOUT)), 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return outcome(Outcome::Failed, std::strerror(errno));
        if (r <= 0) continue;
        if (!toSend.empty() && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            // MSG_NOSIGNAL: a helper that ended early is told by its exit status, not by a
            // SIGPIPE to this program.
            const ssize_t k = send(fd, toSend.data(), toSend.size(), MSG_NOSIGNAL);
            if (k > 0)
                toSend.remove_prefix(static_cast<std::size_t>(k));
            else if (k < 0 && errno != EINTR && errno != EAGAIN)
                toSend = {}; // the helper is gone; its status says why
            if (toSend.empty()) {
                shutdown(fd, SHUT_WR);       // the end of the system
                std::string().swap(request); // its bytes are the helper's now (or nobody's)
            }
        }
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t k = read(fd, chunk.data(), chunk.size());
        if (k > 0)
            bytes.append(chunk.data(), static_cast<std::size_t>(k));
        else if (k == 0 || errno == ECONNRESET)
            break; // a helper that ended before reading all of the system resets the socket
        else if (errno != EINTR && errno != EAGAIN)
            return outcome(Outcome::Failed, std::strerror(errno));
    }
    const int status = running.finish();
    if (status == -1) return outcome(Outcome::Failed, "the helper could not be reaped");
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0:
            try {
                return wire::DecodeAnswer(bytes);
            } catch (const wire::Malformed&) {
                return outcome(Outcome::Failed, "the helper's answer is malformed");
            } catch (const std::bad_alloc&) {
                return outcome(Outcome::OutOfMemory); // no room here for what the helper sent
            }
        case wire::kOutOfMemoryExit:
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
