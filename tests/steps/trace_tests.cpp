// The traced solve gives the core's bits and outcome, and its steps say what the program did:
// the row check's pairs, the pivot rows with the tie rule, the exchanges, the multipliers, the
// refusals at the right step, and the exact track beside the doubles.

#include "exact/numbers.h"
#include "families.h"
#include "linear_system.h"
#include "steps/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using solver::Outcome;

std::uint64_t bits(double v) {
    return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v);
}

// The core's families of systems (tests/oracle/families.h) at the orders traced, and one of
// entries in [0, 1); the two families aimed at large orders are left out.
using families::System;
using families::small_integers;
using families::uniform;
struct Family {
    const char* label;
    System (*make)(std::size_t, std::mt19937_64&);
};
const Family kFamilies[] = {
    {"uniform", families::uniform},
    {"unit_interval", families::unit_interval},
    {"small_integers", families::small_integers},
    {"zero_column", families::zero_column},
    {"cancelling_column", families::cancelling_column},
    {"near_overflow", families::near_overflow},
    {"with_subnormals", families::with_subnormals},
    {"passes_at_last_column", families::passes_at_last_column},
    {"late_duplicate", families::late_duplicate},
    {"strong_diagonal", families::strong_diagonal},
    {"duplicates_far_apart", families::duplicates_far_apart},
};

struct CoreRun {
    std::optional<Outcome> outcome;
    solver::Report report;
    std::vector<double> x;
};

CoreRun runCore(std::size_t n, const System& s, bool screen) {
    std::vector<double> a = s.a, b = s.b;
    CoreRun run;
    run.x.assign(n, -1234.5);
    solver::Progress progress;
    run.outcome = screen
                      ? solver::solve(n, a.data(), b.data(), run.x.data(), 1, progress, run.report)
                      : solver::solve_unscreened(n, a.data(), b.data(), run.x.data(), 1, progress,
                                                 run.report);
    return run;
}

// The trace against the core: outcome, where it stopped, the pivot rows, every bit of x.
void expectSameRun(std::size_t n, const System& s, bool screen) {
    const CoreRun core = runCore(n, s, screen);
    const steps::Trace trace = steps::TraceSolve(n, s.a.data(), s.b.data(), screen);
    ASSERT_TRUE(core.outcome.has_value());
    ASSERT_EQ(int(trace.outcome), int(*core.outcome));
    switch (trace.outcome) {
    case Outcome::LinearDependence: {
        ASSERT_TRUE(core.report.dependent.has_value());
        ASSERT_FALSE(trace.pairs.empty());
        const steps::PairCheck& last = trace.pairs.back();
        EXPECT_FALSE(last.passed);
        EXPECT_EQ(last.upper, core.report.dependent->first);
        EXPECT_EQ(last.lower, core.report.dependent->second);
        EXPECT_EQ(last.differences.size(), n);
        for (std::int32_t d : last.differences)
            EXPECT_EQ(d, core.report.dependent->difference);
        EXPECT_TRUE(trace.steps.empty());
        break;
    }
    case Outcome::ZeroPivot:
        ASSERT_TRUE(core.report.zero_pivot.has_value());
        ASSERT_FALSE(trace.steps.empty());
        EXPECT_TRUE(trace.steps.back().zeroPivot);
        EXPECT_EQ(trace.steps.back().k, core.report.zero_pivot->step);
        EXPECT_TRUE(trace.back.empty());
        break;
    case Outcome::Solved:
        ASSERT_EQ(trace.steps.size(), n - 1);
        ASSERT_EQ(core.report.pivots.size(), n);
        for (std::size_t k = 0; k + 1 < n; ++k)
            EXPECT_EQ(trace.steps[k].pivot, core.report.pivots[k]) << "step " << k;
        ASSERT_EQ(trace.x.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(bits(trace.x[i]), bits(core.x[i])) << "x[" << i << "]";
        ASSERT_EQ(trace.back.size(), n);
        break;
    }
    if (screen && trace.outcome != Outcome::LinearDependence) {
        EXPECT_EQ(trace.pairs.size(), n * (n - 1) / 2) << "every pair is compared";
    }
    if (!screen) {
        // The pairs are those the check would have compared, up to the one that would stop it.
        const steps::Trace checked = steps::TraceSolve(n, s.a.data(), s.b.data(), true);
        ASSERT_EQ(trace.pairs.size(), checked.pairs.size());
        for (std::size_t i = 0; i < trace.pairs.size(); ++i) {
            EXPECT_EQ(trace.pairs[i].differences, checked.pairs[i].differences);
            EXPECT_EQ(trace.pairs[i].passed, checked.pairs[i].passed);
        }
    }
}

TEST(TraceAgainstCore, EveryFamilyAtEveryTracedOrder) {
    int outcomes[3][2] = {};
    int exchanges = 0, ties = 0;
    for (const Family& family : kFamilies) {
        for (std::size_t n = 1; n <= steps::kMaxOrder; ++n) {
            for (unsigned stream = 0; stream < 12; ++stream) {
                SCOPED_TRACE(std::string(family.label) + " n=" + std::to_string(n) +
                             " stream=" + std::to_string(stream));
                std::mt19937_64 rng(0x5eed0000u + n * 97 + stream);
                const System s = family.make(n, rng);
                for (bool screen : {true, false}) {
                    expectSameRun(n, s, screen);
                    if (testing::Test::HasFatalFailure()) return;
                    const steps::Trace t = steps::TraceSolve(n, s.a.data(), s.b.data(), screen);
                    ++outcomes[int(t.outcome)][screen];
                    for (const steps::EliminationStep& step : t.steps) {
                        exchanges += step.pivot != step.k;
                        ties += !step.tied.empty();
                    }
                }
            }
        }
    }
    // The families reach every path the trace has, with the check and without it.
    EXPECT_GT(outcomes[int(Outcome::Solved)][1], 100);
    EXPECT_GT(outcomes[int(Outcome::Solved)][0], 100);
    EXPECT_GT(outcomes[int(Outcome::LinearDependence)][1], 50);
    EXPECT_EQ(outcomes[int(Outcome::LinearDependence)][0], 0);
    EXPECT_GT(outcomes[int(Outcome::ZeroPivot)][1], 20);
    EXPECT_GT(outcomes[int(Outcome::ZeroPivot)][0], 20);
    EXPECT_GT(exchanges, 100);
    EXPECT_GT(ties, 20);
}

// ---------------------------------------------------------------------------------------------
// The worked cases.

exact::RationalMatrix rationals(std::size_t rows, std::size_t cols,
                                const std::vector<std::pair<long, unsigned long>>& v) {
    exact::RationalMatrix m(rows, cols);
    for (std::size_t i = 0; i < v.size(); ++i)
        m.set(i / cols, i % cols, exact::Rational(v[i].first, v[i].second));
    return m;
}

exact::RationalMatrix whole(std::size_t rows, std::size_t cols, const std::vector<double>& v) {
    std::vector<std::pair<long, unsigned long>> q;
    for (double d : v)
        q.push_back({static_cast<long>(d), 1});
    return rationals(rows, cols, q);
}

std::string text(const exact::Rational& v) {
    return exact::FractionText(v);
}

steps::Trace traced(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                    bool screen = true) {
    const exact::RationalMatrix ea = whole(n, n, a), eb = whole(n, 1, b);
    return steps::TraceSolve(n, a.data(), b.data(), screen, &ea, &eb);
}

TEST(TraceWorkedCases, PermutationExchangesItsRowsOnce) {
    const steps::Trace t = traced(2, {0, 1, 1, 0}, {2, 3});
    ASSERT_EQ(t.outcome, Outcome::Solved);
    ASSERT_EQ(t.pairs.size(), 1u);
    EXPECT_TRUE(t.pairs[0].passed);
    EXPECT_EQ(t.pairs[0].differences, (std::vector<std::int32_t>{1, -1}));
    ASSERT_EQ(t.steps.size(), 1u);
    const steps::EliminationStep& s = t.steps[0];
    EXPECT_EQ(s.candidates, (std::vector<double>{0, 1}));
    EXPECT_EQ(s.pivot, 1u);
    EXPECT_TRUE(s.tied.empty());
    ASSERT_EQ(s.operations.size(), 1u);
    EXPECT_EQ(s.operations[0].multiplier, 0.0);
    EXPECT_EQ(s.after, (steps::Matrix<double>{{1, 0, 3}, {0, 1, 2}}));
    // The exchange changed both rows entirely; the multiplier 0 changed nothing after it.
    EXPECT_EQ(s.changed, (steps::Matrix<bool>{{true, true, true}, {true, true, true}}));
    EXPECT_EQ(t.x, (std::vector<double>{3, 2}));
    ASSERT_EQ(t.exactX.size(), 2u);
    EXPECT_EQ(text(t.exactX[0]), "3");
    EXPECT_EQ(text(t.exactX[1]), "2");
    EXPECT_FALSE(s.notes.wouldPivot);
}

TEST(TraceWorkedCases, CancelledColumnStopsAtTheSecondStep) {
    const steps::Trace t = traced(3, {1, 1, 1, 2, 2, 5, 4, 4, 3}, {1, 2, 3});
    ASSERT_EQ(t.outcome, Outcome::ZeroPivot);
    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.steps[0].pivot, 2u);
    ASSERT_EQ(t.steps[0].operations.size(), 2u);
    EXPECT_EQ(t.steps[0].operations[0].row, 1u);
    EXPECT_EQ(t.steps[0].operations[0].multiplier, 0.5);
    EXPECT_EQ(t.steps[0].operations[1].row, 2u);
    EXPECT_EQ(t.steps[0].operations[1].multiplier, 0.25);
    // Column 1 below the pivot is 0 in both rows, exactly as in fractions.
    EXPECT_EQ(t.steps[1].candidates, (std::vector<double>{0, 0}));
    EXPECT_TRUE(t.steps[1].zeroPivot);
    EXPECT_EQ(t.steps[1].pivot, 1u);
    EXPECT_TRUE(t.steps[1].operations.empty());
    EXPECT_FALSE(t.steps[1].notes.pivotNotZero);
    EXPECT_TRUE(t.back.empty());
}

TEST(TraceWorkedCases, EmptyWindowIsRefusedAtItsFirstPair) {
    const steps::Trace t = traced(3, std::vector<double>(9, 0), {0, 0, 0});
    ASSERT_EQ(t.outcome, Outcome::LinearDependence);
    ASSERT_EQ(t.pairs.size(), 1u);
    EXPECT_EQ(t.pairs[0].upper, 0u);
    EXPECT_EQ(t.pairs[0].lower, 1u);
    EXPECT_EQ(t.pairs[0].differences, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_TRUE(t.steps.empty());
    // Without the check the same system stops at its first pivot.
    const steps::Trace u = traced(3, std::vector<double>(9, 0), {0, 0, 0}, false);
    EXPECT_EQ(u.outcome, Outcome::ZeroPivot);
    ASSERT_EQ(u.steps.size(), 1u);
    EXPECT_FALSE(u.screened);
    ASSERT_EQ(u.pairs.size(), 1u);
    EXPECT_FALSE(u.pairs[0].passed);
}

TEST(TraceWorkedCases, EqualMagnitudesGoToTheLowestRow) {
    // |1| = |−1| = |1| in column 0: the bottom row of the three wins.
    const steps::Trace t = traced(3, {1, 2, 0, -1, 3, 1, 1, 0, 4}, {1, 4, 2});
    ASSERT_EQ(t.outcome, Outcome::Solved);
    EXPECT_EQ(t.steps[0].tied, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(t.steps[0].pivot, 2u);
    EXPECT_EQ(t.steps[0].after[0], (std::vector<double>{1, 0, 4, 2}));
    const steps::Trace two = traced(2, {1, 2, -1, 3}, {1, 4});
    EXPECT_EQ(two.steps[0].tied, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(two.steps[0].pivot, 1u);
    EXPECT_EQ(two.x, (std::vector<double>{-1, 1}));
}

TEST(TraceWorkedCases, TextbookSystemInDecimalsAndFractions) {
    const steps::Trace t = traced(3, {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3});
    ASSERT_EQ(t.outcome, Outcome::Solved);
    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.steps[0].pivot, 1u);
    EXPECT_EQ(t.steps[1].pivot, 2u);
    const auto multiplier = [&](std::size_t k, std::size_t i) {
        return text(*t.steps[k].operations[i].exactMultiplier);
    };
    EXPECT_EQ(multiplier(0, 0), "-2/3");
    EXPECT_EQ(multiplier(0, 1), "2/3");
    EXPECT_EQ(multiplier(1, 0), "1/5");
    EXPECT_EQ(t.steps[0].operations[0].multiplier, 2.0 / -3.0);
    const steps::Matrix<exact::Rational>& e0 = *t.steps[0].exactAfter;
    std::vector<std::string> row1, row2;
    for (std::size_t c = 0; c < 4; ++c) {
        row1.push_back(text(e0[1][c]));
        row2.push_back(text(e0[2][c]));
    }
    EXPECT_EQ(row1, (std::vector<std::string>{"0", "1/3", "1/3", "2/3"}));
    EXPECT_EQ(row2, (std::vector<std::string>{"0", "5/3", "2/3", "13/3"}));
    const steps::Matrix<exact::Rational>& e1 = *t.steps[1].exactAfter;
    EXPECT_EQ(text(e1[2][2]), "1/5");
    EXPECT_EQ(text(e1[2][3]), "-1/5");
    ASSERT_EQ(t.exactX.size(), 3u);
    EXPECT_EQ(text(t.exactX[0]), "2");
    EXPECT_EQ(text(t.exactX[1]), "3");
    EXPECT_EQ(text(t.exactX[2]), "-1");
    // Back substitution runs from the last unknown up, each with its terms.
    ASSERT_EQ(t.back.size(), 3u);
    EXPECT_EQ(t.back[0].k, 2u);
    EXPECT_TRUE(t.back[0].coefficients.empty());
    EXPECT_EQ(t.back[2].k, 0u);
    EXPECT_EQ(t.back[2].coefficients, (std::vector<double>{-1, 2}));
    EXPECT_EQ(text(*t.back[1].exactS), "-2/3");
    EXPECT_NEAR(t.x[0], 2, 1e-14);
    EXPECT_NEAR(t.x[1], 3, 1e-14);
    EXPECT_NEAR(t.x[2], -1, 1e-14);
}

TEST(TraceExactTrack, SaysWhereTheFractionsPartFromTheDoubles) {
    // Column 0: 1/3 typed as a fraction and as the decimal of its double. The doubles tie and
    // take the lower row; exactly the fraction is larger.
    {
        const double third = 1.0 / 3.0;
        std::vector<double> a = {third, 1, 0, 2};
        const std::vector<double> b = {1, 1};
        exact::RationalMatrix ea(2, 2), eb = whole(2, 1, b);
        ea.set(0, 0, exact::Rational(1, 3));
        // 6004799503160661 / 2^54 is the double nearest 1/3.
        exact::Rational nearest;
        fmpq_set_si(nearest.get(), 1, 1);
        fmpz_set_ui(fmpq_numref(nearest.get()), 6004799503160661ul);
        fmpz_one(fmpq_denref(nearest.get()));
        fmpz_mul_2exp(fmpq_denref(nearest.get()), fmpq_denref(nearest.get()), 54);
        fmpq_canonicalise(nearest.get());
        ASSERT_TRUE(exact::ToDouble(nearest, a[2]));
        ASSERT_EQ(a[2], third);
        ea.set(1, 0, nearest);
        ea.set(0, 1, exact::Rational(1, 1));
        ea.set(1, 1, exact::Rational(2, 1));
        const steps::Trace t = steps::TraceSolve(2, a.data(), b.data(), true, &ea, &eb);
        ASSERT_EQ(t.outcome, Outcome::Solved);
        EXPECT_EQ(t.steps[0].pivot, 1u);
        EXPECT_EQ(t.steps[0].notes.wouldPivot, std::optional<std::size_t>(0));
    }
    // Rows 1 and 2 of the fractions are 3 and 2 times row 0 in their first two columns, so
    // exactly the pivot of step 2 is 0; the doubles of 0,3 and 0,9 leave a rounding there.
    {
        const std::vector<double> a = {0.3, 0.1, 1, 0.9, 0.3, 2, 0.6, 0.2, 5}, b = {1, 2, 3};
        const exact::RationalMatrix ea = rationals(
            3, 3, {{3, 10}, {1, 10}, {1, 1}, {9, 10}, {3, 10}, {2, 1}, {6, 10}, {2, 10}, {5, 1}});
        const exact::RationalMatrix eb = whole(3, 1, b);
        const steps::Trace t = steps::TraceSolve(3, a.data(), b.data(), true, &ea, &eb);
        ASSERT_EQ(t.outcome, Outcome::Solved) << "the doubles were meant to miss the zero";
        ASSERT_EQ(t.steps.size(), 2u);
        EXPECT_EQ(t.steps[0].pivot, 1u);
        EXPECT_NE(t.steps[1].after[1][1], 0.0);
        EXPECT_TRUE(t.steps[1].notes.pivotExactlyZero);
        EXPECT_EQ(t.exactStoppedAt, std::optional<std::size_t>(1));
        EXPECT_TRUE(t.exactX.empty());
        EXPECT_EQ(t.x.size(), 3u);
    }
    // The doubles refuse on a zero that is not zero in fractions: column 0 of 1e-400 and
    // 2e-400 reads as 0 in doubles.
    {
        const std::vector<double> a = {0, 1, 0, 2}, b = {1, 1};
        exact::RationalMatrix ea = rationals(2, 2, {{0, 1}, {1, 1}, {0, 1}, {2, 1}});
        exact::Rational tiny(1, 10);
        fmpz_pow_ui(fmpq_denref(tiny.get()), fmpq_denref(tiny.get()), 400);
        ea.set(1, 0, tiny);
        const exact::RationalMatrix eb = whole(2, 1, b);
        const steps::Trace t = steps::TraceSolve(2, a.data(), b.data(), true, &ea, &eb);
        ASSERT_EQ(t.outcome, Outcome::ZeroPivot);
        EXPECT_TRUE(t.steps[0].notes.pivotNotZero);
        EXPECT_EQ(t.steps[0].notes.wouldPivot, std::optional<std::size_t>(1));
    }
}

// On whole numbers the exact track's answer solves the system exactly, along the doubles' rows.
TEST(TraceExactTrack, ItsAnswerSolvesTheSystemExactly) {
    int checked = 0;
    for (std::size_t n = 1; n <= steps::kMaxOrder; ++n) {
        for (unsigned stream = 0; stream < 20; ++stream) {
            std::mt19937_64 rng(stream * 31 + n);
            const System s = small_integers(n, rng);
            const steps::Trace t = traced(n, s.a, s.b, false);
            if (t.outcome != Outcome::Solved || t.exactX.empty()) continue;
            for (std::size_t r = 0; r < n; ++r) {
                exact::Rational sum;
                for (std::size_t c = 0; c < n; ++c) {
                    exact::Rational v(static_cast<long>(s.a[r * n + c]), 1);
                    fmpq_addmul(sum.get(), v.get(), t.exactX[c].get());
                }
                EXPECT_EQ(text(sum), text(exact::Rational(static_cast<long>(s.b[r]), 1)))
                    << "n=" << n << " stream=" << stream << " row " << r;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
