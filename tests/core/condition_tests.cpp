// The checks of an answer: the solves with the factors, the condition estimate against the
// exact condition number, the warning on classic ill-conditioned and singular systems and its
// silence on well-conditioned ones, the backward error.

#include "condition.h"
#include "kernels.h"
#include "linear_system.h"
#include "tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Matrix = std::vector<double>; // n×n, row-major

struct Factored {
    solver::Outcome outcome;
    Matrix lu;
    std::vector<double> x;
    solver::Report report;
};

// b = the row sums of a, so that x is near (1, …, 1) when a is well-conditioned.
std::vector<double> row_sums(std::size_t n, const Matrix& a) {
    std::vector<double> b(n, 0.0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c)
            b[r] += a[r * n + c];
    return b;
}

Factored factor(std::size_t n, const Matrix& a, const std::vector<double>& b,
                unsigned threads = 0) {
    Factored f{solver::Outcome::Solved, a, std::vector<double>(n), {}};
    std::vector<double> wb = b;
    f.outcome = solver::solve(n, f.lu.data(), wb.data(), f.x.data(), threads, f.report);
    return f;
}

// ‖A‖₁·‖A⁻¹‖₁ with the inverse from Gauss–Jordan elimination in extended precision.
double exact_condition(std::size_t n, const Matrix& a) {
    const std::size_t w = 2 * n;
    std::vector<long double> g(n * w, 0.0L);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c)
            g[r * w + c] = a[r * n + c];
        g[r * w + n + r] = 1.0L;
    }
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::fabs(g[r * w + k]) > std::fabs(g[p * w + k])) p = r;
        for (std::size_t c = 0; c < w; ++c)
            std::swap(g[k * w + c], g[p * w + c]);
        const long double pivot = g[k * w + k];
        for (std::size_t c = 0; c < w; ++c)
            g[k * w + c] /= pivot;
        for (std::size_t r = 0; r < n; ++r) {
            const long double m = g[r * w + k];
            if (r == k || m == 0.0L) continue;
            for (std::size_t c = 0; c < w; ++c)
                g[r * w + c] -= m * g[k * w + c];
        }
    }
    long double norm = 0, inverse_norm = 0;
    for (std::size_t c = 0; c < n; ++c) {
        long double s = 0, t = 0;
        for (std::size_t r = 0; r < n; ++r) {
            s += std::fabs(static_cast<long double>(a[r * n + c]));
            t += std::fabs(g[r * w + n + c]);
        }
        norm = std::max(norm, s);
        inverse_norm = std::max(inverse_norm, t);
    }
    return static_cast<double>(norm * inverse_norm);
}

// ---------------------------------------------------------------------------------------------
// The systems

Matrix scaled(Matrix a, double by) {
    for (double& v : a)
        v *= by;
    return a;
}

Matrix hilbert(std::size_t n) {
    Matrix a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = 1.0 / double(i + j + 1);
    return a;
}

// Binomial coefficients C(i + j, i): exact integers at these orders.
Matrix pascal(std::size_t n) {
    Matrix a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = i == 0 || j == 0 ? 1.0 : a[(i - 1) * n + j] + a[i * n + j - 1];
    return a;
}

// Upper Hessenberg, n + 1 - max(i, j) (1-based) on and above the subdiagonal; determinant 1.
Matrix frank(std::size_t n) {
    Matrix a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i == 0 ? 0 : i - 1; j < n; ++j)
            a[i * n + j] = double(n - std::max(i, j));
    return a;
}

Matrix magic4() {
    return {16, 2, 3, 13, 5, 11, 10, 8, 9, 7, 6, 12, 4, 14, 15, 1};
}

Matrix uniform(std::size_t n, unsigned stream) {
    std::mt19937_64 rng(stream);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix a(n * n);
    for (double& v : a)
        v = u(rng);
    return a;
}

// U·V with U n×k and V k×n, k < n: rank k.
Matrix thin_product(std::size_t n, std::size_t k, unsigned stream) {
    const Matrix u = uniform(std::max(n, k), stream), v = uniform(std::max(n, k), stream + 1);
    Matrix a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t t = 0; t < k; ++t)
                a[i * n + j] += u[i * n + t] * v[t * n + j];
    return a;
}

// The last row is the sum of the first two.
Matrix row_sum_of_two(std::size_t n, unsigned stream) {
    Matrix a = uniform(n, stream);
    for (std::size_t c = 0; c < n; ++c)
        a[(n - 1) * n + c] = a[c] + a[n + c];
    return a;
}

Matrix diagonally_dominant(std::size_t n, unsigned stream) {
    Matrix a = uniform(n, stream);
    for (std::size_t r = 0; r < n; ++r) {
        double s = 1.0;
        for (std::size_t c = 0; c < n; ++c)
            s += std::fabs(a[r * n + c]);
        a[r * n + r] = s;
    }
    return a;
}

// I − 2·v·vᵀ/(vᵀv): orthogonal and symmetric.
Matrix householder(std::size_t n, unsigned stream) {
    std::mt19937_64 rng(stream);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    double vv = 0;
    for (double& e : v) {
        e = u(rng);
        vv += e * e;
    }
    Matrix a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
    return a;
}

// The orthonormal DCT-II matrix.
Matrix cosine_transform(std::size_t n) {
    const double pi = std::acos(-1.0);
    Matrix a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = std::sqrt((i == 0 ? 1.0 : 2.0) / double(n)) *
                           std::cos(pi * double(i) * (2.0 * double(j) + 1.0) / (2.0 * double(n)));
    return a;
}

struct Named {
    std::string label;
    std::size_t n;
    std::function<Matrix()> make;
};

void PrintTo(const Named& s, std::ostream* os) {
    *os << s.label;
}

std::string test_name(const ::testing::TestParamInfo<Named>& info) {
    std::string s;
    for (char c : info.param.label)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

// rcond and backward error of the solve of a·x = (row sums of a).
struct Verdict {
    solver::Outcome outcome;
    double rcond, backward_error;
    bool warns;
};

Verdict judge(std::size_t n, const Matrix& a) {
    const std::vector<double> b = row_sums(n, a);
    const Factored f = factor(n, a, b);
    if (f.outcome != solver::Outcome::Solved) return {f.outcome, 0, 0, false};
    const double rcond = solver::reciprocal_condition(n, f.lu.data(), f.report);
    const double berr = solver::backward_error(n, a.data(), b.data(), f.x.data());
    return {f.outcome, rcond, berr, solver::untrustworthy(n, rcond, berr)};
}

// ---------------------------------------------------------------------------------------------
// The warning

// Scaled by 1000 where the entries are below 1, so that the row screen does not refuse them.
const Named kIllConditioned[] = {
    {"Hilbert 12", 12, [] { return scaled(hilbert(12), 1000); }},
    {"Hilbert 14", 14, [] { return scaled(hilbert(14), 1000); }},
    {"Pascal 15", 15, [] { return pascal(15); }},
    {"Pascal 18", 18, [] { return pascal(18); }},
    {"Frank 20", 20, [] { return frank(20); }},
    {"Frank 30", 30, [] { return frank(30); }},
    {"singular magic square 4", 4, [] { return magic4(); }},
    {"singular magic square 4 times 1000", 4, [] { return scaled(magic4(), 1000); }},
    {"rank 1 product of order 6", 6, [] { return scaled(thin_product(6, 1, 3), 1000); }},
    {"rank 3 product of order 10", 10, [] { return scaled(thin_product(10, 3, 4), 1000); }},
    {"rank 2 product of order 100", 100, [] { return scaled(thin_product(100, 2, 5), 1000); }},
    {"row sum of two of order 3", 3, [] { return scaled(row_sum_of_two(3, 6), 1000); }},
    {"row sum of two of order 50", 50, [] { return scaled(row_sum_of_two(50, 7), 1000); }},
    {"row sum of two of order 400", 400, [] { return scaled(row_sum_of_two(400, 8), 1000); }},
};

const Named kWellConditioned[] = {
    {"random of order 2", 2, [] { return scaled(uniform(2, 11), 1000); }},
    {"random of order 10", 10, [] { return scaled(uniform(10, 12), 1000); }},
    {"random of order 100", 100, [] { return scaled(uniform(100, 13), 1000); }},
    {"random of order 700", 700, [] { return scaled(uniform(700, 14), 1000); }},
    {"random of order 2000", 2000, [] { return scaled(uniform(2000, 15), 1000); }},
    {"diagonally dominant of order 10", 10,
     [] { return scaled(diagonally_dominant(10, 16), 1000); }},
    {"diagonally dominant of order 600", 600,
     [] { return scaled(diagonally_dominant(600, 17), 1000); }},
    {"Householder of order 10", 10, [] { return scaled(householder(10, 18), 1000); }},
    {"Householder of order 1000", 1000, [] { return scaled(householder(1000, 19), 1000); }},
    {"Householder of order 2000", 2000, [] { return scaled(householder(2000, 20), 1000); }},
    {"cosine transform of order 64", 64, [] { return scaled(cosine_transform(64), 1000); }},
    {"cosine transform of order 500", 500, [] { return scaled(cosine_transform(500), 1000); }},
};

class Warns : public ::testing::TestWithParam<Named> {};
class DoesNotWarn : public ::testing::TestWithParam<Named> {};

TEST_P(Warns, IllConditionedOrSingular) {
    const Named& s = GetParam();
    const Verdict v = judge(s.n, s.make());
    ASSERT_EQ(v.outcome, solver::Outcome::Solved) << "the screen or a zero pivot refused it";
    EXPECT_TRUE(v.warns) << "rcond " << v.rcond << ", backward error " << v.backward_error;
}

TEST_P(DoesNotWarn, WellConditioned) {
    const Named& s = GetParam();
    const Verdict v = judge(s.n, s.make());
    ASSERT_EQ(v.outcome, solver::Outcome::Solved);
    EXPECT_FALSE(v.warns) << "rcond " << v.rcond << ", backward error " << v.backward_error;
    // Far from either limit, not just on the right side of it.
    EXPECT_GT(v.rcond, 1e6 * solver::kRcondLimit);
    EXPECT_LT(v.backward_error, 0.5 * solver::backward_error_limit(s.n));
}

INSTANTIATE_TEST_SUITE_P(Classic, Warns, ::testing::ValuesIn(kIllConditioned), test_name);
INSTANTIATE_TEST_SUITE_P(Families, DoesNotWarn, ::testing::ValuesIn(kWellConditioned), test_name);

TEST(Warning, Limits) {
    EXPECT_TRUE(solver::untrustworthy(3, 0.0, 0.0));
    EXPECT_TRUE(solver::untrustworthy(3, std::nan(""), 0.0));
    EXPECT_TRUE(solver::untrustworthy(3, 1.0, std::nan("")));
    EXPECT_TRUE(solver::untrustworthy(3, 0.5 * solver::kRcondLimit, 0.0));
    EXPECT_FALSE(solver::untrustworthy(3, solver::kRcondLimit, 0.0));
    const double eps = std::numeric_limits<double>::epsilon();
    EXPECT_FALSE(solver::untrustworthy(3, 1.0, 256 * eps));
    EXPECT_TRUE(solver::untrustworthy(3, 1.0, 257 * eps));
    EXPECT_FALSE(solver::untrustworthy(4000, 1.0, 4000 * eps));
    EXPECT_TRUE(solver::untrustworthy(4000, 1.0, 4001 * eps));
}

// ---------------------------------------------------------------------------------------------
// The estimate

// Within a factor of 10 of the exact 1-norm condition number, on systems small and
// well-conditioned enough for the extended-precision inverse to be exact to a few digits.
TEST(ConditionEstimate, WithinAFactorOfTenOfTheExactOne) {
    std::vector<Named> systems = {
        {"Hilbert 6", 6, [] { return scaled(hilbert(6), 1000); }},
        {"Hilbert 9", 9, [] { return scaled(hilbert(9), 1000); }},
        {"Pascal 8", 8, [] { return pascal(8); }},
        {"Pascal 12", 12, [] { return pascal(12); }},
        {"Frank 8", 8, [] { return frank(8); }},
        {"Frank 14", 14, [] { return frank(14); }},
        {"Householder 30", 30, [] { return scaled(householder(30, 1), 1000); }},
        {"cosine transform 40", 40, [] { return scaled(cosine_transform(40), 1000); }},
        {"diagonally dominant 30", 30, [] { return scaled(diagonally_dominant(30, 2), 1000); }},
    };
    for (std::size_t n = 1; n <= 40; ++n)
        for (unsigned stream = 0; stream < 5; ++stream)
            systems.push_back({"random " + std::to_string(n) + "/" + std::to_string(stream), n,
                               [n, stream] { return scaled(uniform(n, 100 * n + stream), 1000); }});
    for (const Named& s : systems) {
        SCOPED_TRACE(s.label);
        const Matrix a = s.make();
        const Factored f = factor(s.n, a, row_sums(s.n, a));
        ASSERT_EQ(f.outcome, solver::Outcome::Solved);
        const double estimate = 1.0 / solver::reciprocal_condition(s.n, f.lu.data(), f.report);
        const double exact = exact_condition(s.n, a);
        EXPECT_LE(estimate, 10 * exact);
        EXPECT_GE(estimate, exact / 10);
    }
}

// The four solves with the factors as plain loops, each entry taking its updates one fma at a
// time in the order the core defines: L⁻¹ and U⁻ᵀ from the first row on, U⁻¹ and L⁻ᵀ by
// blocks of kTriangleBlock from the last, the farthest block first, each block's rows in
// increasing order, except inside an entry's own block (U⁻¹: its group of four rows from the
// block's end; L⁻ᵀ: downwards).
void plain_lower(std::size_t n, const double* lu, std::vector<double>& v) {
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t s = 0; s < i; ++s)
            v[i] = std::fma(-lu[i * n + s], v[s], v[i]);
}

void plain_upper(std::size_t n, const double* lu, std::vector<double>& v) {
    constexpr std::size_t block = solver::detail::tuning::kTriangleBlock;
    constexpr std::size_t group = solver::detail::tuning::kUpperGroupRows;
    for (std::size_t i1 = n, i0; i1 > 0; i1 = i0) {
        i0 = i1 > block ? i1 - block : 0;
        for (std::size_t q1 = i1, q0; q1 > i0; q1 = q0) {
            q0 = q1 - i0 > group ? q1 - group : i0;
            for (std::size_t i = q1; i-- > q0;) {
                for (std::size_t s = q1; s < i1; ++s)
                    v[i] = std::fma(-lu[i * n + s], v[s], v[i]);
                for (std::size_t s = i + 1; s < q1; ++s)
                    v[i] = std::fma(-lu[i * n + s], v[s], v[i]);
                v[i] /= lu[i * n + i];
            }
        }
        for (std::size_t r = 0; r < i0; ++r)
            for (std::size_t s = i0; s < i1; ++s)
                v[r] = std::fma(-lu[r * n + s], v[s], v[r]);
    }
}

void plain_upper_transposed(std::size_t n, const double* lu, std::vector<double>& v) {
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t s = 0; s < j; ++s)
            v[j] = std::fma(-lu[s * n + j], v[s], v[j]);
        v[j] /= lu[j * n + j];
    }
}

void plain_lower_transposed(std::size_t n, const double* lu, std::vector<double>& v) {
    constexpr std::size_t block = solver::detail::tuning::kTriangleBlock;
    for (std::size_t i1 = n, i0; i1 > 0; i1 = i0) {
        i0 = i1 > block ? i1 - block : 0;
        for (std::size_t j = i1; j-- > i0;)
            for (std::size_t i = i0; i < j; ++i)
                v[i] = std::fma(-lu[j * n + i], v[j], v[i]);
        for (std::size_t r = 0; r < i0; ++r)
            for (std::size_t s = i0; s < i1; ++s)
                v[r] = std::fma(-lu[s * n + r], v[s], v[r]);
    }
}

// Hager's method with Higham's refinements as LAPACK's dlacn2 runs it, one vector and one
// plain solve at a time, from its first vector and its check already solved.
double ascent_from(std::size_t n, const double* lu, double a_norm1, std::vector<double> x,
                   const std::vector<double>& check) {
    const auto inverse = [&](std::vector<double>& v) {
        plain_lower(n, lu, v);
        plain_upper(n, lu, v);
    };
    const auto inverse_transposed = [&](std::vector<double>& v) {
        plain_upper_transposed(n, lu, v);
        plain_lower_transposed(n, lu, v);
    };
    const auto sum = [](const std::vector<double>& v) {
        double s = 0.0;
        for (double e : v)
            s += std::fabs(e);
        return s;
    };
    const auto sign = [](double v) { return v >= 0.0 ? 1.0 : -1.0; };
    const auto largest_at = [](const std::vector<double>& v) {
        std::size_t at = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
        return at;
    };
    std::vector<double> signs(n);
    double estimate = sum(x);
    if (n > 1) {
        for (std::size_t i = 0; i < n; ++i)
            x[i] = signs[i] = sign(x[i]);
        inverse_transposed(x);
        std::size_t j = largest_at(x);
        for (int step = 2;; ++step) {
            std::fill(x.begin(), x.end(), 0.0);
            x[j] = 1.0;
            inverse(x);
            const double previous = estimate;
            estimate = sum(x);
            bool same = true;
            for (std::size_t i = 0; i < n && same; ++i)
                same = sign(x[i]) == signs[i];
            if (same || estimate <= previous) break;
            for (std::size_t i = 0; i < n; ++i)
                x[i] = signs[i] = sign(x[i]);
            inverse_transposed(x);
            const std::size_t last = j;
            j = largest_at(x);
            if (x[last] == std::fabs(x[j]) || step >= 5) break;
        }
        estimate = std::max(estimate, 2.0 * (sum(check) / double(3 * n)));
    }
    if (!std::isfinite(estimate) || !(estimate > 0.0)) return 0.0;
    return (1.0 / estimate) / a_norm1;
}

// The ascent's first vector (all 1/n) and its check (alternating signs).
std::vector<double> first_vector(std::size_t n) {
    return std::vector<double>(n, 1.0 / double(n));
}
std::vector<double> check_vector(std::size_t n) {
    std::vector<double> check(n);
    for (std::size_t i = 0; i < n; ++i)
        check[i] = n > 1 ? (i % 2 ? -1.0 : 1.0) * (1.0 + double(i) / double(n - 1)) : 1.0;
    return check;
}

// The estimate's first vector and its check as the core must make them, to the bit, however it
// schedules and vectorises its solves: in the system's row order (the row exchanges applied to
// them), L⁻¹ as for b, then U⁻¹ by blocks as for the estimate's later vectors.
std::vector<double> first_solve(std::size_t n, const double* lu, const solver::Report& report,
                                std::vector<double> v) {
    for (std::size_t k = 0; k < n; ++k)
        std::swap(v[k], v[report.pivots[k]]);
    plain_lower(n, lu, v);
    plain_upper(n, lu, v);
    return v;
}

// The estimate the core must give, to the bit.
double one_vector_at_a_time(std::size_t n, const double* lu, const solver::Report& report) {
    return ascent_from(n, lu, report.a_norm1, first_solve(n, lu, report, first_vector(n)),
                       first_solve(n, lu, report, check_vector(n)));
}

// The method as dgecon runs it on the factors alone: the first vector and the check solved with
// L and U only (the check in the factors' row order), U⁻¹ by blocks as for the later vectors.
double factors_only(std::size_t n, const double* lu, double a_norm1) {
    const auto inverse = [&](std::vector<double> v) {
        plain_lower(n, lu, v);
        plain_upper(n, lu, v);
        return v;
    };
    return ascent_from(n, lu, a_norm1, inverse(first_vector(n)), inverse(check_vector(n)));
}

// The estimate is as close to the exact condition number as the method run on the factors
// alone: the two differ only where the check wins (here it checks A⁻¹ itself, there (L·U)⁻¹)
// and in the rounding of the first solve with U.
TEST(ConditionEstimate, AsCloseAsOnTheFactorsAlone) {
    std::vector<Named> systems;
    for (std::size_t n = 2; n <= 40; ++n)
        for (unsigned stream = 0; stream < 8; ++stream)
            systems.push_back(
                {"random " + std::to_string(n) + "/" + std::to_string(stream), n,
                 [n, stream] { return scaled(uniform(n, 7000 * n + stream), 1000); }});
    for (std::size_t n = 5; n <= 40; n += 5)
        for (unsigned stream = 0; stream < 4; ++stream) {
            systems.push_back({"diagonally dominant " + std::to_string(n), n, [n, stream] {
                                   return scaled(diagonally_dominant(n, 50 + stream), 1000);
                               }});
            systems.push_back({"Householder " + std::to_string(n), n,
                               [n, stream] { return scaled(householder(n, 60 + stream), 1000); }});
        }
    double log_ours = 0, log_theirs = 0, worst_ours = 1, worst_theirs = 1;
    for (const Named& s : systems) {
        SCOPED_TRACE(s.label);
        const Matrix a = s.make();
        const Factored f = factor(s.n, a, row_sums(s.n, a));
        ASSERT_EQ(f.outcome, solver::Outcome::Solved);
        const double exact = exact_condition(s.n, a);
        const double ours = 1.0 / solver::reciprocal_condition(s.n, f.lu.data(), f.report) / exact;
        const double theirs = 1.0 / factors_only(s.n, f.lu.data(), f.report.a_norm1) / exact;
        // Both are lower bounds of ‖A⁻¹‖₁ up to rounding.
        EXPECT_LE(ours, 1.0 + 1e-9);
        log_ours += std::log(ours);
        log_theirs += std::log(theirs);
        worst_ours = std::min(worst_ours, ours);
        worst_theirs = std::min(worst_theirs, theirs);
    }
    // Over all of them, as close on average (geometric mean of estimate / exact) and in the
    // worst case.
    const double count = double(systems.size());
    EXPECT_GE(std::exp(log_ours / count), 0.99 * std::exp(log_theirs / count));
    EXPECT_GE(worst_ours, 0.99 * worst_theirs);
    std::printf("estimate / exact over %zu systems: geometric mean %.4f (factors alone %.4f), "
                "worst %.4f (%.4f)\n",
                systems.size(), std::exp(log_ours / count), std::exp(log_theirs / count),
                worst_ours, worst_theirs);
}

// The same bits as the plain method on well- and ill-conditioned systems, of one block of the
// solves and of several, on one thread and on the core's choice, with every kernel variant.
TEST(ConditionEstimate, SameBitsAsOneVectorAtATime) {
    const Named systems[] = {
        {"random 2", 2, [] { return scaled(uniform(2, 31), 1000); }},
        {"random 37", 37, [] { return scaled(uniform(37, 32), 1000); }},
        {"random 700", 700, [] { return scaled(uniform(700, 33), 1000); }},
        {"random 1300", 1300, [] { return scaled(uniform(1300, 34), 1000); }},
        {"Hilbert 12", 12, [] { return scaled(hilbert(12), 1000); }},
        {"Frank 30", 30, [] { return frank(30); }},
        {"rank 2 product of order 100", 100, [] { return scaled(thin_product(100, 2, 5), 1000); }},
        {"row sum of two of order 400", 400, [] { return scaled(row_sum_of_two(400, 8), 1000); }},
        {"diagonally dominant 600", 600, [] { return scaled(diagonally_dominant(600, 17), 1000); }},
        {"Householder 300", 300, [] { return scaled(householder(300, 19), 1000); }},
    };
    for (const Named& s : systems) {
        SCOPED_TRACE(s.label);
        const Matrix a = s.make();
        const Factored f = factor(s.n, a, row_sums(s.n, a));
        ASSERT_EQ(f.outcome, solver::Outcome::Solved);
        const double want = one_vector_at_a_time(s.n, f.lu.data(), f.report);
        const std::vector<double> first =
            first_solve(s.n, f.lu.data(), f.report, first_vector(s.n));
        const std::vector<double> check =
            first_solve(s.n, f.lu.data(), f.report, check_vector(s.n));
        // Without the first solves that the elimination made beside b, the estimate makes them
        // itself, to the same bits.
        solver::Report bare = f.report;
        bare.estimate_first.clear();
        bare.estimate_check.clear();
        bare.rcond.reset();
        for (const solver::detail::Kernels* k : solver::detail::usable_kernels())
            for (unsigned threads : {1u, 2u, 0u}) {
                SCOPED_TRACE(std::string(k->name) + ", threads " + std::to_string(threads));
                solver::detail::force_kernels(k);
                // Solved again: with one thread the first solves come from the back
                // substitution's sweep, or (the vector variants, below kBesideBelow) from
                // blocked solves with the back substitution taking steps beside them; with more
                // from the blocked solves beside it. Those blocked solves also make the whole
                // estimate.
                const Factored g = factor(s.n, a, row_sums(s.n, a), threads);
                const double got =
                    solver::reciprocal_condition(s.n, g.lu.data(), g.report, threads);
                solver::Report later = g.report;
                later.rcond.reset();
                const double after = solver::reciprocal_condition(s.n, g.lu.data(), later, threads);
                const double made = solver::reciprocal_condition(s.n, f.lu.data(), bare, threads);
                solver::detail::force_kernels(nullptr);
                EXPECT_EQ(g.lu, f.lu);
                EXPECT_EQ(g.report.estimate_first, first);
                EXPECT_EQ(g.report.estimate_check, check);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(after), std::bit_cast<std::uint64_t>(want));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(made), std::bit_cast<std::uint64_t>(want));
            }
    }
}

// A matrix left with a zero on U's diagonal is singular: rcond 0 and a warning.
TEST(ConditionEstimate, ZeroLastPivotIsSingular) {
    const Matrix a = {1, 2, 2, 4};
    const Factored f = factor(2, a, {1, 1});
    ASSERT_EQ(f.outcome, solver::Outcome::Solved);
    ASSERT_TRUE(f.report.last_pivot_zero);
    EXPECT_EQ(solver::reciprocal_condition(2, f.lu.data(), f.report), 0.0);
}

TEST(ConditionEstimate, OrderOneIsExact) {
    const Factored f = factor(1, {-4}, {1});
    EXPECT_EQ(solver::reciprocal_condition(1, f.lu.data(), f.report), 1.0);
}

// The same bits for every thread count and kernel variant: the solves' blocks are fixed by n.
TEST(ConditionEstimate, SameBitsForEveryThreadCount) {
    for (std::size_t n : {255u, 700u}) {
        const Matrix a = scaled(uniform(n, 77), 1000);
        const Factored f = factor(n, a, row_sums(n, a), 1);
        const double one = solver::reciprocal_condition(n, f.lu.data(), f.report, 1);
        ASSERT_GT(one, 0.0);
        for (unsigned threads : {2u, 3u, 7u, 0u}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(
                          solver::reciprocal_condition(n, f.lu.data(), f.report, threads)),
                      std::bit_cast<std::uint64_t>(one));
        }
        for (const solver::detail::Kernels* k : solver::detail::usable_kernels()) {
            SCOPED_TRACE(k->name);
            solver::detail::force_kernels(k);
            const double other = solver::reciprocal_condition(n, f.lu.data(), f.report, 4);
            solver::detail::force_kernels(nullptr);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(other), std::bit_cast<std::uint64_t>(one));
        }
    }
}

// The four solves with the factors undo A and Aᵀ: A·(U⁻¹L⁻¹P·v) and Aᵀ·(PᵀL⁻ᵀU⁻ᵀ·v) give v
// back, across the block edges of the solves (the table's blocks, and small odd ones with
// partial groups of four rows) and on several threads.
TEST(ConditionEstimate, SolvesWithTheFactorsUndoTheMatrix) {
    const solver::detail::Kernels& kern = solver::detail::active_kernels();
    for (std::size_t n : {1u, 2u, 5u, 255u, 256u, 257u, 600u}) {
        const Matrix a = diagonally_dominant(n, unsigned(n));
        const Factored f = factor(n, a, row_sums(n, a));
        ASSERT_EQ(f.outcome, solver::Outcome::Solved);
        std::mt19937_64 rng(n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> v(n);
        for (double& e : v)
            e = u(rng);
        struct Blocks {
            std::size_t block, task;
        };
        const Blocks blocks[] = {
            {solver::detail::tuning::kTriangleBlock, solver::detail::tuning::kUpdateTaskWidth},
            {7, 5},
            {13, 64}};
        for (const auto& [block, task] : blocks)
            for (unsigned threads : {1u, 4u}) {
                SCOPED_TRACE("n " + std::to_string(n) + ", threads " + std::to_string(threads) +
                             ", block " + std::to_string(block) + ", task " + std::to_string(task));
                std::vector<double> w = v;
                for (std::size_t k = 0; k < n; ++k)
                    std::swap(w[k], w[f.report.pivots[k]]);
                const double* lu = f.lu.data();
                solver::detail::solve_lower(kern, threads, n, lu, w.data(), block, task);
                solver::detail::solve_upper(kern, threads, n, lu, w.data(), block, task);
                std::vector<double> t = v;
                solver::detail::solve_upper_transposed(kern, threads, n, lu, t.data(), block, task);
                solver::detail::solve_lower_transposed(kern, threads, n, lu, t.data(), block, task);
                for (std::size_t k = n; k-- > 0;)
                    std::swap(t[k], t[f.report.pivots[k]]);
                double worst = 0, worst_t = 0;
                for (std::size_t r = 0; r < n; ++r) {
                    double s = 0, st = 0;
                    for (std::size_t c = 0; c < n; ++c) {
                        s += a[r * n + c] * w[c];
                        st += a[c * n + r] * t[c];
                    }
                    worst = std::max(worst, std::fabs(s - v[r]));
                    worst_t = std::max(worst_t, std::fabs(st - v[r]));
                }
                EXPECT_LT(worst, 1e-12);
                EXPECT_LT(worst_t, 1e-12);
            }
    }
}

// One thread takes each solve in its own loops, several threads by the phases of the blocks:
// the same bits either way, for the table's block and task and for odd ones whose blocks and
// groups do not line up with the kernels' registers, with every kernel variant and against the
// portable one; 1601 for rows long enough that the AVX-512 loops fetch them ahead.
TEST(ConditionEstimate, SolvesGiveTheSameBitsOnOneThreadAsOnSeveral) {
    using Solve = void (*)(const solver::detail::Kernels&, unsigned, std::size_t, const double*,
                           double*, std::size_t, std::size_t);
    const struct {
        const char* name;
        Solve solve;
    } solves[] = {{"L", solver::detail::solve_lower},
                  {"U", solver::detail::solve_upper},
                  {"U transposed", solver::detail::solve_upper_transposed},
                  {"L transposed", solver::detail::solve_lower_transposed}};
    struct Blocks {
        std::size_t block, task;
    };
    const Blocks blocks[] = {
        {solver::detail::tuning::kTriangleBlock, solver::detail::tuning::kUpdateTaskWidth},
        {7, 5},
        {13, 64},
        {64, 24}};
    const solver::detail::Kernels& portable = *solver::detail::usable_kernels().front();
    for (std::size_t n : {1u, 2u, 9u, 31u, 255u, 256u, 257u, 600u, 1601u}) {
        const Matrix a = scaled(uniform(n, 40 + unsigned(n)), 1000);
        const Factored f = factor(n, a, row_sums(n, a));
        ASSERT_EQ(f.outcome, solver::Outcome::Solved);
        std::mt19937_64 rng(n + 1);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> v(n);
        for (double& e : v)
            e = u(rng);
        for (const auto& [name, solve] : solves)
            for (const auto& [block, task] : blocks) {
                std::vector<double> want = v;
                solve(portable, 3, n, f.lu.data(), want.data(), block, task);
                for (const solver::detail::Kernels* k : solver::detail::usable_kernels())
                    for (unsigned threads : {1u, 3u}) {
                        SCOPED_TRACE(std::string(name) + ", n " + std::to_string(n) + ", block " +
                                     std::to_string(block) + ", task " + std::to_string(task) +
                                     ", " + k->name + ", threads " + std::to_string(threads));
                        std::vector<double> got = v;
                        solve(*k, threads, n, f.lu.data(), got.data(), block, task);
                        std::size_t differ = 0;
                        for (std::size_t i = 0; i < n; ++i)
                            differ += std::bit_cast<std::uint64_t>(got[i]) !=
                                      std::bit_cast<std::uint64_t>(want[i]);
                        EXPECT_EQ(differ, 0u);
                    }
            }
    }
}

// ---------------------------------------------------------------------------------------------
// The backward error

TEST(BackwardError, OfHandAnswers) {
    const Matrix identity = {1, 0, 0, 1};
    const std::vector<double> b = {1, 2};
    struct Case {
        std::vector<double> x;
        double expected;
    };
    const Case cases[] = {
        {{1, 2}, 0.0},
        {{1, 2.5}, 0.5 / (1 * 2.5 + 2)},
        {{-1, 2}, 2.0 / (1 * 2 + 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(solver::backward_error(2, identity.data(), b.data(), c.x.data()), c.expected);
    // The norms are the largest row sum of |A| and the largest |entries|.
    const Matrix a = {1, -3, 2, 2};
    const std::vector<double> x = {1, 1};
    const std::vector<double> rhs = {0, 5};
    EXPECT_EQ(solver::backward_error(2, a.data(), rhs.data(), x.data()), 2.0 / (4 * 1 + 5));
    const Matrix zero = {0, 0, 0, 0};
    const std::vector<double> none = {0, 0};
    EXPECT_EQ(solver::backward_error(2, zero.data(), none.data(), none.data()), 0.0);
}

} // namespace
