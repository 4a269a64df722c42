#pragma once
// A long solve reports how far it has got, and can be asked to stop, from another thread.

#include "solver/linear_system.h"

#include <atomic>
#include <cstddef>
#include <optional>

namespace solver {

enum class Phase { Reading, Checking, Eliminating, Writing };

class Progress {
public:
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

    // fraction: of the phase, from 0 to 1.
    void Report(Phase phase, double fraction) noexcept {
        phase_.store(phase, std::memory_order_relaxed);
        permille_.store(static_cast<int>(fraction * 1000), std::memory_order_relaxed);
    }
    Phase CurrentPhase() const noexcept { return phase_.load(std::memory_order_relaxed); }
    double Fraction() const noexcept { return permille_.load(std::memory_order_relaxed) / 1000.0; }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<Phase> phase_{Phase::Reading};
    std::atomic<int> permille_{0};
};

// As solve(), reporting the Checking and Eliminating phases to progress and stopping soon after
// progress.Cancel(); a cancelled run gives nothing and leaves x untouched.
std::optional<Outcome> solve(std::size_t n, double* a, double* b, double* x, unsigned threads,
                             Progress& progress);

} // namespace solver
