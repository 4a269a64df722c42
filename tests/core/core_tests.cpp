// The core against the literal oracle: same outcome, same bits in x and in U, for every
// thread count and every kernel the machine can run.

#include "families.h"
#include "kernels.h"
#include "linear_system.h"
#include "lu.h"
#include "reference_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using solver::Outcome;
using namespace families;

const char* name(Outcome o) {
    switch (o) {
    case Outcome::Solved:
        return "Solved";
    case Outcome::LinearDependence:
        return "LinearDependence";
    case Outcome::ZeroPivot:
        return "ZeroPivot";
    }
    return "?";
}

// NaN sign and payload depend on instruction operand order, not on the algorithm; every other
// value is compared bit for bit.
std::uint64_t bits(double v) {
    return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v);
}

constexpr double kUntouched = -1234.5678;

// A case's label as a test name: letters and digits kept, anything else an underscore.
template <class Case> std::string label_name(const ::testing::TestParamInfo<Case>& info) {
    std::string s;
    for (const char* p = info.param.label; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

struct CoreRun {
    Outcome outcome;
    std::vector<double> a;
    std::vector<double> x;
};

CoreRun run_core(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                 unsigned threads) {
    CoreRun run{Outcome::Solved, a, std::vector<double>(n, kUntouched)};
    std::vector<double> bw = b;
    run.outcome = solver::solve(n, run.a.data(), bw.data(), run.x.data(), threads);
    return run;
}

// Reports the first difference only: one broken element usually breaks thousands.
void expect_matches(std::size_t n, const reference::Result& ref, const CoreRun& got) {
    ASSERT_EQ(name(got.outcome), std::string(name(ref.outcome)));
    if (ref.outcome != Outcome::Solved) {
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(bits(got.x[i]), bits(kUntouched)) << "x[" << i << "] written on refusal";
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(bits(got.x[i]), bits(ref.x[i]))
            << "x[" << i << "] = " << got.x[i] << ", oracle " << ref.x[i];
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = r; c < n; ++c)
            ASSERT_EQ(bits(got.a[r * n + c]), bits(ref.a[r][c]))
                << "U[" << r << "][" << c << "] = " << got.a[r * n + c] << ", oracle "
                << ref.a[r][c];
}

// The report of a run against the oracle's run of the same system: where it stopped, and for a
// solved one the whole eliminated matrix (U and, completed, L) bit for bit and its row order.
void expect_report_matches(std::size_t n, const std::vector<double>& given,
                           const reference::Result& ref, const CoreRun& got,
                           const solver::Report& report) {
    expect_matches(n, ref, got);
    if (::testing::Test::HasFatalFailure()) return;
    double norm = 0;
    for (std::size_t c = 0; c < n; ++c) {
        double sum = 0;
        for (std::size_t r = 0; r < n; ++r)
            sum += std::fabs(given[r * n + c]);
        norm = std::max(norm, sum);
    }
    EXPECT_EQ(bits(report.a_norm1), bits(norm));
    EXPECT_EQ(report.dependent.has_value(), ref.outcome == Outcome::LinearDependence);
    EXPECT_EQ(report.zero_pivot.has_value(), ref.outcome == Outcome::ZeroPivot);
    switch (ref.outcome) {
    case Outcome::LinearDependence:
        ASSERT_TRUE(report.dependent);
        EXPECT_EQ(report.dependent->first, ref.first_row);
        EXPECT_EQ(report.dependent->second, ref.second_row);
        EXPECT_EQ(report.dependent->difference, ref.difference);
        break;
    case Outcome::ZeroPivot:
        ASSERT_TRUE(report.zero_pivot);
        EXPECT_EQ(report.zero_pivot->step, ref.zero_step);
        EXPECT_EQ(report.zero_pivot->column, ref.zero_step);
        break;
    case Outcome::Solved: {
        EXPECT_EQ(report.last_pivot_zero, ref.a[n - 1][n - 1] == 0.0);
        EXPECT_EQ(report.pivots, ref.pivots);
        bool non_finite = false;
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) {
                non_finite = non_finite || !std::isfinite(ref.a[r][c]);
                ASSERT_EQ(bits(got.a[r * n + c]), bits(ref.a[r][c]))
                    << "LU[" << r << "][" << c << "] = " << got.a[r * n + c] << ", oracle "
                    << ref.a[r][c];
            }
        EXPECT_EQ(report.eliminated_non_finite, non_finite);
        break;
    }
    }
}

struct Path {
    const solver::detail::Kernels* kernels;
    unsigned threads;
};

// The machine's own kernels at several thread counts (0: the core's choice; from 4 on the
// next panel is factored by a team alongside the update), and every other variant the machine
// can run (the portable one among them) on one thread and on four.
const std::vector<Path>& all_paths() {
    static const std::vector<Path> paths = [] {
        const auto& usable = solver::detail::usable_kernels();
        std::vector<Path> p;
        for (unsigned t : {1u, 2u, 3u, 4u, 7u, 0u})
            p.push_back({usable.back(), t});
        for (std::size_t i = 0; i + 1 < usable.size(); ++i)
            for (unsigned t : {1u, 4u})
                p.push_back({usable[i], t});
        return p;
    }();
    return paths;
}

// Every path on one system: the plain overload, or with `with_report` the overloads with a
// report (odd thread counts without a progress, even ones with), checked against the oracle.
void check_paths(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                 const reference::Result& ref, bool with_report) {
    for (const Path& p : all_paths()) {
        SCOPED_TRACE(std::string(p.kernels->name) + ", threads " + std::to_string(p.threads) +
                     (with_report ? ", with a report" : ""));
        solver::detail::force_kernels(p.kernels);
        CoreRun run{Outcome::Solved, a, std::vector<double>(n, kUntouched)};
        std::vector<double> bw = b;
        solver::Report report;
        report.dependent = solver::Report::DependentPair{7, 7, 7}; // a stale report is replaced
        if (!with_report) {
            run.outcome = solver::solve(n, run.a.data(), bw.data(), run.x.data(), p.threads);
        } else if (p.threads % 2) {
            run.outcome =
                solver::solve(n, run.a.data(), bw.data(), run.x.data(), p.threads, report);
        } else {
            solver::Progress progress;
            run.outcome = *solver::solve(n, run.a.data(), bw.data(), run.x.data(), p.threads,
                                         progress, report);
        }
        solver::detail::force_kernels(nullptr);
        if (with_report)
            expect_report_matches(n, a, ref, run, report);
        else
            expect_matches(n, ref, run);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

void check_all_paths(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                     const reference::Result& ref) {
    check_paths(n, a, b, ref, false);
}

void check_all_paths_with_report(std::size_t n, const std::vector<double>& a,
                                 const std::vector<double>& b, const reference::Result& ref) {
    check_paths(n, a, b, ref, true);
}

// ---------------------------------------------------------------------------------------------
// Hand cases

struct HandCase {
    const char* label;
    std::size_t n;
    std::vector<double> a;
    std::vector<double> b;
    Outcome expected;
    std::vector<double> x = {};      // exact solution, when it is known and Solved
    std::vector<double> u_row0 = {}; // the first pivot row, when the pivot choice is the point
    bool x_finite = true;
};

void PrintTo(const HandCase& hc, std::ostream* os) {
    *os << hc.label;
}

const double kTiny = std::ldexp(1.0, -60);

const HandCase kHandCases[] = {
    {"all zeros", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3}, Outcome::LinearDependence},
    {"rows one apart", 3, {1, 2, 3, 2, 3, 4, 5, -7, 11}, {1, 2, 3}, Outcome::LinearDependence},
    {"screen passes, last pivot zero", 2, {1, 2, 2, 4}, {1, 1}, Outcome::Solved, {}, {}, false},
    {"fractions truncate to zero", 2, {1, 2, 1.5, 2.25}, {1, 1}, Outcome::LinearDependence},
    {"negative fraction truncates to zero",
     2,
     {1, 2, 0.5, 2.25},
     {1, 1},
     Outcome::LinearDependence},
    {"permutation", 2, {0, 1, 1, 0}, {2, 3}, Outcome::Solved, {3, 2}},
    {"tie goes to the bottom row", 2, {1, 2, -1, 3}, {1, 4}, Outcome::Solved, {-1, 1}, {-1, 3}},
    {"zero first column", 2, {0, 1, 0, 2}, {1, 1}, Outcome::ZeroPivot},
    {"cancelled second column", 3, {1, 1, 1, 2, 2, 5, 4, 4, 3}, {1, 2, 3}, Outcome::ZeroPivot},
    {"single entry", 1, {4}, {2}, Outcome::Solved, {0.5}},
    {"single entry, true division", 1, {3}, {1}, Outcome::Solved, {1.0 / 3.0}},
    {"single zero entry", 1, {0}, {1}, Outcome::Solved, {}, {}, false},
    {"both saturate high", 2, {0, 0, 3e9, 5e9}, {1, 1}, Outcome::LinearDependence},
    {"both saturate low", 2, {0, 0, -3e9, -5e9}, {1, 1}, Outcome::LinearDependence},
    {"saturate high and low", 2, {1, 2, 3e9, -3e9}, {1, 1}, Outcome::Solved},
    {"edge of int32 above",
     2,
     {0, 0, 2147483647.5, 2147483648.0},
     {1, 1},
     Outcome::LinearDependence},
    {"edge of int32 below",
     2,
     {0, 0, -2147483648.5, -2147483649.0},
     {1, 1},
     Outcome::LinearDependence},
    {"just inside int32", 2, {1, 0, 2147483647.5, 2147483647.0}, {1, 1}, Outcome::Solved},
    {"difference is rounded before truncation",
     2,
     {0, kTiny, 1, 1},
     {1, 1},
     Outcome::LinearDependence},
    {"differs only in the last column", 3, {1, 2, 3, 2, 3, 5, 7, 8, 8}, {1, 2, 3}, Outcome::Solved},
    // U's last pivot overflows to -inf while x comes out finite: the report must still say so.
    {"overflow in the last pivot only", 2, {1, 1e308, 1, -1e308}, {1, 1}, Outcome::Solved},
};

class HandCases : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandCases, MatchOracleAndExpectation) {
    const HandCase& hc = GetParam();
    const reference::Result ref = reference::solve(hc.n, hc.a, hc.b);
    ASSERT_EQ(name(ref.outcome), std::string(name(hc.expected))) << "oracle disagrees";
    for (std::size_t i = 0; i < hc.x.size(); ++i)
        EXPECT_EQ(ref.x[i], hc.x[i]) << "oracle x";
    if (hc.expected == Outcome::Solved) {
        bool finite = true;
        for (double v : ref.x)
            finite = finite && std::isfinite(v);
        EXPECT_EQ(finite, hc.x_finite);
    }
    for (std::size_t c = 0; c < hc.u_row0.size(); ++c)
        EXPECT_EQ(ref.a[0][c], hc.u_row0[c]);
    check_all_paths(hc.n, hc.a, hc.b, ref);
}

TEST_P(HandCases, ReportSaysWhereItStopped) {
    const HandCase& hc = GetParam();
    check_all_paths_with_report(hc.n, hc.a, hc.b, reference::solve(hc.n, hc.a, hc.b));
}

INSTANTIATE_TEST_SUITE_P(Core, HandCases, ::testing::ValuesIn(kHandCases), label_name<HandCase>);

TEST(Core, EmptySystemTouchesNothing) {
    EXPECT_EQ(solver::solve(0, nullptr, nullptr, nullptr), Outcome::Solved);
    EXPECT_EQ(solver::solve(0, nullptr, nullptr, nullptr, 3), Outcome::Solved);
}

// ---------------------------------------------------------------------------------------------
// Generated families

std::vector<std::size_t> family_sizes() {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 64; ++n)
        sizes.push_back(n);
    // Both sides of the panel widths (64 below 400, 128 from there) and of the leaf width.
    for (std::size_t n : {95, 96, 97, 100, 127, 128, 129, 200, 255, 256, 257, 300, 449, 513})
        sizes.push_back(n);
    return sizes;
}

class Families : public ::testing::TestWithParam<Family> {
protected:
    // Runs check on the family's system of every size, stopping at the first fatal failure.
    template <class Check> void forEachSystem(Check check) {
        const Family& fam = GetParam();
        for (std::size_t n : family_sizes()) {
            SCOPED_TRACE(std::string(fam.label) + " n=" + std::to_string(n));
            std::mt19937_64 rng(0x5eed0000u + n);
            const System s = fam.make(n, rng);
            check(n, s, reference::solve(n, s.a, s.b));
            if (HasFatalFailure()) return;
        }
    }
};

TEST_P(Families, MatchOracle) {
    forEachSystem([](std::size_t n, const System& s, const reference::Result& ref) {
        check_all_paths(n, s.a, s.b, ref);
    });
}

TEST_P(Families, ReportMatchesOracle) {
    forEachSystem([](std::size_t n, const System& s, const reference::Result& ref) {
        check_all_paths_with_report(n, s.a, s.b, ref);
    });
}

INSTANTIATE_TEST_SUITE_P(Core, Families, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.label); });

// Systems larger than the families, at the sizes where the panel width changes.
struct LargeCase {
    const char* label;
    std::size_t n;
    unsigned stream;
    std::vector<unsigned> threads;
    std::size_t panel_width; // 0: the core's own choice, through the public solve
};

void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.label;
}

const LargeCase kLargeCases[] = {
    // One thread factors 256-wide panels here; the core's choice of threads, capped, 128-wide.
    {"one thread wide panels, all threads narrow", 1543, 99, {1, 0}, 0},
    // The 256-wide panels of the largest systems, at a size the oracle can check quickly: with
    // four threads and more, the steps halve these panels once few rows are left (here all of
    // them), and from the second panel on in the larger system.
    {"wide panels on several threads", 700, 7, {1, 4, 7}, 256},
    {"wide panels halved after the first steps", 1600, 11, {4, 7}, 256},
    // The 512-wide panels of the largest systems with threads: halved below 3000 rows, then
    // quartered below 1500, here from the first panel's second half on.
    {"widest panels halved, then quartered", 1700, 13, {4, 7}, 512},
    // The next panel's columns go to its team in blocks of four slivers: a width that is no
    // multiple of them leaves a narrower last block.
    {"panels ending in a part of a block", 900, 17, {4, 7}, 200},
};

class LargeSystems : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeSystems, MatchOracle) {
    const LargeCase& c = GetParam();
    std::mt19937_64 rng(c.stream);
    const System s = uniform(c.n, rng);
    const reference::Result ref = reference::solve(c.n, s.a, s.b);
    for (unsigned t : c.threads) {
        SCOPED_TRACE("threads " + std::to_string(t));
        if (c.panel_width == 0) {
            expect_matches(c.n, ref, run_core(c.n, s.a, s.b, t));
            continue;
        }
        CoreRun run{Outcome::Solved, s.a, std::vector<double>(c.n, kUntouched)};
        std::vector<double> bw = s.b;
        run.outcome = *solver::detail::eliminate_and_solve(solver::detail::active_kernels(), t, c.n,
                                                           run.a.data(), bw.data(), run.x.data(),
                                                           nullptr, c.panel_width);
        expect_matches(c.n, ref, run);
    }
}

// With a report, the factors of the wide panels (halved or not) are the oracle's bit for bit,
// below the diagonal too, with its row order: every panel's exchanges reached all its columns.
// (The public solve's report is checked by Families.)
TEST(LargeSystemsWithReport, FactorsMatchOracle) {
    for (const LargeCase& c : kLargeCases) {
        if (c.panel_width == 0) continue;
        SCOPED_TRACE(c.label);
        std::mt19937_64 rng(c.stream);
        const System s = uniform(c.n, rng);
        const reference::Result ref = reference::solve(c.n, s.a, s.b);
        ASSERT_EQ(name(ref.outcome), std::string(name(Outcome::Solved)));
        for (unsigned t : c.threads) {
            SCOPED_TRACE("threads " + std::to_string(t));
            CoreRun run{Outcome::Solved, s.a, std::vector<double>(c.n, kUntouched)};
            std::vector<double> bw = s.b;
            solver::Report report;
            run.outcome = *solver::detail::eliminate_and_solve(
                solver::detail::active_kernels(), t, c.n, run.a.data(), bw.data(), run.x.data(),
                nullptr, c.panel_width, &report);
            expect_matches(c.n, ref, run);
            EXPECT_EQ(report.pivots, ref.pivots);
            for (std::size_t r = 1; r < c.n; ++r)
                for (std::size_t col = 0; col < r; ++col)
                    ASSERT_EQ(bits(run.a[r * c.n + col]), bits(ref.a[r][col]))
                        << "L[" << r << "][" << col << "] = " << run.a[r * c.n + col] << ", oracle "
                        << ref.a[r][col];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Core, LargeSystems, ::testing::ValuesIn(kLargeCases),
                         label_name<LargeCase>);

// A zero pivot stops the elimination at its column wherever it falls: the first or the second
// of the two steps a leaf takes together, in the first panel (a team of threads on its rows
// when there are several) or in a later one (the next panel's team beside the update).
TEST(LargeSystemsWithReport, StopAtTheZeroPivotWhereverItIs) {
    constexpr std::size_t n = 700;
    for (std::size_t zero : {5, 6, 34, 35, 289, 290, 515}) {
        SCOPED_TRACE("zero column " + std::to_string(zero));
        std::mt19937_64 rng(23 + zero);
        System s = uniform(n, rng);
        for (std::size_t r = 0; r < n; ++r)
            s.a[r * n + zero] = 0.0;
        const reference::Result ref = reference::solve(n, s.a, s.b);
        ASSERT_EQ(name(ref.outcome), std::string(name(Outcome::ZeroPivot)));
        ASSERT_EQ(ref.zero_step, zero);
        for (unsigned t : {1u, 4u, 7u})
            for (std::size_t width : {std::size_t{0}, std::size_t{256}}) {
                SCOPED_TRACE("threads " + std::to_string(t) + ", panel width " +
                             std::to_string(width));
                std::vector<double> a = s.a, b = s.b, x(n, kUntouched);
                solver::Report report;
                const auto outcome = solver::detail::eliminate_and_solve(
                    solver::detail::active_kernels(), t, n, a.data(), b.data(), x.data(), nullptr,
                    width, &report);
                ASSERT_TRUE(outcome.has_value());
                EXPECT_EQ(name(*outcome), std::string(name(Outcome::ZeroPivot)));
                ASSERT_TRUE(report.zero_pivot);
                EXPECT_EQ(report.zero_pivot->column, zero);
            }
    }
}

// An elimination that overflows in U alone is reported as one on every path, with or without
// the condition estimate running beside the back substitution: the last column holds entries
// near the largest double, whose updates overflow there, while L, made from the other columns,
// stays finite.
TEST(LargeSystemsWithReport, OverflowInUAloneIsReported) {
    for (std::size_t n : {150, 333}) {
        SCOPED_TRACE("order " + std::to_string(n));
        std::mt19937_64 rng(41 + n);
        System s = uniform(n, rng);
        for (std::size_t r = 0; r < n; ++r)
            s.a[r * n + n - 1] = r % 2 ? -1.7e308 : 1.7e308;
        const reference::Result ref = reference::solve(n, s.a, s.b);
        ASSERT_EQ(name(ref.outcome), std::string(name(Outcome::Solved)));
        bool upper = false, lower = false;
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c)
                (c >= r ? upper : lower) = (c >= r ? upper : lower) || !std::isfinite(ref.a[r][c]);
        ASSERT_TRUE(upper);
        ASSERT_FALSE(lower);
        check_all_paths_with_report(n, s.a, s.b, ref);
        for (unsigned t : {1u, 4u}) {
            std::vector<double> a = s.a, b = s.b, x(n);
            solver::Report report;
            solver::solve(n, a.data(), b.data(), x.data(), t, report);
            EXPECT_FALSE(report.rcond.has_value()) << "threads " << t;
        }
    }
}

// The generators must produce the situations they are named after, or the families above
// would quietly test less.
TEST(Families, ProduceTheirIntendedOutcomes) {
    struct Want {
        Generator make;
        std::size_t n;
        Outcome outcome;
    };
    const Want wants[] = {
        {uniform, 50, Outcome::Solved},
        {zero_column, 50, Outcome::ZeroPivot},
        {cancelling_column, 50, Outcome::ZeroPivot},
        {passes_at_last_column, 50, Outcome::Solved},
        {passes_at_inner_column, 50, Outcome::Solved},
        {late_duplicate, 50, Outcome::LinearDependence},
        {duplicates_far_apart, 50, Outcome::LinearDependence},
    };
    for (const Want& w : wants) {
        std::mt19937_64 rng(7);
        const System s = w.make(w.n, rng);
        EXPECT_EQ(name(reference::solve(w.n, s.a, s.b).outcome), std::string(name(w.outcome)));
    }
    {
        std::mt19937_64 rng(7);
        const System s = duplicates_far_apart(50, rng);
        const reference::Result ref = reference::solve(50, s.a, s.b);
        EXPECT_EQ(ref.first_row, 1u);
        EXPECT_EQ(ref.second_row, 37u);
    }
    // Values in [0, 1) truncate every difference to zero.
    std::mt19937_64 rng(7);
    const System s = uniform_in(40, rng, 0.0, 1.0);
    const reference::Result ref = reference::solve(40, s.a, s.b);
    EXPECT_EQ(name(ref.outcome), std::string(name(Outcome::LinearDependence)));
    check_all_paths(40, s.a, s.b, ref);
}

// The watched solve gives the same bits as the plain one, says how far it got, and stops
// without an answer once it is cancelled; with a report as well as without one.
struct WatchedCase {
    const char* label;
    std::size_t n;
    unsigned stream;
    bool with_report;
    std::vector<unsigned> threads;
};

void PrintTo(const WatchedCase& c, std::ostream* os) {
    *os << c.label;
}

class WatchedSolve : public ::testing::TestWithParam<WatchedCase> {};

TEST_P(WatchedSolve, ReportsAndCancels) {
    const WatchedCase& c = GetParam();
    const std::size_t n = c.n;
    std::mt19937_64 rng(c.stream);
    const System s = uniform(n, rng);
    std::vector<double> a = s.a, b = s.b, x(n);
    ASSERT_EQ(solver::solve(n, a.data(), b.data(), x.data(), 2), Outcome::Solved);

    // The watched overload, with or without a report.
    const auto watched = [&](std::vector<double>& wa, std::vector<double>& wb,
                             std::vector<double>& wx, unsigned threads, solver::Progress& progress,
                             solver::Report& report) {
        return c.with_report
                   ? solver::solve(n, wa.data(), wb.data(), wx.data(), threads, progress, report)
                   : solver::solve(n, wa.data(), wb.data(), wx.data(), threads, progress);
    };
    for (unsigned threads : c.threads) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        solver::Progress progress;
        solver::Report report;
        std::vector<double> wa = s.a, wb = s.b, wx(n);
        EXPECT_EQ(watched(wa, wb, wx, threads, progress, report), Outcome::Solved);
        EXPECT_EQ(std::memcmp(wx.data(), x.data(), n * sizeof(double)), 0);
        EXPECT_EQ(progress.CurrentPhase(), solver::Phase::Eliminating);
        EXPECT_GT(progress.Fraction(), 0.5);
        if (c.with_report) {
            EXPECT_EQ(report.pivots.size(), n);
        }

        solver::Progress cancelled;
        cancelled.Cancel();
        wa = s.a, wb = s.b;
        std::vector<double> untouched(n, 42.0);
        EXPECT_FALSE(watched(wa, wb, untouched, threads, cancelled, report).has_value());
        EXPECT_EQ(untouched, std::vector<double>(n, 42.0));
    }
}

const WatchedCase kWatchedCases[] = {
    {"without a report", 700, 5, false, {1, 3}},
    {"with a report", 300, 6, true, {3}},
};

INSTANTIATE_TEST_SUITE_P(Core, WatchedSolve, ::testing::ValuesIn(kWatchedCases),
                         label_name<WatchedCase>);

} // namespace
