// The kernel variants against the portable one on the panel's leaves: every variant must give
// the same bits, the same pivots and stop at the same column, whatever its passes look like.

#include "kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using solver::detail::Kernels;

// The variants to hold against the portable one (the portable one itself left out).
std::vector<const Kernels*> other_variants() {
    std::vector<const Kernels*> v;
    for (const Kernels* k : solver::detail::usable_kernels())
        if (k != &solver::detail::portable_kernels()) v.push_back(k);
    return v;
}

// Bit for bit, but that any NaN equals any other: which operand's NaN an operation passes on
// is the instruction's choice, and nothing reads it.
bool same_bits(double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(double)) == 0;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!same_bits(x[i], y[i])) return false;
    return true;
}

// What a leaf is filled with.
enum class Fill {
    Uniform,  // uniform in (−1, 1): no ties
    Small,    // integers −2 … 2: ties and zeros everywhere
    ZeroCol,  // uniform, with one column all zero: a zero pivot there
    NonFinite // uniform, with a NaN and an infinity in it
};

struct Leaf {
    std::size_t rows, cols;
    Fill fill;
    std::size_t special = 0; // the zero column, or where the NaN goes
};

std::string describe(const Leaf& l) {
    const char* fills[] = {"uniform", "small integers", "zero column", "non-finite"};
    return std::to_string(l.rows) + " x " + std::to_string(l.cols) + ", " +
           fills[static_cast<int>(l.fill)] + " " + std::to_string(l.special);
}

// The leaf's entries, row-major (rows × cols).
std::vector<double> make_leaf(const Leaf& l, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    std::vector<double> v(l.rows * l.cols);
    for (double& e : v)
        e = l.fill == Fill::Small ? small(rng) : uniform(rng);
    if (l.fill == Fill::ZeroCol)
        for (std::size_t r = 0; r < l.rows; ++r)
            v[r * l.cols + l.special] = 0.0;
    if (l.fill == Fill::NonFinite) {
        v[l.special % v.size()] = std::numeric_limits<double>::quiet_NaN();
        v[(l.special * 7 + 3) % v.size()] = std::numeric_limits<double>::infinity();
    }
    return v;
}

// Leaves of every shape the variants treat apart: fewer rows than a vector, a few rows past
// one, wide and narrow, the zero column at every place (even and odd steps), ties.
std::vector<Leaf> leaves() {
    std::vector<Leaf> list;
    for (std::size_t rows : {1, 2, 3, 4, 5, 7, 8, 9, 15, 17, 40, 203})
        for (std::size_t cols : {1, 2, 3, 4, 5, 16, 17, 32}) {
            list.push_back({rows, cols, Fill::Uniform});
            list.push_back({rows, cols, Fill::Small});
            list.push_back({rows, cols, Fill::NonFinite, rows * cols / 3});
        }
    for (std::size_t rows : {6, 40, 203})
        for (std::size_t cols : {5, 16, 32})
            for (std::size_t z = 0; z < cols && z + 1 < rows; ++z)
                list.push_back({rows, cols, Fill::ZeroCol, z});
    return list;
}

// factor_columns on columns [c0, c0 + cols) of an n × n matrix whose lower right corner is the
// leaf (c0 = 3: the leaf does not start at the matrix's first row or column).
struct Factored {
    std::vector<double> a;
    std::vector<std::size_t> piv;
    std::size_t stop;
};

Factored factor(const Kernels& k, const Leaf& l, const std::vector<double>& leaf) {
    constexpr std::size_t c0 = 3;
    const std::size_t n = c0 + l.rows;
    Factored f{std::vector<double>(n * n, 0.5), std::vector<std::size_t>(n, 999), 0};
    for (std::size_t r = 0; r < l.rows; ++r)
        for (std::size_t c = 0; c < l.cols && c0 + c < n; ++c)
            f.a[(c0 + r) * n + c0 + c] = leaf[r * l.cols + c];
    const std::size_t c1 = std::min(n, c0 + l.cols);
    f.stop = k.factor_columns(n, f.a.data(), n, c0, c1, f.piv.data());
    return f;
}

TEST(LeafElimination, EveryVariantFactorsLeavesAsThePortableOne) {
    if (other_variants().empty()) GTEST_SKIP() << "this machine runs the portable variant only";
    const Kernels& portable = solver::detail::portable_kernels();
    unsigned seed = 1;
    for (const Leaf& l : leaves()) {
        const std::vector<double> leaf = make_leaf(l, seed++);
        const Factored want = factor(portable, l, leaf);
        for (const Kernels* k : other_variants()) {
            SCOPED_TRACE(std::string(k->name) + ", " + describe(l));
            const Factored got = factor(*k, l, leaf);
            EXPECT_EQ(got.stop, want.stop);
            EXPECT_EQ(got.piv, want.piv);
            EXPECT_TRUE(same_bits(got.a, want.a));
        }
    }
}

// The fixture must reach what it is named after: zero pivots that stop a leaf at even and odd
// columns, and leaves that run to their end.
TEST(LeafElimination, TheLeavesStopWhereTheirZeroColumnIs) {
    const Kernels& portable = solver::detail::portable_kernels();
    for (const Leaf& l : leaves()) {
        if (l.fill != Fill::ZeroCol) continue;
        SCOPED_TRACE(describe(l));
        EXPECT_EQ(factor(portable, l, make_leaf(l, 7)).stop, 3 + l.special);
    }
}

// A team member's share of a leaf: rows [ld/3, ld) of a column-major block of ld rows and w
// columns, with and without the search for the next pivot, on ties and without, every variant
// against the portable one. `steps` (1 or 2) is how many steps the call takes at once, from
// column k; `call` calls the kernel entry on the block with the pivot rows seg and seg1.
template <class Call> void expect_row_ranges_alike(unsigned seed, std::size_t steps, Call call) {
    const Kernels& portable = solver::detail::portable_kernels();
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    for (std::size_t ld : {1, 5, 8, 13, 64, 203})
        for (std::size_t w : {1, 2, 3, 4, 17, 32}) {
            if (w < steps) continue;
            for (std::size_t k : {std::size_t{0}, w / 2 - (steps - 1), w - steps})
                for (bool ties : {false, true})
                    for (bool search : {false, true}) {
                        if (search && k + steps >= w) continue;
                        std::vector<double> col(ld * w), seg(w), seg1(w);
                        for (double& e : col)
                            e = ties ? small(rng) : uniform(rng);
                        for (std::size_t j = 0; j < w; ++j) {
                            seg[j] = ties ? small(rng) : uniform(rng);
                            seg1[j] = ties ? small(rng) : uniform(rng);
                        }
                        // The pivots the call divides by.
                        if (seg[k] == 0.0) seg[k] = 2.0;
                        if (steps == 2 && seg1[k + 1] == 0.0) seg1[k + 1] = -2.0;
                        const std::size_t i0 = ld / 3, i1 = ld;
                        std::vector<double> want = col;
                        double want_v = -1.0;
                        std::size_t want_r = 999;
                        call(portable, want.data(), ld, i0, i1, k, w, seg.data(), seg1.data(),
                             search, &want_v, &want_r);
                        for (const Kernels* kern : other_variants()) {
                            SCOPED_TRACE(std::string(kern->name) + ": ld " + std::to_string(ld) +
                                         ", w " + std::to_string(w) + ", k " + std::to_string(k) +
                                         (ties ? ", ties" : "") + (search ? ", search" : ""));
                            std::vector<double> got = col;
                            double got_v = -1.0;
                            std::size_t got_r = 999;
                            call(*kern, got.data(), ld, i0, i1, k, w, seg.data(), seg1.data(),
                                 search, &got_v, &got_r);
                            EXPECT_TRUE(same_bits(got, want));
                            EXPECT_EQ(got_r, want_r);
                            EXPECT_TRUE(same_bits(got_v, want_v)) << got_v << " against " << want_v;
                        }
                    }
        }
}

// One step: column k's multipliers, the later columns' update, the search of column k+1.
TEST(LeafElimination, EveryVariantEliminatesARowRangeAsThePortableOne) {
    if (other_variants().empty()) GTEST_SKIP() << "this machine runs the portable variant only";
    expect_row_ranges_alike(
        42, 1,
        [](const Kernels& kern, double* col, std::size_t ld, std::size_t i0, std::size_t i1,
           std::size_t k, std::size_t w, const double* seg, const double*, bool search, double* v,
           std::size_t* r) { kern.eliminate_columns(col, ld, i0, i1, k, w, seg, search, v, r); });
}

// Two steps at once (a member's pass when it takes two columns): column k+1's multipliers,
// then each later column both steps' updates in order, and the search of column k+2.
TEST(LeafElimination, EveryVariantTakesTwoStepsAsThePortableOne) {
    if (other_variants().empty()) GTEST_SKIP() << "this machine runs the portable variant only";
    expect_row_ranges_alike(43, 2,
                            [](const Kernels& kern, double* col, std::size_t ld, std::size_t i0,
                               std::size_t i1, std::size_t k, std::size_t w, const double* seg,
                               const double* seg1, bool search, double* v, std::size_t* r) {
                                kern.eliminate_columns_two(col, ld, i0, i1, k, w, seg, seg1, search,
                                                           v, r);
                            });
}

} // namespace
