#include "SolveGrids.h"

#include "ExactAnswer.h"
#include "StepsTrace.h"
#include "cells/Parallel.h"
#include "linear_system.h"
#include "memory/work_buffer.h"
#include "text/NumberGrammar.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Announce.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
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

solver::memory::WorkBuffer allocate(std::size_t count, std::size_t n) {
    try {
        return solver::memory::AllocateWork(count);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(texts::kOutOfMemoryForOrderNeeding.arg(n).arg(
            static_cast<double>(count) * sizeof(double) / (1 << 20), 0, 'f', 0));
    }
}

// The value of a cell's text: 0 for one that is not a number, which `notNumber` is told of
// unless the cell is blank (an empty cell is how people type 0).
template <class NotNumber> double cellValue(std::string_view text, NotNumber notNumber) {
    const double v = StrToFloatDef(text, std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(v)) return v;
    if (!platform::TrimNumberBlanks(text).empty()) notNumber(text);
    return 0;
}
constexpr auto kIgnore = [](std::string_view) {};

// Calls cell(r, c, value) for the cells of rows [first, last) of A, tile by tile, each column
// of a tile in increasing c: the grid keeps its cells by column and the system by row, so
// going either way alone would miss the cache at every cell. notNumber(r, c, text) hears of
// the cells that are not numbers.
template <class Cell, class NotNumber>
void readRows(const TStringGrid& gridA, std::size_t n, std::size_t first, std::size_t last,
              Cell cell, NotNumber notNumber) {
    for (std::size_t c0 = 0; c0 < n; c0 += kTile) {
        const std::size_t c1 = std::min(n, c0 + kTile);
        for (std::size_t c = c0; c < c1; ++c)
            for (std::size_t r = first; r < last; ++r)
                cell(r, c,
                     cellValue(gridA.CellUtf8(static_cast<int>(c), static_cast<int>(r)),
                               [&](std::string_view text) { notNumber(r, c, text); }));
    }
}

template <class NotNumber>
double readB(const TStringGrid& gridB, std::size_t r, NotNumber notNumber) {
    return cellValue(gridB.CellUtf8(0, static_cast<int>(r)), notNumber);
}

// The non-empty cells that are not numbers and count as 0: how many, and the first few in the
// order a user reads them (row by row, A's columns and then B). Found by several threads.
class ZeroCells {
public:
    explicit ZeroCells(std::size_t n) : n_(n) {}

    void Note(std::size_t row, std::size_t col, std::string_view text) {
        const std::size_t key = row * (n_ + 1) + col; // B is column n
        const std::lock_guard lock(mutex_);
        ++count_;
        if (first_.size() == kShown && key > first_.back().key) return;
        const auto at = std::lower_bound(first_.begin(), first_.end(), key,
                                         [](const Cell& c, std::size_t k) { return c.key < k; });
        first_.insert(at, {key, row, col, QString::fromUtf8(text.data(), qsizetype(text.size()))});
        if (first_.size() > kShown) first_.pop_back();
    }

    // The line that X's hint and the answer begin with; empty when every cell is a number.
    QString Line() const {
        if (count_ == 0) return {};
        QStringList cells;
        for (const Cell& c : first_) {
            // A cell's text is shown short: it is there to be found, not read.
            QString text = c.text.left(kTextChars);
            if (text.size() < c.text.size()) text += QStringLiteral("…");
            cells << (c.col == n_ ? texts::kZeroCellB.arg(c.row + 1).arg(text)
                                  : texts::kZeroCellA.arg(c.row + 1).arg(c.col + 1).arg(text));
        }
        if (count_ > first_.size()) cells << QStringLiteral("…");
        return texts::kZeroCells.arg(count_).arg(cells.join(QStringLiteral(", ")));
    }

private:
    static constexpr std::size_t kShown = 5;
    static constexpr qsizetype kTextChars = 20;
    struct Cell {
        std::size_t key, row, col;
        QString text;
    };
    const std::size_t n_;
    std::mutex mutex_;
    std::size_t count_ = 0;
    std::vector<Cell> first_;
};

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
            rhs[r] = readB(gridB, r, kIgnore);
            residual[r] = -rhs[r];
        }
        readRows(
            gridA, n, first, last,
            [&](std::size_t r, std::size_t c, double v) {
                residual[r] = std::fma(v, x[c], residual[r]);
                rowNorm[r] += std::fabs(v);
            },
            [](std::size_t, std::size_t, std::string_view) {});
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

// One solve of the grids' system: the steps that run beside the event loop (Compute, then
// ComputeExact), then what the window is told (ShowRefusal, WriteAnswer). screen false: the
// user asked to solve a system that the screen of the rows refused.
class GridSolve {
public:
    GridSolve(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB, bool screen)
        : n_(n), gridA_(gridA), gridB_(gridB), screen_(screen), zeroCells_(n) {}

    RunProgress progress;

    // Everything of the elimination but touching the window; may run on another thread.
    void Compute() {
        storage_ = allocate(n_ * n_ + 2 * n_, n_);
        if (!readSystem()) return;
        trace_ =
            TraceSteps(n_, gridA_, gridB_, a(), b(), screen_); // before a and b are overwritten
        progress.Solving();
        const std::optional<Outcome> result =
            screen_ ? solve(n_, a(), b(), x(), 0, progress.core, report_)
                    : solve_unscreened(n_, a(), b(), x(), 0, progress.core, report_);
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

    // The exact answer of the same system; `cancelled` is polled while it is worked out. May
    // run on another thread.
    void ComputeExact(const std::function<bool()>& cancelled, int timeLimitMs) {
        WorkOutExact(n_, gridA_, gridB_, cancelled, timeLimitMs, exact_);
        exactRan_ = true;
    }
    // The exact answer of an earlier run of the same system.
    void TakeExact(const GridSolve& other) {
        exactRan_ = other.exactRan_;
        exact_ = other.exact_;
    }

    bool RefusedByScreen() const { return outcome_ == Outcome::LinearDependence; }
    // The elimination has a finite answer to write.
    bool Written() const { return outcome_ == Outcome::Solved && finite_; }
    bool HasExact() const { return exactRan_; }

    // The record again with the exact answer, and X's notes from it.
    std::shared_ptr<const Answer> NoteExact(TStringGrid& gridX) {
        record_ = describe();
        std::vector<QString> notes(n_);
        for (std::size_t i = 0; i < n_; ++i)
            notes[i] = UnknownNote(record_->unknowns[i]);
        gridX.Model().SetNotes(0, notes);
        return record_;
    }

    // Shows why the system is refused; false when it is not. The screen's refusal offers to
    // solve the system anyway: solveAnyway says whether the user took that.
    bool ShowRefusal(bool& solveAnyway) {
        solveAnyway = false;
        QString text, details;
        switch (outcome_) {
        case Outcome::LinearDependence: {
            const Report::DependentPair& pair = *report_.dependent;
            text = texts::kLinearDependence;
            details = texts::kLinearDependenceDetails.arg(pair.first + 1)
                          .arg(pair.second + 1)
                          .arg(pair.difference);
            break;
        }
        case Outcome::ZeroPivot: {
            const Report::ZeroColumn& zero = *report_.zero_pivot;
            text = texts::kZeroPivot;
            details = texts::kZeroPivotDetails.arg(zero.step + 1).arg(zero.column + 1).arg(n_);
            break;
        }
        case Outcome::Solved:
            return false;
        }
        record_ = describe();
        const QString exact = ExactRefusalDetails(*record_, RefusedByScreen());
        if (!exact.isEmpty()) details += '\n' + exact;
        record_->refusalLine = text + ' ' + details;
        if (RefusedByScreen())
            solveAnyway = platform::ShowModalBoxWithAction(platform::BoxKind::Message, text,
                                                           details, texts::kSolveWithoutRowCheck);
        else
            ShowMessage(text, details);
        return true;
    }

    // Writes X and its check, or throws when the answer is not finite.
    SolveResult WriteAnswer(TStringGrid& gridX) {
        // The last pivot is never tested before the division; an infinite or undefined answer
        // is reported rather than written into the grid.
        if (!finite_) {
            const QString exact = ExactRefusalDetails(*describe(), false);
            const QString more = exact.isEmpty() ? QString() : '\n' + exact;
            if (report_.last_pivot_zero)
                throw EZeroDivide(texts::kLastPivotZeroAtStep.arg(n_) + more);
            throw EOverflow(texts::kOverflow + more);
        }
        const bool warn = untrustworthy(n_, rcond_, check_.backwardError);
        record_ = describe();
        const QString zeroCells = zeroCells_.Line();
        const QString check = checkText(n_, check_, rcond_);
        const QString tip = zeroCells.isEmpty() ? check : zeroCells + '\n' + check;
        std::vector<QString> notes(n_);
        for (std::size_t i = 0; i < n_; ++i)
            notes[i] = UnknownNote(record_->unknowns[i]);
        // With the values, so that hovering shows every digit where a text rounds its value.
        gridX.SetColumnTexts(0, texts_, std::vector<double>(x(), x() + n_), notes);
        gridX.setToolTip(tip);
        gridX.setAccessibleDescription(tip);
        // Writing the answer cleared the tints of the one before.
        gridX.SetWarning(warn);
        gridX.SetZeroCells(!zeroCells.isEmpty());
        tip_ = tip;
        return {true, warn, rcond_, check_.backwardError, record_};
    }

    // A screen reader hears the outcome written as a notification: the focus is elsewhere, on
    // the solve button as a rule.
    void AnnounceAnswer(TStringGrid& gridX) const { platform::Announce(&gridX, tip_); }

    std::shared_ptr<const Answer> Record() const { return record_; }
    std::shared_ptr<const Answer> Describe() {
        record_ = describe();
        return record_;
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
            readRows(
                gridA_, n, first, last,
                [a, n](std::size_t r, std::size_t c, double v) { a[r * n + c] = v; },
                [this](std::size_t r, std::size_t c, std::string_view text) {
                    zeroCells_.Note(r, c, text);
                });
            for (std::size_t r = first; r < last; ++r)
                b[r] =
                    readB(gridB_, r, [&](std::string_view text) { zeroCells_.Note(r, n, text); });
            const std::size_t done =
                rowsRead.fetch_add(last - first, std::memory_order_relaxed) + (last - first);
            progress.Reading(double(done) / double(n));
        });
        return !progress.core.Cancelled();
    }

    // The record of what this solve found.
    std::shared_ptr<Answer> describe() const {
        auto record = std::make_shared<Answer>();
        record->order = static_cast<int>(n_);
        record->unknowns.resize(n_);
        record->zeroCellsLine = zeroCells_.Line();
        record->steps = trace_;
        const bool solved = outcome_ == Outcome::Solved && finite_;
        if (solved) {
            record->written = true;
            record->warning = untrustworthy(n_, rcond_, check_.backwardError);
            for (std::size_t i = 0; i < n_; ++i)
                record->unknowns[i].elimination = texts_[i];
            const QStringList check = checkText(n_, check_, rcond_).split('\n');
            if (record->warning) {
                record->warningLine = check.value(0);
                record->checkLine = check.value(1);
                record->conditionLine = texts::kConditionEstimate.arg(
                    rcond_ > 0 ? FloatToStrF(1 / rcond_, 2) : texts::kInfiniteCondition);
            } else {
                record->checkLine = check.value(0);
                record->conditionLine = check.value(1);
            }
        }
        if (exactRan_)
            MergeExact(exact_, *record);
        else
            record->exactStatusLine = texts::kExactNotComputed.arg(kExactOrder);
        if (solved && record->exact != ExactKind::Unique)
            DescribeBounds(std::vector<double>(x(), x() + n_), rcond_, check_.backwardError,
                           *record);
        return record;
    }

    const std::size_t n_;
    const TStringGrid& gridA_;
    const TStringGrid& gridB_;
    const bool screen_;
    solver::memory::WorkBuffer storage_;
    Outcome outcome_ = Outcome::Solved;
    Report report_;
    bool finite_ = false;
    std::vector<QString> texts_;
    Check check_{};
    double rcond_ = 0;
    ZeroCells zeroCells_;
    bool exactRan_ = false;
    Answer exact_; // the exact fields of the record
    std::shared_ptr<Answer> record_;
    QString tip_; // X's hint as the answer was written
    std::shared_ptr<const steps::Trace> trace_;
};

// The elimination, beside the event loop with a progress window for a large system; false
// when the user cancelled it.
bool runElimination(GridSolve& run, std::size_t n) {
    if (n < static_cast<std::size_t>(kProgressOrder)) {
        run.Compute();
        return true;
    }
    RunProgress& progress = run.progress;
    return platform::RunWithProgress([&run] { run.Compute(); },
                                     [&progress] { return progress.State(); },
                                     [&progress] { progress.core.Cancel(); });
}

// The exact answer beside the event loop, with the progress window when it lasts; Cancel ends
// the exact work alone. timeLimitMs: 0 for none.
void runExact(GridSolve& run, std::size_t n, int timeLimitMs) {
    // A system typed by hand takes a few milliseconds, in this thread: no window's controls
    // need to stop for it.
    if (n <= kExactInlineOrder) {
        run.ComputeExact({}, timeLimitMs);
        return;
    }
    std::atomic<bool> cancelled{false};
    platform::RunWithProgress(
        [&] { run.ComputeExact([&cancelled] { return cancelled.load(); }, timeLimitMs); },
        [] {
            return platform::ProgressState{texts::kPhaseExact, 0};
        },
        [&cancelled] { cancelled = true; });
}

} // namespace

SolveResult SolveGrids(int order, const TStringGrid& gridA, const TStringGrid& gridB,
                       TStringGrid& gridX, std::shared_ptr<const Answer>* found) {
    if (order <= 0) return {};
    const auto n = static_cast<std::size_t>(order);
    // n² + 2n doubles; n is below 2^31, so n² fits but the byte count may not.
    if (n * n + 2 * n > std::numeric_limits<std::size_t>::max() / sizeof(double))
        throw EOutOfMemory(texts::kOutOfMemoryForOrder.arg(order));

    BusyCursor busy(order >= kBusyOrder);
    const bool exactHere = order <= kExactOrder;
    auto run = std::make_unique<GridSolve>(n, gridA, gridB, true);
    if (!runElimination(*run, n)) return {};
    // A refusal, and an answer that is not finite, say what the exact answer knows of the
    // system; so it comes first there.
    if (exactHere && !run->Written()) runExact(*run, n, kExactTimeLimitMs);
    bool solveAnyway = false;
    if (run->ShowRefusal(solveAnyway)) {
        if (!solveAnyway) return {false, false, 0, 0, run->Record()};
        // The user asked for the system the screen refused: the elimination without it.
        auto unscreened = std::make_unique<GridSolve>(n, gridA, gridB, false);
        if (!runElimination(*unscreened, n)) return {};
        unscreened->TakeExact(*run);
        run = std::move(unscreened);
        if (run->ShowRefusal(solveAnyway)) return {false, false, 0, 0, run->Record()};
    }
    // X and its check are written as soon as the elimination has them; the exact answer then
    // adds its notes.
    // An answer that is not finite throws below; its record goes to the caller first.
    if (!run->Written() && found) *found = run->Describe();
    SolveResult result = run->WriteAnswer(gridX);
    if (exactHere && !run->HasExact()) runExact(*run, n, kExactTimeLimitMs);
    if (run->HasExact()) result.answer = run->NoteExact(gridX);
    // Told once the exact phase has given the controls back, so that their return does not
    // cut the reader short.
    run->AnnounceAnswer(gridX);
    return result;
}

} // namespace solver
