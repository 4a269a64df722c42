// A solve without the screen of the rows, for systems the user asks to have solved although
// the screen refuses them: the same bits as the literal elimination without the screen, on one
// thread and on all, and a zero pivot still refuses.
#include "linear_system.h"
#include "reference_solver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* label;
    std::size_t n;
    std::vector<double> a, b;
};

// Probabilities: every row differs from every other by less than 1 in each column, so the
// screen refuses the system whatever it is.
Case probabilities(std::size_t n, std::uint64_t stream) {
    std::mt19937_64 rng(stream);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Case c{"probabilities", n, std::vector<double>(n * n), std::vector<double>(n)};
    for (double& v : c.a)
        v = u(rng);
    for (double& v : c.b)
        v = u(rng);
    return c;
}

TEST(Unscreened, MatchesTheEliminationWithoutTheScreen) {
    const std::vector<Case> cases = {
        {"determinant 1", 2, {2, 3, 1, 2}, {1, 1}},
        {"rows (1,2,3) and (2,3,4)", 3, {1, 2, 3, 2, 3, 4, 0, 1, 5}, {6, 9, 6}},
        {"a zero pivot after the screen", 3, {1, 2, 3, 2, 4, 6, 5, 7, 9}, {1, 2, 3}},
        {"all zeros", 2, {0, 0, 0, 0}, {0, 0}},
        probabilities(40, 11),
        probabilities(420, 12), // blocked panels and several threads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " n=" + std::to_string(c.n));
        const reference::Result screened = reference::solve(c.n, c.a, c.b);
        EXPECT_EQ(screened.outcome, solver::Outcome::LinearDependence);
        const reference::Result ref = reference::solve(c.n, c.a, c.b, false);
        for (unsigned threads : {1u, 0u}) {
            std::vector<double> a = c.a, b = c.b, x(c.n, -7.0);
            solver::Progress progress;
            solver::Report report;
            const auto outcome = solver::solve_unscreened(c.n, a.data(), b.data(), x.data(),
                                                          threads, progress, report);
            ASSERT_TRUE(outcome.has_value());
            ASSERT_EQ(*outcome, ref.outcome);
            EXPECT_FALSE(report.dependent.has_value());
            if (ref.outcome != solver::Outcome::Solved) continue;
            for (std::size_t i = 0; i < c.n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x[i]),
                          std::bit_cast<std::uint64_t>(ref.x[i]))
                    << "x[" << i << "] with " << threads << " threads";
        }
    }
}

} // namespace
