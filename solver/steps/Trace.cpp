#include "steps/Trace.h"

#include <cmath>
#include <limits>

namespace steps {
namespace {

// The row check's difference: upper − lower rounded to a double, truncated toward zero,
// saturated to the int32 range; NaN counts as 0.
std::int32_t truncatedDifference(double upper, double lower) {
    const double d = upper - lower;
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// Fills trace.pairs; false when a pair stops the check.
bool checkRows(const Matrix<double>& a, std::size_t n, Trace& trace) {
    for (std::size_t k = 0; k + 1 < n; ++k) {
        for (std::size_t r = k + 1; r < n; ++r) {
            PairCheck pair;
            pair.upper = k;
            pair.lower = r;
            const std::int32_t d0 = truncatedDifference(a[r][0], a[k][0]);
            pair.differences.push_back(d0);
            for (std::size_t c = 1; c < n && !pair.passed; ++c) {
                const std::int32_t d = truncatedDifference(a[r][c], a[k][c]);
                pair.differences.push_back(d);
                pair.passed = d != d0;
            }
            trace.pairs.push_back(std::move(pair));
            if (!trace.pairs.back().passed) return false;
        }
    }
    return true;
}

exact::Rational absOf(const exact::Rational& v) {
    exact::Rational r;
    fmpq_abs(r.get(), v.get());
    return r;
}

exact::Rational quotient(const exact::Rational& p, const exact::Rational& q) {
    exact::Rational r;
    fmpq_div(r.get(), p.get(), q.get());
    return r;
}

// v − m·w
exact::Rational minusProduct(const exact::Rational& v, const exact::Rational& m,
                             const exact::Rational& w) {
    exact::Rational r = v;
    fmpq_submul(r.get(), m.get(), w.get());
    return r;
}

// The exact track's step k along the doubles' pivot row p: notes where the two part, then the
// exchange and the row operations. False when its pivot is exactly 0 and it stops.
bool exactStep(Matrix<exact::Rational>& e, std::size_t n, std::size_t p, EliminationStep& step) {
    const std::size_t k = step.k;
    std::vector<exact::Rational> candidates;
    for (std::size_t r = k; r < n; ++r)
        candidates.push_back(e[r][k]);
    // The program's rule on the exact values: bottom row first, only a strictly greater
    // magnitude replaces the candidate.
    std::size_t q = k;
    exact::Rational best;
    for (std::size_t r = n; r-- > k;) {
        const exact::Rational m = absOf(e[r][k]);
        if (fmpq_cmp(m.get(), best.get()) > 0) {
            best = m;
            q = r;
        }
    }
    if (q != p) step.notes.wouldPivot = q;
    for (std::size_t r = k; r < n; ++r)
        if (candidates[r - k].isZero() && step.candidates[r - k] != 0)
            step.notes.zerosMissed.push_back(r);
    step.exactCandidates = std::move(candidates);

    std::swap(e[k], e[p]);
    step.exactChanged.assign(n, std::vector<bool>(n + 1, false));
    if (p != k)
        for (std::size_t c = 0; c <= n; ++c)
            step.exactChanged[k][c] = step.exactChanged[p][c] = !(e[k][c] == e[p][c]);
    if (step.zeroPivot) {
        step.notes.pivotNotZero = !best.isZero();
        step.exactAfter = e;
        return false;
    }
    if (e[k][k].isZero()) {
        step.notes.pivotExactlyZero = true;
        step.exactAfter = e;
        return false;
    }
    for (std::size_t i = k + 1; i < n; ++i) {
        const exact::Rational m = quotient(e[i][k], e[k][k]);
        for (std::size_t j = k + 1; j <= n; ++j) {
            exact::Rational v = minusProduct(e[i][j], m, e[k][j]);
            if (!(v == e[i][j])) step.exactChanged[i][j] = true;
            e[i][j] = std::move(v);
        }
        if (!e[i][k].isZero()) step.exactChanged[i][k] = true;
        e[i][k] = exact::Rational();
        step.operations[i - k - 1].exactMultiplier = m;
    }
    step.exactAfter = e;
    return true;
}

} // namespace

Trace TraceSolve(std::size_t n, const double* a, const double* b, bool screen,
                 const exact::RationalMatrix* exactA, const exact::RationalMatrix* exactB) {
    Trace trace;
    trace.n = n;
    trace.screened = screen;
    Matrix<double> m(n, std::vector<double>(n + 1));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c)
            m[r][c] = a[r * n + c];
        m[r][n] = b[r];
    }
    trace.start = m;
    std::optional<Matrix<exact::Rational>> e;
    if (exactA && exactB) {
        e.emplace(n, std::vector<exact::Rational>(n + 1));
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t c = 0; c < n; ++c)
                (*e)[r][c] = exactA->value(r, c);
            (*e)[r][n] = exactB->value(r, 0);
        }
        trace.exactStart = e;
    }
    bool exactRuns = e.has_value();

    // Without the check the pairs are still compared, to show what it would have said.
    if (!checkRows(m, n, trace) && screen) {
        trace.outcome = solver::Outcome::LinearDependence;
        return trace;
    }

    // The elimination as the program defines it; the entries below the diagonal that it no
    // longer reads are shown as the zeros the row operations make of them.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        EliminationStep step;
        step.k = k;
        std::size_t p = k;
        double cand = 0.0;
        for (std::size_t r = n; r-- > k;) {
            step.candidates.insert(step.candidates.begin(), m[r][k]);
            if (std::fabs(m[r][k]) > std::fabs(cand)) {
                cand = m[r][k];
                p = r;
            }
        }
        step.pivot = p;
        if (cand != 0)
            for (std::size_t r = k; r < n; ++r)
                if (std::fabs(m[r][k]) == std::fabs(cand)) step.tied.push_back(r);
        if (step.tied.size() < 2) step.tied.clear();

        step.changed.assign(n, std::vector<bool>(n + 1, false));
        // The exchange of all n columns and of B, made also when p = k, where it changes nothing.
        for (std::size_t c = 0; c <= n; ++c) {
            const double t = m[k][c];
            m[k][c] = m[p][c];
            m[p][c] = t;
            if (p != k) step.changed[k][c] = step.changed[p][c] = m[k][c] != m[p][c];
        }
        step.zeroPivot = m[k][k] == 0.0;
        if (!step.zeroPivot) {
            for (std::size_t i = k + 1; i < n; ++i) {
                const double mult = m[i][k] / m[k][k];
                step.operations.push_back({i, mult, std::nullopt});
                const double bi = std::fma(-mult, m[k][n], m[i][n]);
                step.changed[i][n] = step.changed[i][n] || bi != m[i][n];
                m[i][n] = bi;
                for (std::size_t j = k + 1; j < n; ++j) {
                    const double v = std::fma(-mult, m[k][j], m[i][j]);
                    step.changed[i][j] = step.changed[i][j] || v != m[i][j];
                    m[i][j] = v;
                }
                step.changed[i][k] = step.changed[i][k] || m[i][k] != 0.0;
                m[i][k] = 0.0;
            }
        }
        step.after = m;
        if (exactRuns) {
            exactRuns = exactStep(*e, n, p, step);
            if (!exactRuns && !step.zeroPivot) trace.exactStoppedAt = k;
        }
        const bool refused = step.zeroPivot;
        trace.steps.push_back(std::move(step));
        if (refused) {
            trace.outcome = solver::Outcome::ZeroPivot;
            return trace;
        }
    }

    // The exact track divides by its last pivot only when it is not 0.
    if (exactRuns && n > 0 && (*e)[n - 1][n - 1].isZero()) {
        exactRuns = false;
        trace.exactStoppedAt = n - 1;
    }
    trace.x.assign(n, 0.0);
    if (exactRuns) trace.exactX.assign(n, exact::Rational());
    for (std::size_t k = n; k-- > 0;) {
        BackStep back;
        back.k = k;
        double s = 0.0;
        for (std::size_t j = k + 1; j < n; ++j) {
            back.coefficients.push_back(m[k][j]);
            s = std::fma(m[k][j], trace.x[j], s);
        }
        back.b = m[k][n];
        back.s = s;
        back.pivot = m[k][k];
        back.x = (m[k][n] - s) / m[k][k];
        trace.x[k] = back.x;
        if (exactRuns) {
            const Matrix<exact::Rational>& u = *e;
            exact::Rational es;
            for (std::size_t j = k + 1; j < n; ++j) {
                back.exactCoefficients.push_back(u[k][j]);
                fmpq_addmul(es.get(), u[k][j].get(), trace.exactX[j].get());
            }
            exact::Rational numerator = u[k][n];
            fmpq_sub(numerator.get(), numerator.get(), es.get());
            back.exactB = u[k][n];
            back.exactS = es;
            back.exactPivot = u[k][k];
            trace.exactX[k] = quotient(numerator, u[k][k]);
            back.exactX = trace.exactX[k];
        }
        trace.back.push_back(std::move(back));
    }
    return trace;
}

} // namespace steps
