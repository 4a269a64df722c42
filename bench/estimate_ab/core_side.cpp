// One version of the core behind a C interface, for run.sh's driver, which loads two versions
// side by side: the factors of a uniform random system, and one timed estimate or solve.
#include "condition.h"
#include "kernels.h"
#include "linear_system.h"
#include "lu.h"
#include "thread_pool.h"
#include <chrono>
#include <random>
#include <vector>
namespace {
std::vector<double> a, b, x, a0, b0;
solver::Report report;
std::size_t n_ = 0;
unsigned threads_ = 1;
using Clock = std::chrono::steady_clock;
} // namespace
extern "C" __attribute__((visibility("default"))) void ab_setup(std::size_t n, unsigned threads) {
    n_ = n;
    threads_ = threads;
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> u(-1, 1);
    a.assign(n * n, 0);
    b.assign(n, 0);
    x.assign(n, 0);
    for (auto& e : a)
        e = u(rng);
    for (auto& e : b)
        e = u(rng);
    a0 = a;
    b0 = b;
    report = {};
    solver::solve(n, a.data(), b.data(), x.data(), threads, report);
}
// which: 0 the estimate, 1..4 L⁻¹, U⁻¹, U⁻ᵀ, L⁻ᵀ of one vector, 5 the estimate right after a
// solve with a report (only the estimate timed), 6 what the estimate adds to a solve with a
// report, wherever it is made (a solve with a report and its estimate, less one without the
// estimate, the two timed one after the other). Returns seconds; *value a result.
extern "C" __attribute__((visibility("default"))) double ab_time(int which, double* value) {
    const auto& kern = solver::detail::active_kernels();
    static std::vector<double> v;
    v.assign(n_, 1.0 / double(n_));
    const unsigned t = solver::detail::tuning::estimate_threads(n_, threads_);
    if (which == 6) {
        a = a0;
        b = b0;
        report = {};
        auto t0 = Clock::now();
        solver::detail::solve_reporting(n_, a.data(), b.data(), x.data(), threads_, report, false);
        const double bare = std::chrono::duration<double>(Clock::now() - t0).count();
        a = a0;
        b = b0;
        report = {};
        t0 = Clock::now();
        solver::solve(n_, a.data(), b.data(), x.data(), threads_, report);
        *value = solver::reciprocal_condition(n_, a.data(), report, threads_);
        return std::chrono::duration<double>(Clock::now() - t0).count() - bare;
    }
    if (which == 5) {
        a = a0;
        b = b0;
        report = {};
        solver::solve(n_, a.data(), b.data(), x.data(), threads_, report);
    }
    auto t0 = Clock::now();
    switch (which) {
    case 5:
    case 0:
        *value = solver::reciprocal_condition(n_, a.data(), report, threads_);
        break;
    case 1:
        solver::detail::solve_lower(kern, t, n_, a.data(), v.data());
        break;
    case 2:
        solver::detail::solve_upper(kern, t, n_, a.data(), v.data());
        break;
    case 3:
        solver::detail::solve_upper_transposed(kern, t, n_, a.data(), v.data());
        break;
    case 4:
        solver::detail::solve_lower_transposed(kern, t, n_, a.data(), v.data());
        break;
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (which) {
        double c = 0;
        for (double e : v)
            c += e;
        *value = c;
    }
    return s;
}
