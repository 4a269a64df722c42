#pragma once
// The numerical core: screens, eliminates and back-substitutes a square system A·X = B.
// Standard C++ only; safe to call from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace solver {

enum class Outcome { Solved, LinearDependence, ZeroPivot };

// The core's two phases, in the order they run.
enum class Phase { Checking, Eliminating };

// A long solve reports how far it has got, and can be asked to stop, from another thread.
class Progress {
public:
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

    // fraction: of the phase, from 0 to 1. Phases come in order and several threads may
    // report at once, so only a report further on than the last one counts.
    void Report(Phase phase, double fraction) noexcept {
        const int permille =
            fraction <= 0 ? 0 : (fraction >= 1 ? 1000 : static_cast<int>(fraction * 1000));
        const int next = static_cast<int>(phase) * 1001 + permille;
        int seen = state_.load(std::memory_order_relaxed);
        while (seen < next &&
               !state_.compare_exchange_weak(seen, next, std::memory_order_relaxed)) {
        }
    }
    struct State {
        Phase phase;
        double fraction; // of the phase
    };
    // Phase and fraction read together: read one by one, a report between the two reads
    // would pair the end of one phase with the fraction of the next.
    State Snapshot() const noexcept {
        const int v = state_.load(std::memory_order_relaxed);
        return {static_cast<Phase>(v / 1001), v % 1001 / 1000.0};
    }
    Phase CurrentPhase() const noexcept { return Snapshot().phase; }
    double Fraction() const noexcept { return Snapshot().fraction; }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> state_{0}; // phase × 1001 + permille of the phase
};

// Where a run stopped, and what the checks of its answer need: filled by the overloads of solve
// that take one. Fields that do not belong to the outcome keep their initial values.
struct Report {
    // LinearDependence: the first pair of rows in the order the screen visits them (0-based,
    // first < second) whose truncated differences are all equal to `difference`.
    struct DependentPair {
        std::size_t first = 0, second = 0;
        std::int32_t difference = 0;
    };
    std::optional<DependentPair> dependent;

    // ZeroPivot: the elimination step (0-based) at which every candidate of column `column`, in
    // rows step … n−1, was zero. A step's candidates stand in the column of its own index, so
    // the two are equal; both are given so that neither has to be inferred.
    struct ZeroColumn {
        std::size_t step = 0, column = 0;
    };
    std::optional<ZeroColumn> zero_pivot;

    // Solved: whether the last pivot (U's last diagonal entry, which back substitution divides
    // by untested) is zero, and whether any entry of the eliminated matrix (L's multipliers or
    // U) is infinite or NaN: the elimination overflowed, even when x came out finite.
    bool last_pivot_zero = false;
    bool eliminated_non_finite = false;

    // Solved: what the condition estimate needs. a then holds L (unit lower triangle, its
    // multipliers below the diagonal) and U with P·A = L·U, where P exchanges rows k and
    // pivots[k] for k = 0, 1, … n−1 in turn; a_norm1 is ‖A‖₁ of the system as it was given.
    std::vector<std::size_t> pivots;
    double a_norm1 = 0;

    // Solved: the condition estimate's first two solves, which the elimination makes beside
    // b's, n entries each: A⁻¹ applied to the vector of 1/n, and to the vector of alternating
    // signs 1, −(1 + 1/(n−1)), 1 + 2/(n−1), … that checks the estimate. Each is eliminated
    // as b is, and U is undone for them by blocks, as for the estimate's later vectors.
    std::vector<double> estimate_first, estimate_check;

    // Solved with the factors finite, on more than one thread: reciprocal_condition's result,
    // which the other threads made while one back-substituted; reciprocal_condition returns it.
    std::optional<double> rcond;
};

// a: n×n, row-major; b: n entries. Both are working storage and are overwritten:
// after a run that reached back substitution, a holds the eliminated matrix (its
// diagonal and upper triangle are the U of the elimination, row order as pivoted).
// x receives the n solution values, and only when the outcome is Solved.
// threads: 0 takes the machine's hardware threads, but no more than the order can keep busy
// (one below order 300). A count given is taken as it is below order 1500 and cut to what the
// order can keep busy from there. Every count gives the same bits; only the time differs.
Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads = 0);

// As above, reporting the Checking and Eliminating phases to progress and stopping soon after
// progress.Cancel(); a cancelled run gives nothing and leaves x untouched.
std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress);

// Both again, saying in `report` where the run stopped or what its answer rests on. Outcome
// and bits are those of the overloads above.
Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads, Report& report);
std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress, Report& report);

// The same run without the screen of the rows: for a system that the user asks to have solved
// although the screen would refuse it. A zero pivot still refuses (Outcome::ZeroPivot).
std::optional<Outcome> solve_unscreened(std::size_t n, double* a, double* b, double* x,
                                        unsigned threads, Progress& progress, Report& report);

// The reciprocal of the 1-norm condition number, 1 / (‖A‖₁·‖A⁻¹‖₁), from the factors that a
// solved run with a report left in lu: ‖A⁻¹‖₁ is estimated as LAPACK's dgecon does (Hager's
// method with Higham's refinements, a handful of solves with the factors: O(n²)). The estimate
// of ‖A⁻¹‖₁ is a lower bound, in practice within a factor of 3 of it. 0 when U has a zero on
// its diagonal or the solves overflow. threads as for solve: every count gives the same bits.
// When the solve made it already (report.rcond, on several threads), returns that at once.
double reciprocal_condition(std::size_t n, const double* lu, const Report& report,
                            unsigned threads = 0);

// The normwise backward error of x as an answer to A·x = b in the maximum norm,
// ‖b − A·x‖∞ / (‖A‖∞·‖x‖∞ + ‖b‖∞): the smallest relative change of A and b of which x is the
// exact answer. a is the system as given (row-major), not the factors. 0 when A, x and b are 0.
double backward_error(std::size_t n, const double* a, const double* b, const double* x);
// The same from the largest residual |b − A·x| and the three maximum norms, for callers that
// hold A in another form.
double backward_error(double residual, double a_norm, double x_norm, double b_norm);

// An answer not to be trusted: the matrix is singular to machine precision (rcond below the
// machine epsilon, where Octave and MATLAB warn too), or x is not the exact answer of any system
// near A·x = b (a backward error above backward_error_limit(n)). Elimination with partial
// pivoting stays well below that limit unless its growth gets out of hand: the rounding of its
// n-term sums alone can reach about n epsilons, and on well-conditioned orthogonal systems of
// order 5000 it reaches some 600.
inline constexpr double kRcondLimit = std::numeric_limits<double>::epsilon();
constexpr double backward_error_limit(std::size_t n) {
    return double(n < 256 ? 256 : n) * std::numeric_limits<double>::epsilon();
}
constexpr bool untrustworthy(std::size_t n, double rcond, double backward_error) {
    return !(rcond >= kRcondLimit) || !(backward_error <= backward_error_limit(n));
}

} // namespace solver
