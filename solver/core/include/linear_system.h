#pragma once
// The numerical core: screens, eliminates and back-substitutes a square system A·X = B.
// Standard C++ only; safe to call from any thread.

#include <atomic>
#include <cstddef>
#include <optional>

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

} // namespace solver
