#include "SolveGrids.h"

#include "Announce.h"
#include "Dialogs.h"
#include "Grids.h"
#include "SysUtils.h"
#include "Texts.h"
#include "linear_system.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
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

// Runs body(first, last) over row ranges on several threads when the work is large.
template <class Body> void forRows(std::size_t n, std::size_t cellsPerRow, Body body) {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = n * cellsPerRow < kParallelCells ? 1 : std::min<std::size_t>(hw, n);
    if (threads <= 1) {
        body(std::size_t{0}, n);
        return;
    }
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    const std::size_t chunk = (n + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t first = std::min(n, t * chunk), last = std::min(n, first + chunk);
        pool.emplace_back([=] { body(first, last); });
    }
    body(0, std::min(n, chunk));
}

std::unique_ptr<double[]> allocate(std::size_t count, std::size_t n) {
    try {
        return std::unique_ptr<double[]>(new double[count]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(texts::kOutOfMemoryForOrderNeeding.arg(n).arg(
            static_cast<double>(count) * sizeof(double) / (1 << 20), 0, 'f', 0));
    }
}

// Rows and columns per tile when A's cells are read.
constexpr std::size_t kTile = 64;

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
    forRows(n, n + 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            rhs[r] = readB(gridB, r);
            residual[r] = -rhs[r];
        }
        for (std::size_t r0 = first; r0 < last; r0 += kTile)
            readRows(gridA, n, r0, std::min(last, r0 + kTile),
                     [&](std::size_t r, std::size_t c, double v) {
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

} // namespace

SolveResult SolveGrids(int order, const TStringGrid& gridA, const TStringGrid& gridB,
                       TStringGrid& gridX) {
    if (order <= 0) return {};
    const auto n = static_cast<std::size_t>(order);
    // n² + 2n doubles; n is below 2^31, so n² fits but the byte count may not.
    const std::size_t cells = n * n + 2 * n;
    if (cells > std::numeric_limits<std::size_t>::max() / sizeof(double))
        throw EOutOfMemory(texts::kOutOfMemoryForOrder.arg(order));

    BusyCursor busy(order >= kBusyOrder);
    RunProgress progress;
    std::unique_ptr<double[]> storage;
    Outcome outcome = Outcome::Solved;
    Report report;
    bool finite = false;
    std::vector<QString> texts;
    Check check{};
    double rcond = 0;

    // Everything but touching the window; on another thread for a large system.
    const auto work = [&] {
        storage = allocate(cells, n);
        double* a = storage.get();
        double* b = a + n * n;
        double* x = b + n;

        std::atomic<std::size_t> rowsRead{0};
        forRows(n, n + 1, [&](std::size_t first, std::size_t last) {
            for (std::size_t r0 = first; r0 < last && !progress.core.Cancelled(); r0 += kTile) {
                const std::size_t r1 = std::min(last, r0 + kTile);
                readRows(gridA, n, r0, r1,
                         [a, n](std::size_t r, std::size_t c, double v) { a[r * n + c] = v; });
                for (std::size_t r = r0; r < r1; ++r)
                    b[r] = readB(gridB, r);
                const std::size_t done =
                    rowsRead.fetch_add(r1 - r0, std::memory_order_relaxed) + (r1 - r0);
                progress.Reading(double(done) / double(n));
            }
        });
        if (progress.core.Cancelled()) return;

        progress.Solving();
        const std::optional<Outcome> result = solve(n, a, b, x, 0, progress.core, report);
        if (!result) return;
        outcome = *result;
        if (outcome != Outcome::Solved) return;

        // An elimination that overflowed is an overflow even when x came out finite.
        finite = !report.eliminated_non_finite &&
                 std::all_of(x, x + n, [](double v) { return std::isfinite(v); });
        if (!finite) return;
        progress.Estimating();
        rcond = reciprocal_condition(n, a, report);
        progress.Writing();
        texts.resize(n);
        for (std::size_t r = 0; r < n; ++r)
            texts[r] = FloatToStr(x[r]);
        check = residualCheck(gridA, gridB, n, x);
    };

    if (order >= kProgressOrder) {
        const auto poll = [&progress] { return progress.State(); };
        if (!platform::RunWithProgress(work, poll, [&progress] { progress.core.Cancel(); }))
            return {};
    } else {
        work();
    }

    switch (outcome) {
    case Outcome::LinearDependence: {
        const Report::DependentPair& pair = *report.dependent;
        ShowMessage(texts::kLinearDependence, texts::kLinearDependenceDetails.arg(pair.first + 1)
                                                  .arg(pair.second + 1)
                                                  .arg(pair.difference));
        return {};
    }
    case Outcome::ZeroPivot: {
        const Report::ZeroColumn& zero = *report.zero_pivot;
        ShowMessage(texts::kZeroPivot,
                    texts::kZeroPivotDetails.arg(zero.step + 1).arg(zero.column + 1).arg(n));
        return {};
    }
    case Outcome::Solved:
        break;
    }

    // The last pivot is never tested before the division; an infinite or undefined answer
    // is reported rather than written into the grid.
    if (!finite) {
        if (report.last_pivot_zero) throw EZeroDivide(texts::kLastPivotZeroAtStep.arg(n));
        throw EOverflow(texts::kOverflow);
    }

    const QString tip = checkText(n, check, rcond);
    const bool warn = untrustworthy(n, rcond, check.backwardError);
    // With the values, so that hovering shows every digit where a text rounds its value.
    const double* x = storage.get() + n * n + n;
    gridX.SetColumnTexts(0, texts, std::vector<double>(x, x + n));
    gridX.setToolTip(tip);
    gridX.setAccessibleDescription(tip);
    // Writing the answer cleared the tint of the one before.
    gridX.SetWarning(warn);
    // The focus is elsewhere, on the solve button as a rule: a screen reader hears the outcome
    // as a notification.
    platform::Announce(&gridX, tip);
    return {true, warn, rcond, check.backwardError};
}

} // namespace solver
