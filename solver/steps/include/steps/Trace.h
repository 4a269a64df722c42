#pragma once
// The solve of a small system step by step, as the program runs it: the row check's pairs, each
// elimination step's pivot candidates, exchange and row operations with the augmented matrix
// [A | B] after it, and the back substitution. The doubles are those of solver::solve, bit for
// bit; beside them, when the system's exact values are given, the same steps in fractions
// along the same pivot rows.

#include "exact/flint.h"
#include "linear_system.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace steps {

// The largest order whose steps are traced: ten equations still read on a page.
inline constexpr std::size_t kMaxOrder = 10;

// An augmented matrix [A | B]: n rows of n + 1 entries, B last.
template <class T> using Matrix = std::vector<std::vector<T>>;

// One pair of rows the row check compared: rows `upper` < `lower` (0-based), their truncated
// differences d_0, d_1, … as far as the check read them (to the first that differs from d_0,
// or all n when the pair stopped the check).
struct PairCheck {
    std::size_t upper = 0, lower = 0;
    std::vector<std::int32_t> differences;
    bool passed = false;
};

// Row `row` − multiplier·(pivot row) → row `row`.
struct RowOperation {
    std::size_t row = 0;
    double multiplier = 0;
    std::optional<exact::Rational> exactMultiplier; // with the exact track, while it runs
};

// What the exact track says of a step where the doubles and the fractions part.
struct ExactNotes {
    // The exact track would take another pivot row (the largest exact magnitude, the lowest row
    // among equals); the doubles' row is followed all the same.
    std::optional<std::size_t> wouldPivot;
    // Candidate rows whose exact value is 0 while the double is not.
    std::vector<std::size_t> zerosMissed;
    // The pivot is exactly 0 although its double is not: the exact track stops here.
    bool pivotExactlyZero = false;
    // The doubles refused on a column of zeros that is not all zero exactly.
    bool pivotNotZero = false;
};

// Elimination step `k` (0-based): the column's candidates in rows k … n−1 before the exchange,
// the row chosen, and what it did.
struct EliminationStep {
    std::size_t k = 0;
    std::vector<double> candidates; // candidates[r − k] = a[r][k]
    std::size_t pivot = 0;
    // Rows k … n−1 whose |a[r][k]| equals the pivot's (more than one: the tie rule chose).
    std::vector<std::size_t> tied;
    // Every candidate was 0: the solve refused here, before any row operation.
    bool zeroPivot = false;
    std::vector<RowOperation> operations;
    Matrix<double> after; // [A | B] after the step, the eliminated entries of column k as 0
    Matrix<bool> changed; // the entries that the step changed, the exchange included
    std::optional<std::vector<exact::Rational>> exactCandidates; // rows k … n−1
    std::optional<Matrix<exact::Rational>> exactAfter;
    Matrix<bool> exactChanged;
    ExactNotes notes;
};

// x[k] = (b[k] − s) / a[k][k] with s = Σ a[k][j]·x[j] over j = k+1 … n−1, in increasing j.
struct BackStep {
    std::size_t k = 0;
    double b = 0, s = 0, pivot = 0, x = 0;
    std::vector<double> coefficients; // a[k][j] for j = k+1 … n−1
    // The exact track's values, when it reached the back substitution.
    std::optional<exact::Rational> exactB, exactS, exactPivot, exactX;
    std::vector<exact::Rational> exactCoefficients;
};

struct Trace {
    std::size_t n = 0;
    bool screened = true; // false: solved without the row check, as the user asked
    solver::Outcome outcome = solver::Outcome::Solved;
    Matrix<double> start;
    std::optional<Matrix<exact::Rational>> exactStart;
    // In the check's order; the last one stopped it on a refusal. Without the check, the
    // pairs it would have compared, though nothing stopped.
    std::vector<PairCheck> pairs;
    std::vector<EliminationStep> steps;
    std::vector<BackStep> back; // in the order computed: k = n−1 first
    std::vector<double> x;      // Solved: the answer, as solver::solve gives it
    // Solved with the exact track: the exact answer along the doubles' pivots; empty when the
    // exact track stopped at a pivot that is exactly 0.
    std::vector<exact::Rational> exactX;
    // The step (0-based) at which the exact track stopped on an exact zero pivot, if it did.
    std::optional<std::size_t> exactStoppedAt;

    bool HasExact() const { return exactStart.has_value(); }
};

// The run of solver::solve (screen true) or solver::solve_unscreened (screen false) on the
// system of order n ≤ kMaxOrder: a is n×n row-major, b n entries. exactA/exactB: the exact
// values of the same cells (n×n and n×1), or null for no exact track.
Trace TraceSolve(std::size_t n, const double* a, const double* b, bool screen,
                 const exact::RationalMatrix* exactA = nullptr,
                 const exact::RationalMatrix* exactB = nullptr);

} // namespace steps
