#include "solver/linear_system.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace solver {
namespace {

std::int32_t truncated_difference(double upper, double lower) {
    const double d = upper - lower;
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

bool rows_linearly_dependent(std::size_t n, const double* a) {
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double* rk = a + k * n;
        for (std::size_t r = k + 1; r < n; ++r) {
            const double* rr = a + r * n;
            const std::int32_t d0 = truncated_difference(rr[0], rk[0]);
            std::size_t c = 1;
            while (c < n && truncated_difference(rr[c], rk[c]) == d0)
                ++c;
            if (c == n) return true;
        }
    }
    return false;
}

} // namespace

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned /*threads*/) {
    if (n == 0) return Outcome::Solved;
    if (rows_linearly_dependent(n, a)) return Outcome::LinearDependence;

    for (std::size_t k = 0; k + 1 < n; ++k) {
        std::size_t p = k;
        double cand = 0.0;
        for (std::size_t r = n; r-- > k;) {
            if (std::fabs(a[r * n + k]) > std::fabs(cand)) {
                cand = a[r * n + k];
                p = r;
            }
        }
        if (p != k) {
            for (std::size_t c = 0; c < n; ++c)
                std::swap(a[k * n + c], a[p * n + c]);
            std::swap(b[k], b[p]);
        }
        const double* rk = a + k * n;
        if (rk[k] == 0.0) return Outcome::ZeroPivot;
        for (std::size_t i = k + 1; i < n; ++i) {
            double* ri = a + i * n;
            const double m = ri[k] / rk[k];
            b[i] = std::fma(-m, b[k], b[i]);
            for (std::size_t j = k + 1; j < n; ++j)
                ri[j] = std::fma(-m, rk[j], ri[j]);
            ri[k] = m;
        }
    }

    for (std::size_t k = n; k-- > 0;) {
        const double* rk = a + k * n;
        double s = 0.0;
        for (std::size_t j = k + 1; j < n; ++j)
            s = std::fma(rk[j], x[j], s);
        x[k] = (b[k] - s) / rk[k];
    }
    return Outcome::Solved;
}

} // namespace solver
