// Times solver::solve against LAPACKE_dgesv (OpenBLAS) and Eigen's PartialPivLU on the same
// random systems, alternating the three within one run, and reports medians; and the checks of
// an answer that the window runs after it: the solve with a report, the condition estimate.
//
//   solver_bench [--n 500,1000,2000,4000] [--all-threads-n 8000|none] [--threads 1,0]
//                [--repeats 5] [--cooldown-ms 150]
//   solver_bench --quick      tiny sizes, one repeat: checks that everything runs and agrees
//   solver_bench --solves [--blocks 64,128,256,512] [--tasks 256] [--n …] [--threads …]
//                             the condition estimate's solves by block and task size, alternated
//   solver_bench --ours [--n …] [--threads …] [--repeats 5]
//                             our solve alone, then the condition estimate alone, for a profiler
//                             (perf record -e cpu-clock build/bench/solver_bench --ours …)
//   solver_bench --elim [--widths 0,64,128,256] [--n …] [--threads …] [--repeats 5]
//                             the elimination alone (no screen, no report) with each panel width
//                             in turn, alternated (0: the core's own choice); best and median
//   solver_bench --kernel [--n 4000] [--depths 256] [--parts 1] [--repeats 5]
//                             the GEMM micro-kernel's rate on packed panels, one thread: an n×n
//                             update by panels kc deep (each of --depths), as the elimination
//                             makes them (the last order of --n), each tile's kc steps in one
//                             run or split into --parts runs; the cases alternate, best/median
//   solver_bench --help

#include "condition.h"
#include "eigen_peer.h"
#include "gemm.h"
#include "kernels.h"
#include "linear_system.h"
#include "lu.h"
#include "memory/work_buffer.h"
#include "pack.h"
#include "screen.h"
#include "thread_pool.h"

#include <cblas.h>
#include <dlfcn.h>
#include <lapacke.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" char** environ;
extern "C" void dgesv_(const int*, const int*, double*, const int*, int*, double*, const int*,
                       int*);

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

std::vector<std::size_t> parse_list(const char* s) {
    std::vector<std::size_t> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
        out.push_back(std::stoul(item));
    return out;
}

// Uniform in [-1000, 1000]: passes the screen at its first column pair.
void random_system(std::size_t n, std::vector<double>& a, std::vector<double>& b) {
    std::mt19937_64 rng(12345 + n);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    a.resize(n * n);
    b.resize(n);
    for (double& v : a)
        v = u(rng);
    for (double& v : b)
        v = u(rng);
}

// Rows that agree in every truncated difference except at one inner column, where every pair
// differs: the screen has to look past its first guesses for every pair.
void adversarial_screen_matrix(std::size_t n, std::vector<double>& a) {
    std::mt19937_64 rng(777 + n);
    std::uniform_real_distribution<double> frac(0.0, 0.4);
    const std::size_t odd = n < 5 ? n - 1 : 2 + (3 * n / 4) % (n - 3);
    a.resize(n * n);
    std::vector<double> f(n);
    for (std::size_t c = 0; c < n; ++c) {
        for (double& v : f)
            v = frac(rng);
        std::sort(f.begin(), f.end());
        for (std::size_t r = 0; r < n; ++r)
            a[r * n + c] = 2.0 * r + (c == odd ? 0.45 - f[r] : f[r]);
    }
}

// Small entries and a large diagonal, as in many systems from practice: every pair parts only
// at the two rows' own diagonal columns.
void diagonal_screen_matrix(std::size_t n, std::vector<double>& a) {
    std::mt19937_64 rng(999 + n);
    std::uniform_real_distribution<double> u(0.0, 0.4);
    a.resize(n * n);
    for (double& v : a)
        v = u(rng);
    for (std::size_t r = 0; r < n; ++r)
        a[r * n + r] += 10.0;
}

long status_kib(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, len, key) == 0) return std::atol(line.c_str() + len + 1);
    return -1;
}

// Child mode: one solve in a fresh process; prints peak RSS and the part of it the solve added
// beyond its inputs, in KiB.
int measure_memory(std::size_t n, unsigned threads) {
    std::vector<double> a, b, x(n);
    random_system(n, a, b);
    const long before = status_kib("VmRSS:");
    solver::solve(n, a.data(), b.data(), x.data(), threads);
    const long peak = status_kib("VmHWM:");
    std::printf("%ld %ld\n", peak, peak - before);
    return 0;
}

bool peak_memory(std::size_t n, unsigned threads, long& peak, long& extra) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const std::string ns = std::to_string(n), ts = std::to_string(threads);
    char self[] = "/proc/self/exe";
    char opt[] = "--measure-memory";
    std::vector<char*> argv = {self, opt, const_cast<char*>(ns.c_str()),
                               const_cast<char*>(ts.c_str()), nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[128] = {};
    const ssize_t got = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got > 0 && std::sscanf(buf, "%ld %ld", &peak, &extra) == 2;
}

struct Row {
    std::size_t n;
    unsigned threads;
    double ours, screen, openblas, eigen, dgemm_gflops, adversarial_screen, diagonal_screen;
    // The solve with a report (on several threads the estimate runs inside it), the estimate
    // asked for after it, and what the estimate adds to the solve with a report (OursRound).
    double with_report, rcond, estimate;
    long peak_kib, extra_kib;
};

// A system's working copy where the program keeps its own (memory/work_buffer.h), so that the
// core and the peers given the same copy work on the same kind of pages as in the program.
class WorkCopy {
public:
    explicit WorkCopy(std::size_t count)
        : buffer_(solver::memory::AllocateWork(count)), count_(count) {}
    // The first `count` values from `from`.
    void assign(const double* from) { std::copy(from, from + count_, data()); }
    double* data() const { return buffer_.get(); }

private:
    solver::memory::WorkBuffer buffer_;
    std::size_t count_;
};

double max_relative_difference(const std::vector<double>& x, const std::vector<double>& y) {
    double diff = 0, scale = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        diff = std::max(diff, std::fabs(x[i] - y[i]));
        scale = std::max(scale, std::fabs(y[i]));
    }
    return scale > 0 ? diff / scale : diff;
}

// Idle workers of the previous library (OpenBLAS's, OpenMP's, ours) spin for a while before
// they sleep; each timed call waits this long first so that none runs against them.
int cooldown_ms = 150;

void cool_down(unsigned threads) {
    if (threads > 1 && cooldown_ms > 0) usleep(static_cast<useconds_t>(cooldown_ms) * 1000);
}

// One round of our solve of the system (a, b) three ways, each from a fresh copy of it: alone,
// with a report but no condition estimate, and with a report and the estimate asked for right
// after it (on several threads the solve makes it, beside its back substitution, and the call
// only returns it). x from the plain solve, x_report from the one with the estimate.
struct OursRound {
    double plain, bare, with_report, rcond;
    bool estimate_in_solve;
    // What the estimate adds to a solve with a report: where the solve made it, the solve and
    // the call after it less the solve without the estimate; elsewhere the call alone, the
    // solve with a report doing none of its work.
    double estimate() const { return estimate_in_solve ? with_report + rcond - bare : rcond; }
};

bool time_ours_round(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                     unsigned threads, unsigned peer_threads, WorkCopy& wa, std::vector<double>& wb,
                     std::vector<double>& x, std::vector<double>& x_report, OursRound& t) {
    bool ok = true;
    wa.assign(a.data()), wb = b;
    cool_down(peer_threads);
    auto t0 = Clock::now();
    ok = solver::solve(n, wa.data(), wb.data(), x.data(), threads) == solver::Outcome::Solved;
    t.plain = seconds_since(t0);

    wa.assign(a.data()), wb = b;
    cool_down(peer_threads);
    solver::Report bare;
    t0 = Clock::now();
    ok = solver::detail::solve_reporting(n, wa.data(), wb.data(), x_report.data(), threads, bare,
                                         false) == solver::Outcome::Solved &&
         ok;
    t.bare = seconds_since(t0);

    wa.assign(a.data()), wb = b;
    cool_down(peer_threads);
    solver::Report report;
    t0 = Clock::now();
    ok = solver::solve(n, wa.data(), wb.data(), x_report.data(), threads, report) ==
             solver::Outcome::Solved &&
         ok;
    t.with_report = seconds_since(t0);
    t.estimate_in_solve = report.rcond.has_value();
    t0 = Clock::now();
    ok = solver::reciprocal_condition(n, wa.data(), report, threads) > 0 && ok;
    t.rcond = seconds_since(t0);
    return ok;
}

// One n × n × n dgemm of OpenBLAS's on its threads as set: c = m·m (the rate is all it tells).
double time_dgemm(std::size_t n, const WorkCopy& m, WorkCopy& c) {
    const auto t0 = Clock::now();
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(n), static_cast<int>(n),
                static_cast<int>(n), 1.0, m.data(), static_cast<int>(n), m.data(),
                static_cast<int>(n), 0.0, c.data(), static_cast<int>(n));
    return seconds_since(t0);
}

bool run_size(std::size_t n, unsigned threads, int repeats, Row& row) {
    std::vector<double> a, b;
    random_system(n, a, b);
    // Column-major copy for the peers (and the operand of the dgemm), made once, outside the
    // timings.
    WorkCopy at(n * n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c)
            at.data()[c * n + r] = a[r * n + c];

    openblas_set_num_threads(static_cast<int>(threads));
    eigen_peer::set_threads(threads);
    const solver::detail::Kernels& kern = solver::detail::active_kernels();
    // "All threads" is asked of the core the way a caller would: 0, letting it pick.
    const unsigned ours_threads = threads == solver::detail::hardware_threads() ? 0 : threads;

    WorkCopy wa(n * n);
    std::vector<double> wb(n), x_ours(n), x_report(n), x_blas(n), x_eigen(n);
    std::vector<int> ipiv(n);
    std::vector<double> t_ours, t_screen, t_blas, t_eigen, t_report, t_rcond, t_estimate;
    // The machine's GEMM rate, for scale: timed in every round with the solves, so that the
    // solve's share of it compares moments alike on a machine whose speed drifts.
    WorkCopy gemm_c(n * n);
    std::fill_n(gemm_c.data(), n * n, 0.0);
    std::vector<double> t_gemm;
    bool ok = true;
    for (int rep = 0; rep < repeats; ++rep) {
        OursRound t;
        ok = time_ours_round(n, a, b, ours_threads, threads, wa, wb, x_ours, x_report, t) &&
             x_report == x_ours && ok;
        t_ours.push_back(t.plain);
        t_report.push_back(t.with_report);
        t_rcond.push_back(t.rcond);
        t_estimate.push_back(t.estimate());

        auto t0 = Clock::now();
        const bool dep = solver::detail::rows_linearly_dependent(kern, threads, n, a.data());
        t_screen.push_back(seconds_since(t0));
        ok = ok && !dep;

        wa.assign(at.data()), wb = b;
        cool_down(threads);
        t0 = Clock::now();
        const int info =
            LAPACKE_dgesv(LAPACK_COL_MAJOR, static_cast<int>(n), 1, wa.data(), static_cast<int>(n),
                          ipiv.data(), wb.data(), static_cast<int>(n));
        t_blas.push_back(seconds_since(t0));
        ok = ok && info == 0;
        x_blas = wb;

        t_eigen.push_back(
            eigen_peer::solve(n, at.data(), b.data(), x_eigen.data(), [&] { cool_down(threads); }));

        cool_down(threads);
        t_gemm.push_back(time_dgemm(n, at, gemm_c));
    }
    while (t_gemm.size() < 3)
        t_gemm.push_back(time_dgemm(n, at, gemm_c));
    const double d_blas = max_relative_difference(x_ours, x_blas);
    const double d_eigen = max_relative_difference(x_ours, x_eigen);
    if (!(d_blas < 1e-6 && d_eigen < 1e-6)) {
        std::fprintf(stderr, "n=%zu: solutions disagree (OpenBLAS %.3g, Eigen %.3g)\n", n, d_blas,
                     d_eigen);
        ok = false;
    }

    std::vector<double> adv;
    adversarial_screen_matrix(n, adv);
    std::vector<double> t_adv;
    for (int rep = 0; rep < std::min(repeats, 3); ++rep) {
        const auto t0 = Clock::now();
        ok = !solver::detail::rows_linearly_dependent(kern, threads, n, adv.data()) && ok;
        t_adv.push_back(seconds_since(t0));
    }

    std::vector<double> diag;
    diagonal_screen_matrix(n, diag);
    std::vector<double> t_diag;
    for (int rep = 0; rep < std::min(repeats, 3); ++rep) {
        const auto t0 = Clock::now();
        ok = !solver::detail::rows_linearly_dependent(kern, threads, n, diag.data()) && ok;
        t_diag.push_back(seconds_since(t0));
    }

    row = {n,
           threads,
           median(t_ours),
           median(t_screen),
           median(t_blas),
           median(t_eigen),
           2.0 * n * n * n / median(t_gemm) * 1e-9,
           median(t_adv),
           median(t_diag),
           median(t_report),
           median(t_rcond),
           median(t_estimate),
           -1,
           -1};
    peak_memory(n, ours_threads, row.peak_kib, row.extra_kib);
    return ok;
}

// One solve with A and one with Aᵀ through the factors, as each step of the condition estimate
// makes them, for every block and task size in turn; medians of `repeats` rounds. threads 0:
// the core's choice, as the window makes it.
bool time_solves(std::size_t n, unsigned threads, int repeats,
                 const std::vector<std::size_t>& blocks, const std::vector<std::size_t>& tasks) {
    std::vector<double> a, b, x(n);
    random_system(n, a, b);
    solver::Report report;
    if (solver::solve(n, a.data(), b.data(), x.data(), threads, report) != solver::Outcome::Solved)
        return false;
    const solver::detail::Kernels& kern = solver::detail::active_kernels();
    const unsigned t = solver::detail::tuning::threads_for(n, threads);
    const solver::detail::KeepWorkersAwake awake(t);
    std::vector<std::vector<double>> times(blocks.size() * tasks.size());
    std::vector<double> v(n);
    for (int rep = 0; rep < repeats; ++rep)
        for (std::size_t i = 0; i < blocks.size(); ++i)
            for (std::size_t j = 0; j < tasks.size(); ++j) {
                std::fill(v.begin(), v.end(), 1.0 / double(n));
                const auto t0 = Clock::now();
                solver::detail::solve_lower(kern, t, n, a.data(), v.data(), blocks[i], tasks[j]);
                solver::detail::solve_upper(kern, t, n, a.data(), v.data(), blocks[i], tasks[j]);
                solver::detail::solve_upper_transposed(kern, t, n, a.data(), v.data(), blocks[i],
                                                       tasks[j]);
                solver::detail::solve_lower_transposed(kern, t, n, a.data(), v.data(), blocks[i],
                                                       tasks[j]);
                times[i * tasks.size() + j].push_back(seconds_since(t0));
            }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t j = 0; j < tasks.size(); ++j)
            std::printf("%6zu %4u %6zu %6zu %10.5f\n", n, t, blocks[i], tasks[j],
                        median(times[i * tasks.size() + j]));
    std::fflush(stdout);
    return true;
}

// Our solve alone, with a report but no condition estimate, then with a report and the
// estimate (which on several threads runs inside the solve, beside its back substitution; the
// call after it then only returns it), nothing else, `repeats` times: the medians, what the
// estimate adds to the time (OursRound::estimate, round by round), its share of the solve alone,
// and the share of everything the checks add.
bool time_ours(std::size_t n, unsigned threads, int repeats) {
    std::vector<double> a, b, x(n), x_report(n);
    random_system(n, a, b);
    WorkCopy wa(n * n);
    std::vector<double> wb(n), t_plain, t_bare, t_checked, t_estimate;
    bool ok = true;
    for (int rep = 0; rep < repeats; ++rep) {
        OursRound t;
        ok = time_ours_round(n, a, b, threads, threads, wa, wb, x, x_report, t) && ok;
        t_plain.push_back(t.plain);
        t_bare.push_back(t.bare);
        t_checked.push_back(t.with_report + t.rcond);
        t_estimate.push_back(t.estimate());
    }
    const double plain = median(t_plain), bare = median(t_bare), checked = median(t_checked);
    const double rcond = median(t_estimate);
    std::printf("%6zu %4u %10.5f %10.5f %10.5f %10.5f %7.1f %7.1f\n", n, threads, plain, bare,
                checked, rcond, 100 * rcond / plain, 100 * (checked - plain) / plain);
    std::fflush(stdout);
    return ok;
}

// The elimination with back substitution alone, with each panel width in turn within every
// round, `repeats` rounds: the best and the median of each width. threads 0: the core's choice.
bool time_elimination(std::size_t n, unsigned threads, int repeats,
                      const std::vector<std::size_t>& widths) {
    std::vector<double> a, b;
    random_system(n, a, b);
    const unsigned t = solver::detail::tuning::threads_for(n, threads);
    WorkCopy wa(n * n);
    std::vector<double> wb(n), x(n);
    std::vector<std::vector<double>> times(widths.size());
    bool ok = true;
    for (int rep = 0; rep < repeats; ++rep)
        for (std::size_t i = 0; i < widths.size(); ++i) {
            wa.assign(a.data()), wb = b;
            cool_down(t);
            const solver::detail::KeepWorkersAwake awake(t);
            const auto t0 = Clock::now();
            ok = solver::detail::eliminate_and_solve(solver::detail::active_kernels(), t, n,
                                                     wa.data(), wb.data(), x.data(), nullptr,
                                                     widths[i]) == solver::Outcome::Solved &&
                 ok;
            times[i].push_back(seconds_since(t0));
        }
    for (std::size_t i = 0; i < widths.size(); ++i)
        std::printf("%6zu %4u %6zu %10.5f %10.5f\n", n, t, widths[i],
                    *std::min_element(times[i].begin(), times[i].end()), median(times[i]));
    std::fflush(stdout);
    return ok;
}

// The micro-kernel's rate on packed panels, an n × n update by the trailing update's tiles, for
// each depth kc and each split of a tile's kc steps into `parts` runs one after the other; the
// cases take turns within each round, so that a change in the machine's load reaches them alike.
void time_kernel(std::size_t n, int repeats, const std::vector<std::size_t>& depths,
                 const std::vector<std::size_t>& part_list) {
    const solver::detail::Kernels& kern = solver::detail::active_kernels();
    constexpr std::size_t MR = solver::detail::MR, NR = solver::detail::NR;
    const std::size_t kmax = *std::max_element(depths.begin(), depths.end());
    std::vector<double> a, b;
    random_system(n, a, b);
    std::vector<double> ap((n + MR - 1) / MR * MR * kmax + 8),
        bp((n + NR - 1) / NR * NR * kmax + 8);
    // Both slivers start on 64 bytes, as the elimination's buffers do.
    double* apa = ap.data() + (8 - reinterpret_cast<std::uintptr_t>(ap.data()) / 8 % 8) % 8;
    double* bpa = bp.data() + (8 - reinterpret_cast<std::uintptr_t>(bp.data()) / 8 % 8) % 8;
    struct Case {
        std::size_t kc, parts;
        std::vector<double> times;
    };
    std::vector<Case> cases;
    for (std::size_t kc : depths)
        for (std::size_t parts : part_list)
            cases.push_back({kc, parts, {}});
    std::vector<double> c = a;
    for (int rep = 0; rep < repeats; ++rep)
        for (Case& cs : cases) {
            solver::detail::pack_a(kern, a.data(), n, n, cs.kc, apa, MR * cs.kc);
            solver::detail::pack_b(a.data(), n, 0, cs.kc, n, bpa, NR * cs.kc);
            std::vector<solver::detail::PackedOperands> ops;
            for (std::size_t p = 0; p < cs.parts; ++p) {
                const std::size_t k0 = cs.kc * p / cs.parts, k1 = cs.kc * (p + 1) / cs.parts;
                ops.push_back({apa + k0 * MR, MR * cs.kc, bpa + k0 * NR, NR * cs.kc, k1 - k0});
            }
            const auto t0 = Clock::now();
            for (std::size_t t = 0; t < solver::detail::gemm_tile_count(n, n); ++t)
                for (const auto& op : ops)
                    solver::detail::gemm_tile(kern, t, n, n, op, c.data(), n);
            cs.times.push_back(seconds_since(t0));
        }
    std::printf("%s, %zu x %zu updates on packed panels, GFLOPS:\n%6s %6s %8s %8s\n", kern.name, n,
                n, "kc", "parts", "best", "median");
    for (Case& cs : cases) {
        std::sort(cs.times.begin(), cs.times.end());
        const double flops = 2.0 * double(n) * double(n) * double(cs.kc) * 1e-9;
        std::printf("%6zu %6zu %8.1f %8.1f\n", cs.kc, cs.parts, flops / cs.times.front(),
                    flops / cs.times[cs.times.size() / 2]);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {500, 1000, 2000, 4000};
    std::vector<std::size_t> all_only = {8000};
    std::vector<std::size_t> thread_list = {1, 0};
    int repeats = 5;
    bool solves = false, ours = false, kernel = false, elim = false;
    std::vector<std::size_t> blocks = {64, 128, 256, 512}, tasks = {256}, widths = {0};
    std::vector<std::size_t> depths = {256}, part_list = {1};
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", opt.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (opt == "--measure-memory" && i + 2 < argc)
            return measure_memory(std::stoul(argv[i + 1]),
                                  static_cast<unsigned>(std::stoul(argv[i + 2])));
        if (opt == "--n") {
            sizes = parse_list(next());
        } else if (opt == "--all-threads-n") {
            all_only = std::string(argv[i + 1]) == "none" ? std::vector<std::size_t>{}
                                                          : parse_list(argv[i + 1]);
            ++i;
        } else if (opt == "--threads") {
            thread_list = parse_list(next());
        } else if (opt == "--solves") {
            solves = true;
        } else if (opt == "--ours") {
            ours = true;
        } else if (opt == "--kernel") {
            kernel = true;
        } else if (opt == "--elim") {
            elim = true;
        } else if (opt == "--kernels") {
            // Another variant this CPU runs, by name (the machine's choice otherwise).
            const std::string name = next();
            const solver::detail::Kernels* chosen = nullptr;
            for (const solver::detail::Kernels* k : solver::detail::usable_kernels())
                if (name == k->name) chosen = k;
            if (!chosen) {
                std::fprintf(stderr, "no usable kernels named %s:", name.c_str());
                for (const solver::detail::Kernels* k : solver::detail::usable_kernels())
                    std::fprintf(stderr, " %s", k->name);
                std::fprintf(stderr, "\n");
                return 2;
            }
            solver::detail::force_kernels(chosen);
        } else if (opt == "--widths") {
            widths = parse_list(next());
        } else if (opt == "--depths") {
            depths = parse_list(next());
        } else if (opt == "--parts") {
            part_list = parse_list(next());
        } else if (opt == "--blocks") {
            blocks = parse_list(next());
        } else if (opt == "--tasks") {
            tasks = parse_list(next());
        } else if (opt == "--repeats") {
            repeats = std::max(1, std::atoi(next()));
        } else if (opt == "--cooldown-ms") {
            cooldown_ms = std::atoi(next());
        } else if (opt == "--help" || opt == "-h") {
            std::printf(
                "solver_bench [--n 500,1000,2000,4000] [--all-threads-n 8000|none]\n"
                "             [--threads 1,0] [--repeats 5] [--cooldown-ms 150]\n"
                "solver_bench --quick\n"
                "solver_bench --solves [--blocks 64,128,256,512] [--tasks 256] [--n ...]\n"
                "             [--threads ...] [--repeats 5]\n"
                "solver_bench --ours [--n ...] [--threads ...] [--repeats 5]\n"
                "solver_bench --elim [--widths 0,64,128,256] [--n ...] [--threads ...]\n"
                "             [--repeats 5]\n"
                "solver_bench --kernel [--n 4000] [--depths 256] [--parts 1] [--repeats 5]\n"
                "Any of them with --kernels NAME runs another variant this CPU runs.\n"
                "Threads 0 (or the hardware count) is every hardware thread for the "
                "peers and the core's own choice for ours.\n");
            return 0;
        } else if (opt == "--quick") {
            sizes = {7, 64, 150};
            all_only = {};
            repeats = 1;
            cooldown_ms = 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n", opt.c_str());
            return 2;
        }
    }

    const unsigned hw = solver::detail::hardware_threads();
    if (kernel) {
        time_kernel(sizes.back(), repeats, depths, part_list);
        return 0;
    }
    if (elim) {
        std::printf("%6s %4s %6s %10s %10s\n", "n", "thr", "width", "best[s]", "median[s]");
        bool ok = true;
        for (std::size_t n : sizes)
            for (std::size_t t : thread_list)
                ok = time_elimination(n, static_cast<unsigned>(t), repeats, widths) && ok;
        return ok ? 0 : 1;
    }
    if (ours) {
        std::printf("%6s %4s %10s %10s %10s %10s %7s %7s\n", "n", "thr", "solve[s]", "report[s]",
                    "checked[s]", "rcond[s]", "rcond%", "checks%");
        bool ok = true;
        for (std::size_t n : sizes)
            for (std::size_t t : thread_list)
                ok = time_ours(n, static_cast<unsigned>(t), repeats) && ok;
        return ok ? 0 : 1;
    }
    if (solves) {
        std::printf("%6s %4s %6s %6s %10s\n", "n", "thr", "block", "task", "solves[s]");
        bool ok = true;
        for (std::size_t n : sizes)
            for (std::size_t t : thread_list)
                ok = time_solves(n, static_cast<unsigned>(t), repeats, blocks, tasks) && ok;
        return ok ? 0 : 1;
    }
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&dgesv_), &info);
    std::printf("our kernels: %s; OpenBLAS core: %s; dgesv from %s; hardware threads: %u\n",
                solver::detail::active_kernels().name, openblas_get_corename(),
                info.dli_fname ? info.dli_fname : "?", hw);
    std::printf("%6s %4s %10s %10s %10s %7s %7s %7s %9s %9s %7s %9s %9s %9s %9s %9s %9s %9s %7s "
                "%7s\n",
                "n", "thr", "ours[s]", "OpenBLAS", "Eigen", "GF/s", "/OBLAS", "/Eigen", "dgemmGF",
                "ofdgemm", "screen", "elim[s]", "peakMiB", "extraMiB", "advScreen", "diagScreen",
                "report[s]", "rcond[s]", "rcond%", "checks%");

    bool ok = true;
    auto report = [&](std::size_t n, unsigned t) {
        Row r{};
        ok = run_size(n, t, repeats, r) && ok;
        const double flops = 2.0 / 3.0 * n * n * n;
        const double gf = flops / r.ours * 1e-9;
        const double estimate = r.estimate;
        std::printf("%6zu %4u %10.4f %10.4f %10.4f %7.1f %7.3f %7.3f %9.1f %9.3f %7.4f %9.4f "
                    "%9.1f %9.1f %9.4f %9.4f %9.4f %9.4f %7.1f %7.1f\n",
                    n, t, r.ours, r.openblas, r.eigen, gf, r.ours / r.openblas, r.ours / r.eigen,
                    r.dgemm_gflops, gf / r.dgemm_gflops, r.screen, r.ours - r.screen,
                    r.peak_kib / 1024.0, r.extra_kib / 1024.0, r.adversarial_screen,
                    r.diagonal_screen, r.with_report, estimate, 100 * estimate / r.ours,
                    100 * (r.with_report - r.ours + r.rcond) / r.ours);
        std::fflush(stdout);
    };
    for (std::size_t n : sizes)
        for (std::size_t t : thread_list)
            report(n, t == 0 ? hw : static_cast<unsigned>(t));
    for (std::size_t n : all_only)
        report(n, hw);
    std::printf(ok ? "all solutions agree\n" : "FAILED\n");
    return ok ? 0 : 1;
}
