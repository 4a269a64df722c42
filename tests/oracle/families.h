#pragma once
// The families of generated systems that the core and the traced solve are compared with the
// literal elimination on: random entries of several kinds, zero and cancelling columns, values
// near overflow and below the normal range, and rows that pass or fail the screen at chosen
// places. Each family draws a system of any order from a random stream.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace families {

struct System {
    std::vector<double> a, b;
};

using Generator = System (*)(std::size_t n, std::mt19937_64& rng);

// Every entry of A and b drawn from dist.
template <class Dist> inline System drawn(std::size_t n, std::mt19937_64& rng, Dist dist) {
    System s{std::vector<double>(n * n), std::vector<double>(n)};
    for (double& v : s.a)
        v = dist(rng);
    for (double& v : s.b)
        v = dist(rng);
    return s;
}

inline System uniform_in(std::size_t n, std::mt19937_64& rng, double lo, double hi) {
    return drawn(n, rng, std::uniform_real_distribution<double>(lo, hi));
}

inline System uniform(std::size_t n, std::mt19937_64& rng) {
    return uniform_in(n, rng, -1000, 1000);
}

// Every entry in [0, 1): rows that the screen refuses although most such matrices are sound.
inline System unit_interval(std::size_t n, std::mt19937_64& rng) {
    return uniform_in(n, rng, 0.0, 1.0);
}

inline System near_overflow(std::size_t n, std::mt19937_64& rng) {
    return uniform_in(n, rng, -1.7e307, 1.7e307);
}

// Every third entry is subnormal, so the elimination meets gradual underflow.
inline System with_subnormals(std::size_t n, std::mt19937_64& rng) {
    System s = uniform(n, rng);
    std::uniform_int_distribution<int> mant(1, 1 << 20);
    for (std::size_t i = 0; i < s.a.size(); i += 3)
        s.a[i] = (i & 8 ? -1 : 1) * mant(rng) * std::numeric_limits<double>::denorm_min();
    return s;
}

// Many equal magnitudes: the pivot rule's tie-break decides the row order.
inline System small_integers(std::size_t n, std::mt19937_64& rng) {
    return drawn(n, rng, std::uniform_int_distribution<int>(-3, 3));
}

// A zero column halfway: ZeroPivot there, or a zero last pivot when it is the last column.
inline System zero_column(std::size_t n, std::mt19937_64& rng) {
    System s = uniform(n, rng);
    const std::size_t j = n / 2;
    for (std::size_t r = 0; r < n; ++r)
        s.a[r * n + j] = 0;
    return s;
}

// Column n/2 repeats column 0, whose entries are powers of two: the multipliers of step 0 are
// exact, so that column cancels exactly and the elimination stops there.
inline System cancelling_column(std::size_t n, std::mt19937_64& rng) {
    System s = uniform(n, rng);
    std::uniform_int_distribution<int> e(-4, 4);
    const std::size_t j = n / 2;
    for (std::size_t r = 0; r < n; ++r) {
        s.a[r * n] = (r % 2 ? -1 : 1) * std::ldexp(1.0, e(rng));
        if (j > 0) s.a[r * n + j] = s.a[r * n];
    }
    return s;
}

// Row r is (integer offset 2r + a fraction increasing with r) in every column, so every pair
// has the same truncated difference everywhere, except in column `odd` where the fractions
// decrease with r: there, and only there, every pair passes.
inline System passes_only_at(std::size_t n, std::mt19937_64& rng, std::size_t odd) {
    std::uniform_int_distribution<int> base(-100, 100);
    std::uniform_real_distribution<double> frac(0.0, 0.4);
    System s{std::vector<double>(n * n), std::vector<double>(n)};
    for (std::size_t c = 0; c < n; ++c) {
        std::vector<double> f(n);
        for (double& v : f)
            v = frac(rng);
        std::sort(f.begin(), f.end());
        const double v0 = base(rng);
        for (std::size_t r = 0; r < n; ++r) {
            const double fr = c == odd ? 0.45 - f[r] : f[r];
            s.a[r * n + c] = v0 + 2.0 * r + fr;
        }
    }
    for (double& v : s.b)
        v = frac(rng);
    return s;
}

inline System passes_at_last_column(std::size_t n, std::mt19937_64& rng) {
    return passes_only_at(n, rng, n - 1);
}

// A column the screen's cheap filter does not sample, at varying vector lanes.
inline System passes_at_inner_column(std::size_t n, std::mt19937_64& rng) {
    const std::size_t odd = n < 5 ? n - 1 : 2 + (3 * n / 4) % (n - 3);
    return passes_only_at(n, rng, odd == n / 2 ? odd + 1 : odd);
}

// Small entries and a large diagonal: every pair parts only at the two rows' own diagonal
// columns, which the screen's column sample mostly misses.
inline System strong_diagonal(std::size_t n, std::mt19937_64& rng) {
    System s = uniform_in(n, rng, 0.0, 0.4);
    for (std::size_t r = 0; r < n; ++r)
        s.a[r * n + r] += 10.0;
    return s;
}

// Each row stands out at a column of its own, scattered; the last row repeats a middle one,
// so the pair that fails is met only after many that part at those columns.
inline System own_columns_with_twin(std::size_t n, std::mt19937_64& rng) {
    System s = uniform_in(n, rng, 0.0, 0.4);
    for (std::size_t r = 0; r + 1 < n; ++r)
        s.a[r * n + (n > 1 ? 1 + r * 7919 % (n - 1) : 0)] += 5.0 + double(r % 3);
    if (n > 2)
        for (std::size_t c = 0; c < n; ++c)
            s.a[(n - 1) * n + c] = s.a[(n / 2) * n + c];
    return s;
}

// Row n-1 repeats row 0: the screen's last pair to look at by the natural order.
inline System late_duplicate(std::size_t n, std::mt19937_64& rng) {
    System s = uniform(n, rng);
    for (std::size_t c = 0; c < n; ++c)
        s.a[(n - 1) * n + c] = s.a[c];
    return s;
}

// Two pairs of equal rows: rows n-2 and n-1, which a thread on the last rows meets early, and
// rows 1 and 3n/4, which come first in the screen's order.
inline System duplicates_far_apart(std::size_t n, std::mt19937_64& rng) {
    System s = uniform(n, rng);
    if (n < 5) return s;
    for (std::size_t c = 0; c < n; ++c) {
        s.a[(n - 1) * n + c] = s.a[(n - 2) * n + c];
        s.a[(3 * n / 4) * n + c] = s.a[n + c];
    }
    return s;
}

struct Family {
    const char* label;
    Generator make;
};

inline void PrintTo(const Family& f, std::ostream* os) {
    *os << f.label;
}

inline const Family kFamilies[] = {
    {"uniform", uniform},
    {"small_integers", small_integers},
    {"zero_column", zero_column},
    {"cancelling_column", cancelling_column},
    {"near_overflow", near_overflow},
    {"with_subnormals", with_subnormals},
    {"passes_at_last_column", passes_at_last_column},
    {"passes_at_inner_column", passes_at_inner_column},
    {"late_duplicate", late_duplicate},
    {"strong_diagonal", strong_diagonal},
    {"own_columns_with_twin", own_columns_with_twin},
    {"duplicates_far_apart", duplicates_far_apart},
};

} // namespace families
