#include "SolveGrids.h"

#include "cells/Parallel.h"
#include "linear_system.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace solver {
namespace {

// Below this many cells the threads cost more than they save.
constexpr std::size_t kParallelCells = 1 << 16;
// Systems from this order on take long enough to deserve a busy cursor.
constexpr int kBusyOrder = 300;
// From this order on the solve runs beside the event loop, with a progress window when it
// lasts; below it, a solve is over long before the window could show.
constexpr int kProgressOrder = 500;

class BusyCursor {
public:
    explicit BusyCursor(bool on) : on_(on && qGuiApp) {
        if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (on_) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on_;
};

// Rows and columns per tile when A's cells are read.
constexpr std::size_t kTile = 64;

// Calls rows(first, last) for the rows of the system in tiles of kTile, on all cores when the
// system is large. What a tile throws (out of memory for a long text) stops the tiles not yet
// begun and is thrown here once every thread has ended.
template <class Rows> void forRowTiles(std::size_t n, Rows rows) {
    const std::size_t tiles = (n + kTile - 1) / kTile;
    platform::ForEachPiece(
        tiles, [&](std::size_t t) { rows(t * kTile, std::min(n, (t + 1) * kTile)); },
        n * (n + 1) < kParallelCells ? 1 : 0);
}

std::unique_ptr<double[]> allocate(std::size_t count, std::size_t n) {
    try {
        return std::unique_ptr<double[]>(new double[count]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(texts::kOutOfMemoryForOrderNeeding.arg(n).arg(
            static_cast<double>(count) * sizeof(double) / (1 << 20), 0, 'f', 0));
    }
}

// Calls cell(r, c, value) for the cells of rows [first, last) of A, tile by tile, each column
// of a tile in increasing c: the grid keeps its cells by column and the system by row, so
// going either way alone would miss the cache at every cell.
template <class Cell>
void readRows(const TStringGrid& gridA, std::size_t n, std::size_t first, std::size_t last,
              Cell cell) {
    for (std::size_t c0 = 0; c0 < n; c0 += kTile) {
        const std::size_t c1 = std::min(n, c0 + kTile);
        for (std::size_t c = c0; c < c1; ++c)
            for (std::size_t r = first; r < last; ++r)
                cell(r, c,
                     StrToFloatDef(gridA.CellUtf8(static_cast<int>(c), static_cast<int>(r)), 0));
    }
}

double readB(const TStringGrid& gridB, std::size_t r) {
    return StrToFloatDef(gridB.CellUtf8(0, static_cast<int>(r)), 0);
}

struct Check {
    double residual;      // the largest |A·X − B| over the rows
    double backwardError; // the same relative to ‖A‖·‖X‖ + ‖B‖ (maximum norms)
};

// The elimination overwrote its copy of A, so the cells are read again.
Check residualCheck(const TStringGrid& gridA, const TStringGrid& gridB, std::size_t n,
                    const double* x) {
    std::vector<double> residual(n), rowNorm(n), rhs(n);
    forRowTiles(n, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            rhs[r] = readB(gridB, r);
            residual[r] = -rhs[r];
        }
        readRows(gridA, n, first, last, [&](std::size_t r, std::size_t c, double v) {
            residual[r] = std::fma(v, x[c], residual[r]);
            rowNorm[r] += std::fabs(v);
        });
        for (std::size_t r = first; r < last; ++r)
            residual[r] = std::fabs(residual[r]);
    });
    const auto maxAbs = [](const double* v, std::size_t count) {
        double m = 0;
        for (std::size_t i = 0; i < count; ++i)
            m = std::max(m, std::fabs(v[i]));
        return m;
    };
    const double worst = maxAbs(residual.data(), n);
    return {worst,
            backward_error(worst, maxAbs(rowNorm.data(), n), maxAbs(x, n), maxAbs(rhs.data(), n))};
}

QString conditionText(double rcond) {
    return rcond > 0 ? FloatToStrF(1 / rcond, 2) : texts::kInfiniteCondition;
}

// X's tooltip: a warning first when the answer is not to be trusted, then the check; the
// condition estimate beside the check otherwise.
QString checkText(std::size_t n, const Check& check, double rcond) {
    const QString residual = texts::kResidualCheck.arg(FloatToStrF(check.residual, 2),
                                                       FloatToStrF(check.backwardError, 2));
    if (!(rcond >= kRcondLimit))
        return texts::kNearlySingular.arg(conditionText(rcond)) + '\n' + residual;
    if (untrustworthy(n, rcond, check.backwardError))
        return texts::kInaccurateElimination.arg(FloatToStrF(check.backwardError, 2),
                                                 conditionText(rcond)) +
               '\n' + residual;
    return residual + '\n' + texts::kConditionEstimate.arg(conditionText(rcond));
}

// The run as the window reports it: reading the cells, the core's two phases, the condition
// estimate, writing.
class RunProgress {
public:
    Progress core;

    // Several threads read at once: only a report further on than the last one counts.
    void Reading(double fraction) noexcept {
        const int next = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 20);
        int seen = readPercent_.load(std::memory_order_relaxed);
        while (seen < next &&
               !readPercent_.compare_exchange_weak(seen, next, std::memory_order_relaxed)) {
        }
    }
    void Solving() noexcept { stage_.store(kSolving, std::memory_order_relaxed); }
    void Estimating() noexcept { stage_.store(kEstimating, std::memory_order_relaxed); }
    void Writing() noexcept { stage_.store(kWriting, std::memory_order_relaxed); }

    platform::ProgressState State() const {
        // Share of the whole run that each phase takes, roughly, for a large system.
        switch (stage_.load(std::memory_order_relaxed)) {
        case kReading:
            return {texts::kPhaseReading, readPercent_.load(std::memory_order_relaxed)};
        case kSolving: {
            const Progress::State now = core.Snapshot();
            if (now.phase == Phase::Checking)
                return {texts::kPhaseChecking, 20 + static_cast<int>(5 * now.fraction)};
            return {texts::kPhaseEliminating, 25 + static_cast<int>(68 * now.fraction)};
        }
        case kEstimating:
            return {texts::kPhaseEstimating, 93};
        default:
            return {texts::kPhaseWriting, 95};
        }
    }

private:
    enum { kReading, kSolving, kEstimating, kWriting };
    std::atomic<int> stage_{kReading};
    std::atomic<int> readPercent_{0};
};

// One solve of the grids' system: the steps that run beside the event loop (Compute), then
// what the window is told (Refusal, Answer).
class GridSolve {
public:
    GridSolve(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB)
        : n_(n), gridA_(gridA), gridB_(gridB) {}

    RunProgress progress;

    // Everything but touching the window; may run on another thread.
    void Compute() {
        storage_ = allocate(n_ * n_ + 2 * n_, n_);
        if (!readSystem()) return;
        progress.Solving();
        const std::optional<Outcome> result = solve(n_, a(), b(), x(), 0, progress.core, report_);
        if (!result) return;
        outcome_ = *result;
        if (outcome_ != Outcome::Solved) return;
        // An elimination that overflowed is an overflow even when x came out finite.
        finite_ = !report_.eliminated_non_finite &&
                  std::all_of(x(), x() + n_, [](double v) { return std::isfinite(v); });
        if (!finite_) return;
        progress.Estimating();
        rcond_ = reciprocal_condition(n_, a(), report_);
        progress.Writing();
        texts_.resize(n_);
        for (std::size_t r = 0; r < n_; ++r)
            texts_[r] = FloatToStr(x()[r]);
        check_ = residualCheck(gridA_, gridB_, n_, x());
    }

    // Shows why the system is refused; false when it is not.
    bool ShowRefusal() const {
        switch (outcome_) {
        case Outcome::LinearDependence: {
            const Report::DependentPair& pair = *report_.dependent;
            ShowMessage(texts::kLinearDependence,
                        texts::kLinearDependenceDetails.arg(pair.first + 1)
                            .arg(pair.second + 1)
                            .arg(pair.difference));
            return true;
        }
        case Outcome::ZeroPivot: {
            const Report::ZeroColumn& zero = *report_.zero_pivot;
            ShowMessage(texts::kZeroPivot,
                        texts::kZeroPivotDetails.arg(zero.step + 1).arg(zero.column + 1).arg(n_));
            return true;
        }
        case Outcome::Solved:
            break;
        }
        return false;
    }

    // Writes X and its check, or throws when the answer is not finite.
    SolveResult WriteAnswer(TStringGrid& gridX) const {
        // The last pivot is never tested before the division; an infinite or undefined answer
        // is reported rather than written into the grid.
        if (!finite_) {
            if (report_.last_pivot_zero) throw EZeroDivide(texts::kLastPivotZeroAtStep.arg(n_));
            throw EOverflow(texts::kOverflow);
        }
        const QString tip = checkText(n_, check_, rcond_);
        const bool warn = untrustworthy(n_, rcond_, check_.backwardError);
        // With the values, so that hovering shows every digit where a text rounds its value.
        gridX.SetColumnTexts(0, texts_, std::vector<double>(x(), x() + n_));
        gridX.setToolTip(tip);
        gridX.setAccessibleDescription(tip);
        // Writing the answer cleared the tint of the one before.
        gridX.SetWarning(warn);
        return {true, warn, rcond_, check_.backwardError};
    }

private:
    double* a() const { return storage_.get(); }
    double* b() const { return storage_.get() + n_ * n_; }
    double* x() const { return storage_.get() + n_ * n_ + n_; }

    // A and B into the system, on all cores for a large one; false when cancelled.
    bool readSystem() {
        double* const a = this->a();
        double* const b = this->b();
        const std::size_t n = n_;
        std::atomic<std::size_t> rowsRead{0};
        forRowTiles(n, [&](std::size_t first, std::size_t last) {
            if (progress.core.Cancelled()) return;
            readRows(gridA_, n, first, last,
                     [a, n](std::size_t r, std::size_t c, double v) { a[r * n + c] = v; });
            for (std::size_t r = first; r < last; ++r)
                b[r] = readB(gridB_, r);
            const std::size_t done =
                rowsRead.fetch_add(last - first, std::memory_order_relaxed) + (last - first);
            progress.Reading(double(done) / double(n));
        });
        return !progress.core.Cancelled();
    }

    const std::size_t n_;
    const TStringGrid& gridA_;
    const TStringGrid& gridB_;
    std::unique_ptr<double[]> storage_;
    Outcome outcome_ = Outcome::Solved;
    Report report_;
    bool finite_ = false;
    std::vector<QString> texts_;
    Check check_{};
    double rcond_ = 0;
};

} // namespace

SolveResult SolveGrids(int order, const TStringGrid& gridA, const TStringGrid& gridB,
                       TStringGrid& gridX) {
    if (order <= 0) return {};
    const auto n = static_cast<std::size_t>(order);
    // n² + 2n doubles; n is below 2^31, so n² fits but the byte count may not.
    if (n * n + 2 * n > std::numeric_limits<std::size_t>::max() / sizeof(double))
        throw EOutOfMemory(texts::kOutOfMemoryForOrder.arg(order));

    BusyCursor busy(order >= kBusyOrder);
    GridSolve run(n, gridA, gridB);
    if (order >= kProgressOrder) {
        RunProgress& progress = run.progress;
        if (!platform::RunWithProgress([&run] { run.Compute(); },
                                       [&progress] { return progress.State(); },
                                       [&progress] { progress.core.Cancel(); }))
            return {};
    } else {
        run.Compute();
    }
    if (run.ShowRefusal()) return {};
    return run.WriteAnswer(gridX);
}

} // namespace solver
