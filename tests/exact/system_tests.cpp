// The exact system against answers worked out here: closed forms, and a plain Gauss–Jordan
// elimination over GMP's rationals.

#include "exact/numbers.h"
#include "exact/system.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<mpq_class>>;

// The value is copied into a fresh mpq_class, so the result doesn't depend on r once this returns.
mpq_class toMpq(const fmpq* r) {
    mpq_class q;
    fmpq_get_mpq(q.get_mpq_t(), r);
    return q;
}
mpq_class toMpq(const exact::Rational& r) {
    return toMpq(r.get());
}

// Writes every entry straight into the FLINT matrices of a new n×m system. The entries are taken
// as they stand, so callers hand in fractions already in lowest terms. m is the width of B's first
// row.
exact::System makeSystem(const Matrix& a, const Matrix& b) {
    const std::size_t n = a.size(), m = b.empty() ? 1 : b[0].size();
    exact::System s(n, m);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            fmpq_set_mpq(s.a.at(i, j), a[i][j].get_mpq_t());
        for (std::size_t c = 0; c < m; ++c)
            fmpq_set_mpq(s.b.at(i, c), b[i][c].get_mpq_t());
    }
    return s;
}

// Gauss–Jordan on [A|B] with rationals: the rank of A, of [A|B], det A and, when A is
// non-singular, X.
struct Reference {
    // rankA counts the pivots found in the columns of A, rankAB those in all columns of [A|B].
    // They differ exactly when B is inconsistent with A.
    std::size_t rankA = 0, rankAB = 0;
    // Starts at 1 because the elimination multiplies the pivots into it.
    mpq_class det = 1;
    // Stays empty when A is singular.
    Matrix x;
};

// Both matrices are taken by value because the elimination works in place: B is appended to A's
// rows and every pivot column is cleared above and below. B needs at least one row, as its width
// is read from b[0]. For A = [[0, 1], [2, 0]] the swap makes det −1 and the pivots 2 and 1 bring
// it to −2.
Reference eliminate(Matrix a, Matrix b) {
    const std::size_t n = a.size(), m = b[0].size();
    for (std::size_t i = 0; i < n; ++i)
        a[i].insert(a[i].end(), b[i].begin(), b[i].end());
    Reference ref;
    std::size_t row = 0;
    // The columns run on past A into B. A pivot found there means a row that is zero in A but not
    // in B, which raises rankAB alone.
    for (std::size_t col = 0; col < n + m && row < n; ++col) {
        std::size_t p = row;
        // With exact fractions any non-zero entry will do as pivot, so the first one is taken and
        // sizes are not compared.
        while (p < n && a[p][col] == 0)
            ++p;
        // No pivot in this column: row stays where it is for the next column to try. Only a gap
        // among A's own columns makes the determinant zero.
        if (p == n) {
            if (col < n) ref.det = 0;
            continue;
        }
        if (p != row) {
            std::swap(a[p], a[row]);
            // Each exchange of two rows changes the sign of the determinant.
            ref.det = -ref.det;
        }
        // The pivot has to enter the determinant before its row is scaled to 1 below. Pivots in
        // B's columns belong to neither det A nor rankA.
        if (col < n) {
            ref.det *= a[row][col];
            ++ref.rankA;
        }
        // A copy, not a reference: the loop divides the pivot's own entry too, and a reference
        // would turn into 1 halfway along the row.
        const mpq_class pivot = a[row][col];
        for (auto& v : a[row])
            v /= pivot;
        for (std::size_t i = 0; i < n; ++i)
            if (i != row && a[i][col] != 0) {
                // Copied for the same reason as the pivot, since the first step at j = col sets
                // this entry to zero. Starting at col is enough because the pivot row holds zeros
                // to its left.
                const mpq_class f = a[i][col];
                for (std::size_t j = col; j < n + m; ++j)
                    a[i][j] -= f * a[row][j];
            }
        ++row;
    }
    ref.rankAB = row;
    if (ref.rankA < n) {
        ref.det = 0;
    } else {
        // At full rank A's part has become the identity, so the columns from n on hold X itself,
        // row i for unknown i.
        ref.x.assign(n, std::vector<mpq_class>(m));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < m; ++c)
                ref.x[i][c] = a[i][n + c];
    }
    return ref;
}

// Each value becomes a row of one entry, giving the n×1 shape that B and X have here.
Matrix column(const std::vector<mpq_class>& v) {
    Matrix b;
    for (const auto& x : v)
        b.push_back({x});
    return b;
}

// Entry (i, j) is 1/(i + j + 1) counted from zero, so order 2 is [[1, 1/2], [1/2, 1/3]]. A
// numerator of 1 is in lowest terms already and needs no canonicalize().
Matrix hilbert(std::size_t n) {
    Matrix h(n, std::vector<mpq_class>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            h[i][j] = mpq_class(1, static_cast<unsigned long>(i + j + 1));
    return h;
}

// The sums equal A times a column of ones, so as B they make that column a solution. For the
// Hilbert matrix of order 2 they are 3/2 and 5/6.
Matrix rowSums(const Matrix& a) {
    Matrix b;
    for (const auto& row : a) {
        mpq_class s = 0;
        for (const auto& v : row)
            s += v;
        b.push_back({s});
    }
    return b;
}

// The two-argument constructor of mpq_class doesn't reduce, and GMP's comparisons and arithmetic
// expect lowest terms: frac(-500, 1000) has to become −1/2. den must not be zero.
mpq_class frac(long num, unsigned long den) {
    mpq_class v(num, den);
    v.canonicalize();
    return v;
}

// Reads a decimal whole number or fraction such as "-9/7". GMP's constructor throws
// std::invalid_argument on text it can't parse.
mpq_class q(const char* s) {
    mpq_class v(s, 10);
    v.canonicalize();
    return v;
}

// X from the answer, each in lowest terms, and checks on the common denominator.
void expectUnique(const exact::Answer& ans, const Matrix& expected) {
    // A fatal assertion here leaves only this function, and the calling test goes on. It still
    // keeps the checks below from reading an X of the wrong shape.
    ASSERT_EQ(ans.outcome, exact::Outcome::Unique) << ans.failure;
    const std::size_t n = expected.size(), m = expected[0].size();
    EXPECT_EQ(ans.rankA, n);
    EXPECT_EQ(ans.rankAB, n);
    ASSERT_EQ(ans.x.rows(), n);
    ASSERT_EQ(ans.x.cols(), m);
    mpz_class den;
    fmpz_get_mpz(den.get_mpz_t(), ans.denominator.get());
    EXPECT_GT(den, 0);
    // The least common denominator: no common factor with every numerator.
    mpz_class g = den;
    // g starts as the denominator and is reduced by the gcd with each numerator in turn. For 20/7
    // and −9/7 it goes 7, 1, 1. Written as 40/14 and −18/14 it would stop at 2 and fail. If X is
    // all zeros g keeps the denominator, which must then be 1.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < m; ++c) {
            mpz_class num;
            fmpz_get_mpz(num.get_mpz_t(), ans.numerator(i, c).get());
            mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), num.get_mpz_t());
            mpq_class x(num, den);
            x.canonicalize();
            EXPECT_EQ(x, expected[i][c]) << "X(" << i << ", " << c << ")";
            // value() is compared separately, so it has to agree with the numerator and
            // denominator pair checked just above.
            EXPECT_EQ(toMpq(ans.value(i, c)), expected[i][c]);
        }
    EXPECT_EQ(g, 1);
}

struct UniqueCase {
    std::string name;
    Matrix a, b;
    Matrix x;                          // empty: from the reference elimination
    std::size_t denominatorDigits = 1; // at least
};

std::vector<UniqueCase> uniqueCases() {
    std::vector<UniqueCase> cases;
    // This case has to stay first: the test of small systems takes uniqueCases()[0] and relies on
    // its small whole numbers and its given X.
    cases.push_back({"textbook",
                     {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}},
                     column({8, -11, -3}),
                     column({2, 3, -1})});
    // By hand: 1/2·20/7 − 1/3·9/7 = 10/7 − 3/7 = 1, and 1/4·20/7 + 9/7 = 14/7 = 2.
    cases.push_back({"halves and thirds",
                     {{q("1/2"), q("1/3")}, {q("1/4"), -1}},
                     column({1, 2}),
                     column({q("20/7"), q("-9/7")})});
    cases.push_back({"n = 1", {{q("3/5")}}, column({q("-7/2")}), column({q("-35/6")})});
    // Hilbert matrices are non-singular at every order but quickly become hopeless for floating
    // point. B is the row sums, so X is exactly all ones and any rounding would show.
    for (std::size_t n = 1; n <= 12; ++n) {
        const Matrix h = hilbert(n);
        cases.push_back(
            {"Hilbert " + std::to_string(n), h, rowSums(h), Matrix(n, std::vector<mpq_class>{1})});
    }
    // [[1, 1], [1, 1 + t]]·X = [1, 2] with t = 1/(10^200 + 3): X = [1 − 1/t, 1/t], whole
    // numbers of 201 digits; with a third in A and 3/7 in B a 200-digit denominator comes in
    // through the inverse.
    mpz_class p200;
    mpz_ui_pow_ui(p200.get_mpz_t(), 10, 200);
    const mpq_class tiny = mpq_class(1) / mpq_class(p200 + 3);
    cases.push_back({"201-digit whole answer",
                     {{1, 1}, {1, 1 + tiny}},
                     column({1, 2}),
                     column({mpq_class(1 - (p200 + 3)), mpq_class(p200 + 3)})});
    // Here det A = (t − 2)/3, so with T = 1/t the denominators of X come from 2T − 1, a number of
    // 201 digits. X is left to the reference elimination, and the digit count shows that the
    // denominator really is long.
    cases.push_back(
        {"200-digit denominator", {{q("1/3"), 1}, {1, 1 + tiny}}, column({q("3/7"), 2}), {}, 200});
    // Exponents of ±300 in A and B.
    mpz_class p300;
    mpz_ui_pow_ui(p300.get_mpz_t(), 10, 300);
    const mpq_class big(p300), small = mpq_class(1) / mpq_class(p300);
    cases.push_back({"exponents of ±300",
                     {{big, 1, 0}, {small, 2, 1}, {0, small, big}},
                     column({big, small, 1}),
                     {}});
    // Two columns of B, and a random decimal system checked against the reference.
    std::mt19937_64 rng(18);
    // The generator's seed is fixed and its raw output is reduced with %, not passed through a
    // library distribution, so the same system comes up on every run.
    Matrix a(9, std::vector<mpq_class>(9)), b(9, std::vector<mpq_class>(2));
    // Whole thousandths from −1000 to 1000.
    for (auto& row : a)
        for (auto& v : row)
            v = frac(static_cast<long>(rng() % 2000001) - 1000000, 1000);
    // Sevenths keep B from being decimal, so A and B don't share their denominators.
    for (auto& row : b)
        for (auto& v : row)
            v = frac(static_cast<long>(rng() % 20001) - 10000, 7);
    cases.push_back({"random decimals, two columns", a, b, {}});
    return cases;
}

TEST(ExactSystem, NonSingularSystemsGiveTheirExactAnswerAndDeterminant) {
    for (const UniqueCase& c : uniqueCases()) {
        SCOPED_TRACE(c.name);
        const Reference ref = eliminate(c.a, c.b);
        ASSERT_EQ(ref.rankA, c.a.size()); // the table's own sanity
        // Where the table gives X, the reference must reproduce it first. The solver is then
        // compared with ref.x in every case, given or not.
        if (!c.x.empty()) {
            ASSERT_EQ(ref.x, c.x);
        }
        exact::Options o;
        o.determinant = true;
        const exact::Answer ans = exact::SolveHere(makeSystem(c.a, c.b), o);
        expectUnique(ans, ref.x);
        EXPECT_GE(exact::DigitCount(ans.denominator), c.denominatorDigits);
        ASSERT_TRUE(ans.determinantKnown);
        EXPECT_EQ(toMpq(ans.determinant), ref.det);
        // For a non-singular A the determinant is reported on request only. For a singular one it
        // is known to be zero without asking, as the singular test checks.
        EXPECT_FALSE(exact::SolveHere(makeSystem(c.a, c.b)).determinantKnown); // not asked for
    }
}

// Checks a general solution against A and B with rationals: A·(P + D·t) = B for a few t, D
// has the identity in the free rows, and there are n − rank free unknowns.
void expectGeneralSolution(const exact::GeneralSolution& g, const Matrix& a, const Matrix& b,
                           std::size_t rank) {
    // f is the number of parameters: directions has one column for each, and entry k of g.free
    // names the unknown that parameter k stands for.
    const std::size_t n = a.size(), m = b[0].size(), f = g.free.size();
    ASSERT_EQ(f, n - rank);
    ASSERT_EQ(g.basic.size(), rank);
    ASSERT_EQ(g.particular.rows(), n);
    ASSERT_EQ(g.directions.cols(), f);
    // Marks the unknowns already claimed. A free unknown that is also basic, or that is listed
    // twice, stops the check.
    std::vector<bool> seen(n, false);
    for (std::size_t u : g.basic)
        seen.at(u) = true;
    for (std::size_t k = 0; k < f; ++k) {
        ASSERT_FALSE(seen.at(g.free[k]));
        seen[g.free[k]] = true;
        // The identity in the free rows, together with the zeros of the particular solution there,
        // makes parameter k equal to the k-th free unknown itself.
        for (std::size_t j = 0; j < f; ++j)
            EXPECT_EQ(toMpq(g.directions.at(g.free[k], j)), j == k ? 1 : 0);
        for (std::size_t c = 0; c < m; ++c)
            EXPECT_EQ(toMpq(g.particular.at(g.free[k], c)), 0);
    }
    std::mt19937_64 rng(5);
    // Random parameters test A·P = B and A·D = 0 together. The arithmetic is exact, so a wrong
    // direction isn't lost in a tolerance.
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<mpq_class> t(f);
        for (auto& v : t)
            v = frac(static_cast<long>(rng() % 201) - 100, 1 + rng() % 9);
        // The same t serves every column of B: the directions depend on A alone, while each column
        // has its own particular solution.
        for (std::size_t c = 0; c < m; ++c) {
            std::vector<mpq_class> x(n);
            for (std::size_t u = 0; u < n; ++u) {
                x[u] = toMpq(g.particular.at(u, c));
                for (std::size_t k = 0; k < f; ++k)
                    x[u] += toMpq(g.directions.at(u, k)) * t[k];
            }
            for (std::size_t i = 0; i < n; ++i) {
                mpq_class s = 0;
                for (std::size_t j = 0; j < n; ++j)
                    s += a[i][j] * x[j];
                EXPECT_EQ(s, b[i][c]) << "row " << i;
            }
        }
    }
}

// Each dependence holds in A, row by row, and holdsInB says truly whether it holds in B.
void expectDependences(const std::vector<exact::Dependence>& deps, const Matrix& a,
                       const Matrix& b) {
    // Takes the named combination away from copies of the row in A and in B. What is left in A
    // must be zero; what is left in B decides holdsInB. With no terms the row of A itself has to
    // be zero.
    for (const exact::Dependence& d : deps) {
        std::vector<mpq_class> rowA = a[d.row], rowB = b[d.row];
        for (const auto& t : d.terms) {
            // A dependence may refer to earlier rows only, so it explains a row by ones that come
            // before it.
            ASSERT_LT(t.row, d.row);
            EXPECT_NE(toMpq(t.coefficient), 0);
            for (std::size_t j = 0; j < rowA.size(); ++j)
                rowA[j] -= toMpq(t.coefficient) * a[t.row][j];
            for (std::size_t c = 0; c < rowB.size(); ++c)
                rowB[c] -= toMpq(t.coefficient) * b[t.row][c];
        }
        for (const auto& v : rowA)
            EXPECT_EQ(v, 0) << "row " << d.row;
        // For rows r1, r2, r1 + r2 and B = (1, 2, 4) the remainder is 4 − 1 − 2 = 1. The row reads
        // 0 = 1, and holdsInB must be false.
        bool holds = true;
        for (const auto& v : rowB)
            holds = holds && v == 0;
        EXPECT_EQ(d.holdsInB, holds) << "row " << d.row;
    }
}

struct SingularCase {
    std::string name;
    Matrix a, b;
    exact::Outcome outcome;
    // Each case has a single column in B, so rankAB is either rankA, when a solution exists, or
    // rankA + 1.
    std::size_t rankA, rankAB;
};

std::vector<SingularCase> singularCases() {
    using exact::Outcome;
    const Matrix sum = {{1, 2, 3}, {4, 5, 6}, {5, 7, 9}};
    // Rank 2 in order 4: rows r1, r2, r1 + r2, 2·r1 − r2/3.
    const std::vector<mpq_class> r1 = {1, q("1/2"), 3, -2}, r2 = {0, 4, q("-5/3"), 7};
    std::vector<mpq_class> r3(4), r4(4);
    // A consistent B must follow the same two relations. From b1 = 1 and b2 = 3/4 come b3 = 7/4
    // and b4 = 2 − (3/4)/3 = 7/4.
    for (int j = 0; j < 4; ++j) {
        r3[j] = r1[j] + r2[j];
        r4[j] = 2 * r1[j] - r2[j] / 3;
    }
    const Matrix two = {r1, r2, r3, r4};
    // The same rank in another shape: the first column zero, two equal rows.
    const Matrix gaps = {{0, 1, 2, 3}, {0, 2, 4, 6}, {0, 1, 1, 1}, {0, 3, 5, 7}};
    Matrix zero(3, std::vector<mpq_class>(3, 0));
    return {
        {"row 3 = row 1 + row 2, consistent", sum, column({1, 2, 3}), Outcome::Infinite, 2, 2},
        {"row 3 = row 1 + row 2, inconsistent", sum, column({1, 2, 4}), Outcome::NoSolution, 2, 3},
        {"rank 2 of 4, consistent", two, column({1, q("3/4"), q("7/4"), 2 - q("3/4") / 3}),
         Outcome::Infinite, 2, 2},
        {"rank 2 of 4, inconsistent", two, column({1, 2, 3, 5}), Outcome::NoSolution, 2, 3},
        {"zero first column, consistent", gaps, column({1, 2, 0, 2}), Outcome::Infinite, 2, 2},
        {"zero first column, inconsistent", gaps, column({1, 3, 0, 1}), Outcome::NoSolution, 2, 3},
        {"zero matrix, zero B", zero, column({0, 0, 0}), Outcome::Infinite, 0, 0},
        {"zero matrix", zero, column({0, q("1/3"), 0}), Outcome::NoSolution, 0, 1},
        {"n = 1, zero", {{0}}, column({0}), Outcome::Infinite, 0, 0},
        {"n = 1, zero, inconsistent", {{0}}, column({5}), Outcome::NoSolution, 0, 1},
    };
}

TEST(ExactSystem, SingularSystemsAreClassifiedWithRanksSolutionsAndDependences) {
    for (const SingularCase& c : singularCases()) {
        SCOPED_TRACE(c.name);
        const Reference ref = eliminate(c.a, c.b);
        ASSERT_EQ(ref.rankA, c.rankA); // the table's own sanity
        ASSERT_EQ(ref.rankAB, c.rankAB);
        const exact::Answer ans = exact::SolveHere(makeSystem(c.a, c.b));
        ASSERT_EQ(ans.outcome, c.outcome) << ans.failure;
        EXPECT_EQ(ans.rankA, c.rankA);
        EXPECT_EQ(ans.rankAB, c.rankAB);
        // The options leave the determinant unasked for, yet a singular A settles it as zero.
        EXPECT_TRUE(ans.determinantKnown);
        EXPECT_TRUE(ans.determinant.isZero());
        if (c.outcome == exact::Outcome::Infinite)
            expectGeneralSolution(ans.general, c.a, c.b, c.rankA);
        // Each row beyond the rank gives one dependence, so n = 4 at rank 2 must give two.
        ASSERT_EQ(ans.dependences.size(), c.a.size() - c.rankA);
        expectDependences(ans.dependences, c.a, c.b);
        // The system has no solution exactly when some combination of rows cancels in A but not in
        // B. At least one dependence must show that for NoSolution, and none may for Infinite.
        bool provesNoSolution = false;
        for (const auto& d : ans.dependences)
            provesNoSolution = provesNoSolution || !d.holdsInB;
        EXPECT_EQ(provesNoSolution, c.outcome == exact::Outcome::NoSolution);
    }
}

TEST(ExactSystem, RandomLowRankSystemsAgreeWithTheReference) {
    // A = L·R of n×r and r×n random fractions (rank ≤ r), B = A·x0 (consistent) or random,
    // one or two columns.
    std::mt19937_64 rng(2026);
    // Fractions from −4 to 4 over 1, 2 or 3: small enough that zeros and chance dependences turn
    // up often.
    auto small = [&] { return frac(static_cast<long>(rng() % 9) - 4, 1 + rng() % 3); };
    for (int trial = 0; trial < 300; ++trial) {
        // r runs from 0 to n. At r = 0 the product below has no terms and A stays zero; at r = n A
        // may be non-singular.
        const std::size_t n = 1 + rng() % 7, r = rng() % (n + 1), m = 1 + rng() % 2;
        Matrix l(n, std::vector<mpq_class>(r)), rt(r, std::vector<mpq_class>(n));
        for (auto& row : l)
            for (auto& v : row)
                v = small();
        for (auto& row : rt)
            for (auto& v : row)
                v = small();
        Matrix a(n, std::vector<mpq_class>(n, 0)), b(n, std::vector<mpq_class>(m, 0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < r; ++k)
                    a[i][j] += l[i][k] * rt[k][j];
        // When set, every column of B gets its own x0, so the columns are consistent but need not
        // be alike.
        const bool consistent = rng() & 1;
        for (std::size_t c = 0; c < m; ++c) {
            std::vector<mpq_class> x0(n);
            for (auto& v : x0)
                v = small();
            for (std::size_t i = 0; i < n; ++i) {
                if (consistent) {
                    for (std::size_t j = 0; j < n; ++j)
                        b[i][c] += a[i][j] * x0[j];
                } else {
                    b[i][c] = small();
                }
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial) + ", n = " + std::to_string(n));
        const Reference ref = eliminate(a, b);
        const exact::Answer ans = exact::SolveHere(makeSystem(a, b));
        EXPECT_EQ(ans.rankA, ref.rankA);
        EXPECT_EQ(ans.rankAB, ref.rankAB);
        // Non-singular systems have one solution whichever way B was made, so they are checked and
        // left here.
        if (ref.rankA == n) {
            expectUnique(ans, ref.x);
            continue;
        }
        // The expected outcome comes from the ranks and not from the consistent flag, because a
        // random B can happen to be solvable too.
        ASSERT_EQ(ans.outcome,
                  ref.rankAB > ref.rankA ? exact::Outcome::NoSolution : exact::Outcome::Infinite)
            << ans.failure;
        if (ans.outcome == exact::Outcome::Infinite)
            expectGeneralSolution(ans.general, a, b, ref.rankA);
        ASSERT_EQ(ans.dependences.size(), n - ref.rankA);
        expectDependences(ans.dependences, a, b);
    }
}

TEST(ExactSystem, APrimeThatHidesTheRankChangesNothing) {
    // Multiples of the quick rank test's prime fool it; the answer stays exact.
    const mpq_class p(static_cast<unsigned long>(exact::kRankTestPrime));
    struct Case {
        std::string name;
        Matrix a, b;
        exact::Outcome outcome;
    };
    // Modulo p the first, third and fourth matrices vanish and diag(1, p) drops to rank 1, though
    // its exact X is (1, 1/p). In the last case the p in the corner gives det A = −3p, which is
    // zero modulo p but not exactly.
    const Case cases[] = {
        {"A = p·[[2, 1], [1, 1]]", {{2 * p, p}, {p, p}}, column({1, 2}), exact::Outcome::Unique},
        {"det A = p", {{1, 0}, {0, p}}, column({1, 1}), exact::Outcome::Unique},
        {"A = p·[[1, 2], [2, 4]], consistent",
         {{p, 2 * p}, {2 * p, 4 * p}},
         column({1, 2}),
         exact::Outcome::Infinite},
        {"A = p·[[1, 2], [2, 4]], inconsistent",
         {{p, 2 * p}, {2 * p, 4 * p}},
         column({1, 3}),
         exact::Outcome::NoSolution},
        {"rank 2 of 3 modulo p, 3 exactly",
         {{1, 2, 3}, {4, 5, 6}, {5, 7, 9 + p}},
         column({1, 2, 3}),
         exact::Outcome::Unique},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference ref = eliminate(c.a, c.b);
        const exact::Answer ans = exact::SolveHere(makeSystem(c.a, c.b));
        ASSERT_EQ(ans.outcome, c.outcome) << ans.failure;
        // The ranks must be the exact ones, not those seen modulo p.
        EXPECT_EQ(ans.rankA, ref.rankA);
        EXPECT_EQ(ans.rankAB, ref.rankAB);
        if (c.outcome == exact::Outcome::Unique) expectUnique(ans, ref.x);
        if (c.outcome == exact::Outcome::Infinite)
            expectGeneralSolution(ans.general, c.a, c.b, ref.rankA);
        if (c.outcome != exact::Outcome::Unique) {
            ASSERT_EQ(ans.dependences.size(), c.a.size() - ref.rankA);
            expectDependences(ans.dependences, c.a, c.b);
        }
    }
}

TEST(ExactSystem, TheSumOfTwoRowsIsNamedAsSuch) {
    const Matrix a = {{1, 2, 3}, {4, 5, 6}, {5, 7, 9}};
    const exact::Answer ans = exact::SolveHere(makeSystem(a, column({1, 2, 3})));
    ASSERT_EQ(ans.dependences.size(), 1u);
    const exact::Dependence& d = ans.dependences[0];
    // Rows are counted from zero in the structure and from one in the text, so index 2 is printed
    // as row 3.
    EXPECT_EQ(d.row, 2u);
    ASSERT_EQ(d.terms.size(), 2u);
    EXPECT_EQ(d.terms[0].row, 0u);
    EXPECT_EQ(toMpq(d.terms[0].coefficient), 1);
    EXPECT_EQ(d.terms[1].row, 1u);
    EXPECT_EQ(toMpq(d.terms[1].coefficient), 1);
    // A coefficient of 1 is left unwritten. The word for a row comes from the caller and may be in
    // any script.
    EXPECT_EQ(exact::DependenceText(d, "строка"), "строка 3 = строка 1 + строка 2");
    // One parameter, x3: x1 − x3 = −1/3 and x2 + 2·x3 = 2/3 from the echelon form by hand.
    EXPECT_EQ(ans.general.free, std::vector<std::size_t>{2});
    EXPECT_EQ(ans.general.basic, (std::vector<std::size_t>{0, 1}));
    // With x3 = t the first row gives −1/3 + t + 4/3 − 4t + 3t = 1, and the second −4/3 + 4t +
    // 10/3 − 10t + 6t = 2, as B asks.
    EXPECT_EQ(exact::SolutionText(ans.general, 0, 0, "x", "t"), "x1 = -1/3 + t1");
    EXPECT_EQ(exact::SolutionText(ans.general, 1, 0, "x", "t"), "x2 = 2/3 - 2·t1");
    // Parameters are numbered by their place among the free unknowns, so x3 goes with t1.
    EXPECT_EQ(exact::SolutionText(ans.general, 2, 0, "x", "t"), "x3 = t1");
}

TEST(ExactSystem, TextsOfDependencesAndSolutions) {
    // Row 3 = 2·row 1 − 1/3·row 2; row 4 = 0; B = 0, so x = t-combinations only.
    const Matrix a = {{1, 0, 2, 1}, {0, 3, 1, 0}, {2, -1, q("11/3"), 2}, {0, 0, 0, 0}};
    // With B = 0 the particular solution is zero, and the texts below must leave out the constant
    // term altogether.
    const exact::Answer ans = exact::SolveHere(makeSystem(a, column({0, 0, 0, 0})));
    ASSERT_EQ(ans.outcome, exact::Outcome::Infinite);
    ASSERT_EQ(ans.dependences.size(), 2u);
    EXPECT_EQ(exact::DependenceText(ans.dependences[0], "row"), "row 3 = 2·row 1 - 1/3·row 2");
    // A zero row depends on no other row: its list of terms is empty and the text says so with a
    // 0.
    EXPECT_EQ(exact::DependenceText(ans.dependences[1], "row"), "row 4 = 0");
    ASSERT_EQ(ans.general.free, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(exact::SolutionText(ans.general, 0, 0, "x", "t"), "x1 = -2·t1 - t2");
    EXPECT_EQ(exact::SolutionText(ans.general, 1, 0, "x", "t"), "x2 = -1/3·t1");
    // The letters for unknown and parameter are the caller's. Unknown index 3 is the second free
    // one, hence s2.
    EXPECT_EQ(exact::SolutionText(ans.general, 3, 0, "y", "s"), "y4 = s2");
}

TEST(ExactSystem, DependencesAreCappedButAnInconsistentOneIsKept) {
    // Rows 2…6 are all row 1; only the last one breaks B.
    Matrix a(6, std::vector<mpq_class>{1, 2, 3, 4, 5, 6});
    Matrix b = column({1, 1, 1, 1, 1, 2});
    exact::Options o;
    o.maxDependences = 2;
    const exact::Answer ans = exact::SolveHere(makeSystem(a, b), o);
    ASSERT_EQ(ans.outcome, exact::Outcome::NoSolution);
    ASSERT_EQ(ans.dependences.size(), 2u);
    EXPECT_EQ(ans.dependences[0].row, 1u);
    // Simply keeping the first two would leave rows 2 and 3, which both hold in B. The last place
    // has to go to row 6, the one that proves there is no solution.
    EXPECT_EQ(ans.dependences[1].row, 5u);
    EXPECT_FALSE(ans.dependences[1].holdsInB);
    expectDependences(ans.dependences, a, b);
}

// ---- The helper process -------------------------------------------------------------------

std::size_t openDescriptors() {
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// waitpid fails with ECHILD only when the process has no child at all, neither running nor a
// zombie. WNOHANG keeps the call from waiting for one that still runs. If it finds a zombie it
// reaps it and the answer is false.
bool noChildLeft() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A has entries from −999.999 to 999.999 in thousandths, B from −9999.99 to 9999.99 in hundredths.
// stream is the seed, so the same n and stream give the same system.
exact::System randomSystem(std::size_t n, unsigned stream) {
    std::mt19937_64 rng(stream);
    exact::System s(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            fmpq_set_si(s.a.at(i, j), static_cast<long>(rng() % 1999999) - 999999, 1000);
        fmpq_set_si(s.b.at(i, 0), static_cast<long>(rng() % 1999999) - 999999, 100);
    }
    return s;
}

TEST(ExactHelper, GivesWhatTheWorkInProcessGives) {
    // Taken before the first helper starts. A descriptor left open by even one of the many solves
    // below would make the final count larger.
    const std::size_t fds = openDescriptors();
    for (const UniqueCase& c : uniqueCases()) {
        SCOPED_TRACE(c.name);
        const exact::System s = makeSystem(c.a, c.b);
        exact::Options o;
        o.determinant = true;
        o.smallInProcess = false; // through the helper and its pipe
        const exact::Answer here = exact::SolveHere(s, o), there = exact::Solve(s, o);
        ASSERT_EQ(there.outcome, exact::Outcome::Unique) << there.failure;
        EXPECT_EQ(there.x, here.x);
        EXPECT_EQ(there.denominator, here.denominator);
        EXPECT_TRUE(there.determinantKnown);
        EXPECT_EQ(there.determinant, here.determinant);
    }
    // Singular answers have to carry their ranks, general solution and dependences through the
    // pipe, so these are checked against A and B again.
    for (const SingularCase& c : singularCases()) {
        SCOPED_TRACE(c.name);
        exact::Options o;
        o.smallInProcess = false;
        const exact::Answer ans = exact::Solve(makeSystem(c.a, c.b), o);
        ASSERT_EQ(ans.outcome, c.outcome) << ans.failure;
        EXPECT_EQ(ans.rankA, c.rankA);
        EXPECT_EQ(ans.rankAB, c.rankAB);
        if (c.outcome == exact::Outcome::Infinite)
            expectGeneralSolution(ans.general, c.a, c.b, c.rankA);
        ASSERT_EQ(ans.dependences.size(), c.a.size() - c.rankA);
        expectDependences(ans.dependences, c.a, c.b);
    }
    EXPECT_EQ(openDescriptors(), fds);
    EXPECT_TRUE(noChildLeft());
}

TEST(ExactHelper, SmallSystemsAreSolvedWithoutTheHelper) {
    // A budget of one byte would end any helper: the answer shows that none was started.
    exact::Options o;
    o.memoryBudget = 1;
    const UniqueCase textbook = uniqueCases()[0];
    const exact::System s = makeSystem(textbook.a, textbook.b);
    ASSERT_TRUE(exact::SmallEnoughToSolveHere(s));
    const exact::Answer ans = exact::Solve(s, o);
    expectUnique(ans, textbook.x);
    // A cancel must also be heeded on the path that starts no helper.
    o.cancelled = [] { return true; };
    EXPECT_EQ(exact::Solve(s, o).outcome, exact::Outcome::Cancelled);
    // Order 100 of decimals stays; order 101, long entries or many distinct denominators in a
    // row go to the helper.
    EXPECT_TRUE(exact::SmallEnoughToSolveHere(randomSystem(100, 1)));
    EXPECT_FALSE(exact::SmallEnoughToSolveHere(randomSystem(101, 1)));
    exact::System longEntry = makeSystem(textbook.a, textbook.b);
    // Only the numerator is replaced. The entry was the whole number 2, so its denominator is 1
    // and the fraction stays in lowest terms.
    fmpz_set_str(fmpq_numref(longEntry.a.at(0, 0)), std::string(5000, '7').c_str(), 10);
    EXPECT_FALSE(exact::SmallEnoughToSolveHere(longEntry));
    const unsigned long p[] = {1000003, 1000033, 1000037, 1000039, 1000081, 1000099, 1000117,
                               1000121, 1000133, 1000151, 1000159, 1000171, 1000183, 1000187,
                               1000193, 1000199, 1000211, 1000213, 1000231, 1000249, 1000253};
    std::vector<std::vector<mpq_class>> wide(21, std::vector<mpq_class>(21, 1));
    // Clearing this row's denominators multiplies it by the product of all the squares, some 840
    // bits, although each entry alone is short.
    for (std::size_t j = 0; j < 21; ++j)
        wide[0][j] = mpq_class(1, p[j] * p[j]); // row 1 in whole numbers: 21 × 40 bits
    EXPECT_FALSE(exact::SmallEnoughToSolveHere(makeSystem(wide, Matrix(21, {1}))));
    // One shared denominator of about 20 bits clears the whole row, so the number of distinct
    // denominators matters and not their presence.
    wide[0].assign(21, mpq_class(1, p[0]));
    EXPECT_TRUE(exact::SmallEnoughToSolveHere(makeSystem(wide, Matrix(21, {1}))));
    // Without the callback, the budget of one byte is what ends this solve. It shows that the long
    // entry did go to the helper.
    o.cancelled = nullptr;
    EXPECT_EQ(exact::Solve(longEntry, o).outcome, exact::Outcome::OutOfMemory);
}

TEST(ExactHelper, CancelEndsTheHelperAndLeavesNothingBehind) {
    // Order 700 takes seconds; the cancel comes at the third poll.
    const exact::System s = randomSystem(700, 1);
    const std::size_t fds = openDescriptors();
    int polls = 0;
    exact::Options o;
    o.cancelled = [&] { return ++polls >= 3; };
    const exact::Answer ans = exact::Solve(s, o);
    EXPECT_EQ(ans.outcome, exact::Outcome::Cancelled);
    // Exactly three: once the callback has said yes it must not be asked again.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(ans.x.rows(), 0u);
    EXPECT_EQ(openDescriptors(), fds);
    EXPECT_TRUE(noChildLeft()); // killed and reaped
    // A cancel callback that throws leaves nothing behind either.
    polls = 0;
    // The exception leaves from inside Solve, so the helper and the pipe have to be cleaned up
    // while the stack unwinds, and the caller must still receive it.
    o.cancelled = [&]() -> bool {
        if (++polls == 2) throw std::runtime_error("the window closed");
        return false;
    };
    EXPECT_THROW(exact::Solve(s, o), std::runtime_error);
    EXPECT_EQ(openDescriptors(), fds);
    EXPECT_TRUE(noChildLeft());
}

// The process whose parent is `parent`, or 0.
pid_t childOf(pid_t parent) {
    // Looks through every process in /proc and compares its parent's id. If several children
    // match, the last one read is returned.
    pid_t found = 0;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            // atoi gives 0 for names that aren't numbers, which skips the other entries of /proc.
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The command name stands in parentheses and may itself hold spaces or a ')', so the
            // fields are counted from the last one. "12 (a b) S 7 …" leaves "S 7 …": the state,
            // then the parent. A process that ended meanwhile gives an empty line and is passed
            // over.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            long ppid = 0;
            rest >> state >> ppid;
            if (ppid == parent) found = pid;
        }
        closedir(d);
    }
    return found;
}

// Gone, or a zombie waiting for whoever reaps orphans.
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // With no stat file to read, the process has ended and been reaped.
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ExactHelper, TheHelperDiesWithTheProgram) {
    const exact::System s = randomSystem(1200, 5); // half a minute of work
    // The fork plays the program and the helper is its child, so this test can kill the program
    // and live to see what becomes of the helper.
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        exact::Solve(s);
        // _exit leaves without running the test runner's exit handlers a second time in the copy.
        _exit(0);
    }
    pid_t helper = 0;
    // Waits at most 500 × 10 ms = 5 seconds for the helper to appear.
    for (int i = 0; i < 500 && helper == 0; ++i) {
        usleep(10'000);
        helper = childOf(program);
    }
    ASSERT_NE(helper, 0) << "no helper started";
    // SIGKILL can't be caught, so the program gets no chance to stop its helper: the helper has to
    // end without its parent's aid.
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    bool ended = false;
    // The helper is a grandchild, which waitpid can't wait for here, so its state is polled. The 5
    // seconds allowed are well short of the work it was given, so finishing normally doesn't pass
    // for dying.
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = gone(helper);
        if (!ended) usleep(10'000);
    }
    EXPECT_TRUE(ended) << "the helper computes on for nobody";
}

TEST(ExactHelper, ATimeLimitEndsTheHelperAsACancelDoes) {
    const exact::System s = randomSystem(700, 3); // seconds of work
    const std::size_t fds = openDescriptors();
    exact::Options o;
    o.timeLimit = std::chrono::milliseconds(30);
    int polls = 0;
    o.cancelled = [&] { return ++polls > 1000; }; // never, in effect
    EXPECT_EQ(exact::Solve(s, o).outcome, exact::Outcome::OutOfTime);
    // The callback was still answering no, so the time limit ended the work and not a cancel.
    EXPECT_LT(polls, 1000);
    EXPECT_EQ(openDescriptors(), fds);
    EXPECT_TRUE(noChildLeft());
    // A small system well within the same limit gives its answer.
    const exact::Answer small = exact::Solve(randomSystem(5, 4), o);
    EXPECT_EQ(small.outcome, exact::Outcome::Unique) << small.failure;
}

TEST(ExactHelper, TheMemoryBudgetGivesOutOfMemoryAndEnoughOfItTheAnswer) {
    const exact::System s = randomSystem(250, 2);
    exact::Options o;
    // 64 KB: less than the whole-number copy of A alone (250² entries of 8 bytes).
    o.memoryBudget = std::size_t{64} << 10;
    EXPECT_EQ(exact::Solve(s, o).outcome, exact::Outcome::OutOfMemory);
    // 1 GiB for the very same system: only the budget differs between the two outcomes.
    o.memoryBudget = std::size_t{1} << 30;
    const exact::Answer ans = exact::Solve(s, o);
    EXPECT_EQ(ans.outcome, exact::Outcome::Unique) << ans.failure;
    EXPECT_EQ(ans.x, exact::SolveHere(s).x);
    EXPECT_TRUE(noChildLeft());
}

TEST(ExactHelper, NumbersOfEverySizeReachTheHelperAndComeBackWhole) {
    // Whole numbers on both sides of a machine word and of FLINT's small-number range, signs,
    // zero, and fractions of hundreds of digits, in A and in B.
    const mpz_class big("-123456789012345678901234567890123456789012345678901234567890"
                        "98765432109876543210987654321");
    // On 64-bit machines FLINT keeps whole numbers up to 2^62 − 1 in size inside the fmpz word and
    // larger ones in a GMP number, so 2^62 − 1 and −2^62 fall on either side. 2^64 + 1 no longer
    // fits one word.
    const mpz_class two62 = mpz_class(1) << 62, two64 = mpz_class(1) << 64;
    Matrix a = {
        {mpq_class(two62 - 1), mpq_class(-two62), mpq_class(two64 + 1, 3), mpq_class(0)},
        {mpq_class(big, two64 - 1), mpq_class(1, 255), mpq_class(-256), mpq_class(7, 2)},
        {mpq_class(-1), mpq_class(two62), mpq_class(two64 * two64 - 1, big), mpq_class(1)},
        {mpq_class(5), mpq_class(0), mpq_class(0), mpq_class(-two64)},
    };
    Matrix b = {
        {mpq_class(1), mpq_class(big)},
        {mpq_class(0), mpq_class(-1, 3)},
        {mpq_class(two64, 7), mpq_class(2)},
        {mpq_class(-1), mpq_class(0)},
    };
    // The two-argument constructors above neither reduce nor fix signs. The entry divided by big
    // has a negative denominator, which canonicalize() moves to the numerator before FLINT sees
    // it.
    for (Matrix* m : {&a, &b})
        for (auto& row : *m)
            for (mpq_class& v : row)
                v.canonicalize();
    const exact::System s = makeSystem(a, b);
    exact::Options o;
    o.determinant = true;
    const exact::Answer here = exact::SolveHere(s, o), there = exact::Solve(s, o);
    ASSERT_EQ(here.outcome, exact::Outcome::Unique) << here.failure;
    ASSERT_EQ(there.outcome, exact::Outcome::Unique) << there.failure;
    EXPECT_EQ(there.x, here.x);
    EXPECT_EQ(there.denominator, here.denominator);
    EXPECT_EQ(there.determinant, here.determinant);
    // Comparing the two solves with each other wouldn't show a mistake they share, so the helper's
    // answer is also held against the plain elimination.
    const Reference r = eliminate(a, b);
    EXPECT_EQ(toMpq(there.determinant), r.det);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(toMpq(there.value(i, c)), r.x[i][c]) << i << "," << c;
}

TEST(ExactHelper, AMissingOrWrongHelperFailsWithItsReason) {
    // Order 120 is past the 100 that may stay in process, so Solve has to start the helper program
    // named in the options.
    const exact::System s = randomSystem(120, 7);
    struct Case {
        const char* program;
        const char* why; // a part of Answer::failure
    } cases[] = {
        {"/nonexistent/lorvik-exact-helper", "/nonexistent/lorvik-exact-helper"},
        {"/bin/true", "malformed"}, // exits at once with nothing said
        {"/bin/false", "exited with 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        exact::Options o;
        o.helperProgram = c.program;
        const exact::Answer ans = exact::Solve(s, o);
        EXPECT_EQ(ans.outcome, exact::Outcome::Failed);
        // The reason must name what went wrong. /bin/true exits with 0, so there the empty reply
        // is the only sign of failure.
        EXPECT_NE(ans.failure.find(c.why), std::string::npos) << ans.failure;
        EXPECT_TRUE(noChildLeft());
    }
    // The helper works only for the program that started it.
    ASSERT_FALSE(exact::HelperProgram().empty());
    const std::string someoneElse = exact::HelperProgram() + " 1 </dev/null >/dev/null";
    const int status = std::system(someoneElse.c_str());
    // It has to refuse by exiting on its own. Death by a signal would not count as a refusal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

TEST(ExactHelper, StartsWhileAnotherThreadAllocates) {
    // The window's threads allocate at any moment: a helper started while one of them is
    // inside the allocator must neither hang nor spoil its answer.
    // Enough work that the helper's allocations go past the caches it was started with.
    const exact::System s = randomSystem(120, 6);
    // Solved before the other threads start, as the answer each round is compared with.
    const exact::Answer here = exact::SolveHere(s);
    std::atomic<bool> stop{false};
    const auto allocate = [&] {
        // Batches of blocks of many sizes, freed together: the allocator's caches empty and
        // refill from its shared lists all the time.
        std::vector<std::unique_ptr<char[]>> kept(2048);
        // Relaxed order is enough: the flag only ends the loop and no other data is handed over
        // through it.
        for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            // Sizes run from 8 to 2055 bytes and change with both i and k: i = 0, k = 1 gives 8 +
            // 7919 % 2048 = 1783.
            for (std::size_t k = 0; k < kept.size(); ++k)
                kept[k].reset(new char[8 + (i * 131 + k * 7919) % 2048]);
            for (auto& p : kept)
                p.reset();
        }
    };
    std::vector<std::thread> busy;
    for (int t = 0; t < 4; ++t)
        busy.emplace_back(allocate);
    exact::Options o;
    o.smallInProcess = false;
    // A clash needs the helper to start at an unlucky moment, so the start is repeated many times.
    for (int round = 0; round < 40; ++round) {
        const exact::Answer ans = exact::Solve(s, o);
        if (ans.outcome != exact::Outcome::Unique || ans.x != here.x) {
            // No fatal assertion here: it would return past the joins below, and destroying a
            // std::thread that is still joinable ends the whole program. The break leads to them
            // instead.
            ADD_FAILURE() << "round " << round << ": " << ans.failure;
            break;
        }
    }
    // Has to come before the joins, as the threads loop until they see it.
    stop = true;
    for (std::thread& t : busy)
        t.join();
    EXPECT_TRUE(noChildLeft());
}

} // namespace
