#include "linear_system.h"

#include "kernels.h"
#include "lu.h"
#include "screen.h"
#include "thread_pool.h"
#include "tuning.h"

#include <algorithm>

namespace solver {

namespace {

std::optional<Outcome> run(std::size_t n, double* a, double* b, double* x, unsigned threads,
                           Progress* progress) {
    if (n == 0) return Outcome::Solved;
    // Small systems finish before more threads pay for their wake-ups, and below 1800 the
    // steps are too short to keep many busy. Any count gives the same bits, so this is only
    // about time.
    const std::size_t useful = detail::tuning::useful_threads(n);
    if (threads == 0) {
        threads = detail::hardware_threads();
        if (threads > useful) threads = static_cast<unsigned>(useful);
    } else if (n >= detail::tuning::kCapAskedThreadsFrom && threads > useful) {
        // Asked for more than that, the extra threads would only slow the others down.
        threads = static_cast<unsigned>(useful);
    }
    const detail::Kernels& kern = detail::active_kernels();
    const detail::KeepWorkersAwake awake(threads);
    const bool dependent = detail::rows_linearly_dependent(kern, threads, n, a, progress);
    if (progress && progress->Cancelled()) return std::nullopt;
    if (dependent) return Outcome::LinearDependence;
    return detail::eliminate_and_solve(kern, threads, n, a, b, x, progress);
}

} // namespace

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads) {
    return *run(n, a, b, x, threads, nullptr);
}

std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress) {
    return run(n, a, b, x, threads, &progress);
}

} // namespace solver
