#include "linear_system.h"

#include "condition.h"
#include "kernels.h"
#include "lu.h"
#include "screen.h"
#include "thread_pool.h"
#include "tuning.h"

#include <algorithm>

namespace solver {

namespace {

std::optional<Outcome> run(std::size_t n, double* a, double* b, double* x, unsigned threads,
                           Progress* progress, Report* report, bool screen = true,
                           bool estimate = true) {
    if (n == 0) return Outcome::Solved;
    threads = detail::tuning::threads_for(n, threads);
    const detail::Kernels& kern = detail::active_kernels();
    const detail::KeepWorkersAwake awake(threads);
    if (report) report->a_norm1 = detail::one_norm(threads, n, a);
    Report::DependentPair pair;
    const bool dependent = screen && detail::rows_linearly_dependent(kern, threads, n, a, progress,
                                                                     report ? &pair : nullptr);
    if (progress && progress->Cancelled()) return std::nullopt;
    if (dependent) {
        if (report) report->dependent = pair;
        return Outcome::LinearDependence;
    }
    return detail::eliminate_and_solve(kern, threads, n, a, b, x, progress, 0, report, estimate);
}

} // namespace

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads) {
    return *run(n, a, b, x, threads, nullptr, nullptr);
}

std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress) {
    return run(n, a, b, x, threads, &progress, nullptr);
}

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads, Report& report) {
    report = Report{};
    return *run(n, a, b, x, threads, nullptr, &report);
}

std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress, Report& report) {
    report = Report{};
    return run(n, a, b, x, threads, &progress, &report);
}

std::optional<Outcome> solve_unscreened(std::size_t n, double* a, double* b, double* x,
                                        unsigned threads, Progress& progress, Report& report) {
    report = Report{};
    return run(n, a, b, x, threads, &progress, &report, false);
}

namespace detail {

Outcome solve_reporting(std::size_t n, double* a, double* b, double* x, unsigned threads,
                        Report& report, bool estimate) {
    report = Report{};
    return *run(n, a, b, x, threads, nullptr, &report, true, estimate);
}

} // namespace detail

} // namespace solver
