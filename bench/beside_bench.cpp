// beside_bench: what the condition estimate costs a one-thread solve after its elimination,
// on the factors of one solve (a uniform random system of each order), the two ways the core
// can finish such a solve, alternated run by run:
//   sweep   x's back substitution undoing U for the estimate's first two vectors beside its
//           chain, then the estimate;
//   beside  U⁻¹ of the two vectors and then the estimate, x's back substitution taking steps
//           beside their solves, and its rest after;
// and what each adds to the sweep without the estimate ("bare", the solve with a report that
// makes no estimate), with the chain alone and the estimate's own solves alone for scale. With
// --each, also each of the four one-vector solves beside the chain, against the chain alone: how
// much of the solve still shows. Medians, µs; the two ways must give the same x and estimate, bit
// for bit.
//
//   beside_bench [--n 500,1000,1500,2000] [--repeats 31] [--each] [--kernels NAME]
#include "condition.h"
#include "kernels.h"
#include "linear_system.h"
#include "lu.h"
#include "tuning.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace solver;
using namespace solver::detail;
using Clock = std::chrono::steady_clock;

double micros_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run(std::size_t n, int repeats, bool each) {
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> lu(n * n), b(n), x(n);
    for (double& e : lu)
        e = u(rng);
    for (double& e : b)
        e = u(rng);
    std::vector<double> y = b;
    Report report;
    if (solver::solve(n, lu.data(), y.data(), x.data(), 1, report) != Outcome::Solved) return false;
    const Kernels& kern = active_kernels();
    // b and the estimate's two vectors as the elimination leaves them: exchanged, then L⁻¹.
    y = b;
    std::vector<double> first0(n, 1.0 / double(n)), check0 = estimate_check_vector(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::swap(y[k], y[report.pivots[k]]);
        std::swap(check0[k], check0[report.pivots[k]]);
    }
    double* const three[] = {y.data(), first0.data(), check0.data()};
    solve_lower(kern, 1, n, lu.data(), std::span<double* const>(three, 3));
    Report bare = report;
    bare.rcond.reset();

    const double* a = lu.data();
    std::vector<double> xs(n), xb(n), first, check;
    std::vector<double> t_sweep, t_beside, t_chain, t_solves, t_bare;
    double r_sweep = 0, r_beside = 0;
    const auto sweep = [&] {
        first = first0, check = check0;
        const auto t0 = Clock::now();
        double* const both[] = {first.data(), check.data()};
        kern.back_substitute_beside(n, a, y.data(), xs.data(), tuning::kTriangleBlock,
                                    tuning::kUpperGroupRows, 2, both);
        r_sweep = estimate_reciprocal_condition(kern, 1, n, a, bare, first, check);
        t_sweep.push_back(micros_since(t0));
    };
    const auto beside = [&] {
        first = first0, check = check0;
        const auto t0 = Clock::now();
        BackSubstitution chain = start_back_substitution(n, a, y.data(), xb.data());
        double* const both[] = {first.data(), check.data()};
        solve_upper(kern, 1, n, a, std::span<double* const>(both), tuning::kTriangleBlock,
                    tuning::kUpdateTaskWidth, &chain);
        r_beside = estimate_reciprocal_condition(kern, 1, n, a, bare, first, check, {}, &chain);
        kern.back_substitute_rest(chain);
        t_beside.push_back(micros_since(t0));
    };
    for (int r = 0; r < repeats; ++r) {
        if (r % 2) {
            beside();
            sweep();
        } else {
            sweep();
            beside();
        }
        first = first0, check = check0;
        auto t0 = Clock::now();
        double* const both[] = {first.data(), check.data()};
        kern.back_substitute_beside(n, a, y.data(), xs.data(), tuning::kTriangleBlock,
                                    tuning::kUpperGroupRows, 2, both);
        t_bare.push_back(micros_since(t0));
        t0 = Clock::now();
        kern.back_substitute(n, a, y.data(), xs.data());
        t_chain.push_back(micros_since(t0));
        first = first0, check = check0;
        t0 = Clock::now();
        solve_upper(kern, 1, n, a, std::span<double* const>(both));
        estimate_reciprocal_condition(kern, 1, n, a, bare, first, check);
        t_solves.push_back(micros_since(t0));
    }
    const bool same = xs == xb && std::memcmp(&r_sweep, &r_beside, sizeof(double)) == 0;
    const double t_alone = median(t_bare);
    std::printf("%6zu  %9.0f %9.0f  %7.3f  %9.0f %9.0f %9.0f  %9.0f %9.0f  %s\n", n,
                median(t_sweep), median(t_beside), median(t_beside) / median(t_sweep), t_alone,
                median(t_sweep) - t_alone, median(t_beside) - t_alone, median(t_chain),
                median(t_solves), same ? "yes" : "NO");
    if (!each) return same;

    std::vector<double> v0(n), v;
    for (double& e : v0)
        e = u(rng);
    const std::function<void(BackSubstitution*)> solves[] = {
        [&](BackSubstitution* c) { kern.lower_solve(n, a, n, v.data(), c); },
        [&](BackSubstitution* c) {
            double* const one[] = {v.data()};
            kern.upper_solve(n, a, n, one, 1, tuning::kTriangleBlock, tuning::kUpperGroupRows, c);
        },
        [&](BackSubstitution* c) { kern.upper_transposed_solve(n, a, n, v.data(), c); },
        [&](BackSubstitution* c) {
            kern.lower_transposed_solve(n, a, n, v.data(), tuning::kTriangleBlock, c);
        },
    };
    const char* names[] = {"L^-1", "U^-1", "U^-T", "L^-T"};
    for (int s = 0; s < 4; ++s) {
        std::vector<double> alone, with, chain_alone;
        for (int r = 0; r < repeats; ++r) {
            auto t0 = Clock::now();
            kern.back_substitute(n, a, y.data(), xs.data());
            chain_alone.push_back(micros_since(t0));
            v = v0;
            t0 = Clock::now();
            solves[s](nullptr);
            alone.push_back(micros_since(t0));
            v = v0;
            BackSubstitution chain = start_back_substitution(n, a, y.data(), xb.data());
            t0 = Clock::now();
            solves[s](&chain);
            kern.back_substitute_rest(chain);
            with.push_back(micros_since(t0));
        }
        std::printf("        %-5s alone %7.0f, beside the chain %7.0f (chain alone %7.0f): %7.0f "
                    "shows\n",
                    names[s], median(alone), median(with), median(chain_alone),
                    median(with) - median(chain_alone));
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    std::string orders = "500,1000,1500,2000";
    int repeats = 31;
    bool each = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--n" && i + 1 < argc) {
            orders = argv[++i];
        } else if (arg == "--repeats" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--each") {
            each = true;
        } else if (arg == "--kernels" && i + 1 < argc) {
            const std::string name = argv[++i];
            const Kernels* found = nullptr;
            for (const Kernels* k : usable_kernels())
                if (name == k->name) found = k;
            if (!found) {
                std::fprintf(stderr, "beside_bench: no usable kernels named %s\n", name.c_str());
                return 2;
            }
            force_kernels(found);
        } else {
            std::fprintf(stderr, "beside_bench [--n 500,1000,1500,2000] [--repeats 31] [--each] "
                                 "[--kernels NAME]\n");
            return 2;
        }
    }
    if (!active_kernels().back_substitute_rest) {
        std::fprintf(stderr, "beside_bench: the %s kernels take no steps beside their solves\n",
                     active_kernels().name);
        return 2;
    }
    std::printf("kernels %s; µs, medians of %d\n", active_kernels().name, repeats);
    std::printf(
        "     n      sweep    beside  bes/swp       bare  est:sweep est:beside     chain    "
        "solves  same bits\n");
    bool ok = true;
    for (std::size_t p = 0; p < orders.size();) {
        const std::size_t q = std::min(orders.find(',', p), orders.size());
        const std::size_t n = std::stoul(orders.substr(p, q - p));
        if (n >= 2) ok = run(n, repeats, each) && ok;
        p = q + 1;
    }
    return ok ? 0 : 1;
}
