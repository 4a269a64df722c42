#pragma once
// The oracle for the core's tests: the elimination written out literally, one separately
// allocated vector per row, every loop in the order it is defined. Deliberately slow.

#include "linear_system.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace reference {

struct Result {
    solver::Outcome outcome = solver::Outcome::Solved;
    std::vector<double> x;              // filled only when Solved
    std::vector<std::vector<double>> a; // the matrix as the run left it
    // LinearDependence: the pair of rows that stopped the screen, and its truncated difference.
    std::size_t first_row = 0, second_row = 0;
    std::int32_t difference = 0;
    // ZeroPivot: the step that stopped the elimination.
    std::size_t zero_step = 0;
    // The pivot row of each step (the last one: itself), as far as the elimination got.
    std::vector<std::size_t> pivots;
};

// A difference of two entries, rounded to a double, truncated toward zero to an int32;
// out-of-range differences saturate.
inline std::int32_t truncated_difference(double upper, double lower) {
    const double d = upper - lower;
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// True when some pair of rows has every truncated difference equal to the first one; the
// first such pair in the order visited goes to res.
inline bool rows_linearly_dependent(const std::vector<std::vector<double>>& A, Result& res) {
    const std::size_t n = A.size();
    for (std::size_t k = 0; k + 1 < n; ++k) {
        for (std::size_t r = k + 1; r < n; ++r) {
            const std::int32_t d0 = truncated_difference(A[r][0], A[k][0]);
            bool passes = false;
            for (std::size_t c = 1; c < n; ++c) {
                if (truncated_difference(A[r][c], A[k][c]) != d0) {
                    passes = true;
                    break;
                }
            }
            if (!passes) {
                res.first_row = k;
                res.second_row = r;
                res.difference = d0;
                return true;
            }
        }
    }
    return false;
}

// a: n×n row-major, b: n entries. screen false: the elimination without the screen of the rows.
inline Result solve(std::size_t n, const std::vector<double>& a, const std::vector<double>& b,
                    bool screen = true) {
    Result res;
    std::vector<std::vector<double>> A(n);
    for (std::size_t r = 0; r < n; ++r) {
        A[r] = std::vector<double>(n);
        for (std::size_t c = 0; c < n; ++c)
            A[r][c] = a[r * n + c];
    }
    std::vector<double> B = b;

    if (screen && rows_linearly_dependent(A, res)) {
        res.outcome = solver::Outcome::LinearDependence;
        res.a = A;
        return res;
    }

    for (std::size_t k = 0; k + 1 < n; ++k) {
        std::size_t p = k;
        double cand = 0.0;
        for (std::size_t r = n; r-- > k;) {
            if (std::fabs(A[r][k]) > std::fabs(cand)) {
                cand = A[r][k];
                p = r;
            }
        }
        res.pivots.push_back(p);
        for (std::size_t c = 0; c < n; ++c) {
            const double t = A[k][c];
            A[k][c] = A[p][c];
            A[p][c] = t;
        }
        const double t = B[k];
        B[k] = B[p];
        B[p] = t;

        for (std::size_t i = k + 1; i < n; ++i) {
            if (A[k][k] == 0.0) {
                res.outcome = solver::Outcome::ZeroPivot;
                res.zero_step = k;
                res.a = A;
                return res;
            }
            const double m = A[i][k] / A[k][k];
            B[i] = std::fma(-m, B[k], B[i]);
            for (std::size_t j = k + 1; j < n; ++j)
                A[i][j] = std::fma(-m, A[k][j], A[i][j]);
            A[i][k] = m;
        }
    }

    if (n > 0) res.pivots.push_back(n - 1);
    std::vector<double> X(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = 0.0;
        for (std::size_t j = k + 1; j < n; ++j)
            s = std::fma(A[k][j], X[j], s);
        X[k] = (B[k] - s) / A[k][k];
    }
    res.x = X;
    res.a = A;
    return res;
}

} // namespace reference
