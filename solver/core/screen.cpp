#include "screen.h"

#include "thread_pool.h"
#include "truncated_difference.h"
#include "tuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace solver::detail {
namespace {

// Entries the filter may take without the NaN and range rules: finite and at most 2^29 in
// magnitude, so that every difference of two is below 2^30.
bool is_small(double v) {
    return std::fabs(v) <= 536870912.0; // false for NaN
}

// Columns gathered for the cheap filter, column 0 first. A pair that survives the filter and
// then passes the exact check passes at some column; that column joins the filter, since
// structured input tends to separate many pairs at the same few columns. Appended under a
// lock, read without one: an entry is complete before the count that covers it is published.
class FilterColumns {
public:
    static constexpr std::size_t kMax = tuning::kFilterColumnsMax;

    FilterColumns(std::size_t n, const double* a) : n_(n), a_(a), store_((kMax + 1) * n) {
        gather(0, 0);
        const std::size_t initial[3] = {1, n - 1, n / 2};
        std::size_t count = 0;
        for (std::size_t c : initial)
            if (c >= 1 && !contains(c, count)) gather(++count, c);
        count_.store(count, std::memory_order_release);
    }

    std::size_t count() const { return count_.load(std::memory_order_acquire); }
    // Whether every entry of the first `count` sample columns and of column 0 is small.
    bool small(std::size_t count) const {
        return std::all_of(small_, small_ + count + 1, [](bool s) { return s; });
    }
    const double* const* columns() const { return ptr_; }

    void learn(std::size_t c) {
        // Most survivors part at a column the filter has already learnt, or once it is full:
        // tell without taking the lock, which every thread would otherwise queue for.
        const std::size_t published = count();
        if (published == kMax || contains(c, published)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t count = count_.load(std::memory_order_relaxed);
        if (count == kMax || contains(c, count)) return;
        gather(count + 1, c);
        count_.store(count + 1, std::memory_order_release);
    }

private:
    bool contains(std::size_t c, std::size_t count) const {
        return std::find(col_, col_ + count + 1, c) != col_ + count + 1;
    }
    void gather(std::size_t slot, std::size_t c) {
        double* dst = store_.data() + slot * n_;
        bool small = true;
        for (std::size_t r = 0; r < n_; ++r) {
            dst[r] = a_[r * n_ + c];
            small = small && is_small(dst[r]);
        }
        small_[slot] = small;
        col_[slot] = c;
        ptr_[slot] = dst;
    }

    std::size_t n_;
    const double* a_;
    std::vector<double> store_;
    const double* ptr_[kMax + 1] = {};
    std::size_t col_[kMax + 1] = {};
    bool small_[kMax + 1] = {};
    std::atomic<std::size_t> count_{0};
    std::mutex mutex_;
};

// Whether pairs of rows mostly agree at column 1, judged on a fixed sample of pairs: true of
// entries that spread over a unit or two, false of wider ones.
bool mostly_agree(std::size_t n, const double* a) {
    constexpr std::size_t kSample = tuning::kAgreementSample;
    std::size_t agree = 0, seen = 0;
    for (std::size_t i = 0; i < kSample; ++i) {
        const std::size_t k = i * 7919 % (n - 1);
        const std::size_t r = k + 1 + i * 104729 % (n - 1 - k);
        const double* p = a + k * n;
        const double* q = a + r * n;
        agree += truncated_difference(q[1], p[1]) == truncated_difference(q[0], p[0]);
        ++seen;
    }
    return agree * 4 > seen;
}

// For each row, the two columns where it stands out most from the other rows, measured
// against column 0 as the screen's differences are: (a[r][c] - mean c) - (a[r][0] - mean 0).
// A row with a large diagonal, or any row with a column of its own, parts there from nearly
// every other row, at a column that no sample of a few columns holds. Switched on only once
// the exact checks of the filter's survivors have cost about a pass over the matrix, so that
// systems the filter settles never pay for it; the column means then come from a sample of
// rows, and each row's columns are found when first needed, by whichever thread needs them.
class TellingColumns {
public:
    TellingColumns(std::size_t n, const double* a) : n_(n), a_(a), cols_(n) {
        for (auto& c : cols_)
            c.store(0, std::memory_order_relaxed);
    }

    // Whether one of the telling columns of rows k and r tells the two rows apart (their
    // truncated difference there is unlike that of column 0); false while switched off.
    bool tells_apart(std::size_t k, std::size_t r) {
        if (!on_.load(std::memory_order_acquire)) return false;
        const double* p = a_ + k * n_;
        const double* q = a_ + r * n_;
        const double d0 = truncated_difference(q[0], p[0]);
        const std::uint64_t ck = columns(k), cr = columns(r);
        for (std::uint64_t c : {ck & 0xffffffff, cr & 0xffffffff, ck >> 32, cr >> 32})
            if (truncated_difference(q[c], p[c]) != d0) return true;
        return false;
    }

    bool on() const { return on_.load(std::memory_order_acquire); }

    // Row r's column where it stands out most; only once switched on.
    std::size_t first(std::size_t r) { return columns(r) & 0xffffffff; }

    // Counts the columns an exact check went through, and switches on once they add up to n².
    void scanned(std::size_t columns) {
        if (n_ < 3 || on_.load(std::memory_order_relaxed)) return;
        const std::size_t total = scanned_.fetch_add(columns, std::memory_order_relaxed) + columns;
        if (total < n_ * n_ || starting_.exchange(true)) return;
        constexpr std::size_t kSampleRows = tuning::kTellingSampleRows;
        mean_.assign(n_, 0.0);
        std::vector<std::size_t> finite(n_, 0);
        for (std::size_t i = 0; i < kSampleRows; ++i) {
            const double* row = a_ + (i * n_ / kSampleRows) * n_;
            for (std::size_t c = 0; c < n_; ++c)
                if (std::isfinite(row[c])) mean_[c] += row[c], ++finite[c];
        }
        for (std::size_t c = 0; c < n_; ++c)
            mean_[c] = finite[c] ? mean_[c] / double(finite[c]) : 0.0;
        on_.store(true, std::memory_order_release);
    }

private:
    // Row r's two columns, packed: the first in the low half. Never 0 once found, as both are
    // at least 1; threads that find the same row at once store the same value.
    std::uint64_t columns(std::size_t r) {
        std::uint64_t packed = cols_[r].load(std::memory_order_relaxed);
        if (packed != 0) return packed;
        const double* row = a_ + r * n_;
        const double base = std::isfinite(row[0]) ? row[0] - mean_[0] : 0.0;
        double best0 = -1.0, best1 = -1.0;
        std::size_t c0 = 1, c1 = 1;
        for (std::size_t c = 1; c < n_; ++c) {
            // A non-finite entry stands out more than any number.
            const double v = std::isfinite(row[c]) ? std::fabs((row[c] - mean_[c]) - base)
                                                   : std::numeric_limits<double>::infinity();
            if (!(v > best1)) continue;
            if (v > best0)
                best1 = best0, c1 = c0, best0 = v, c0 = c;
            else
                best1 = v, c1 = c;
        }
        packed = std::uint64_t(c0) | std::uint64_t(c1) << 32;
        cols_[r].store(packed, std::memory_order_relaxed);
        return packed;
    }

    std::size_t n_;
    const double* a_;
    std::vector<double> mean_;
    std::vector<std::atomic<std::uint64_t>> cols_;
    std::atomic<std::size_t> scanned_{0};
    std::atomic<bool> starting_{false};
    std::atomic<bool> on_{false};
};

// One run of the screen, in the steps each task takes: report progress, then for each row k
// of its share gather k's own telling column, filter the rows after k in chunks and check the
// few survivors exactly.
class Screen {
public:
    Screen(const Kernels& kern, std::size_t n, const double* a, Progress* progress)
        : kern_(kern), n_(n), a_(a), progress_(progress), filter_(n, a), dense_(mostly_agree(n, a)),
          telling_(n, a), pairs_(0.5 * double(n) * double(n - 1)) {}

    std::size_t tasks() const { return (n_ - 1 + kRowsPerTask - 1) / kRowsPerTask; }

    // Rows k of task t, each against the rows after it, while no earlier pair is known.
    void run_task(std::size_t t) {
        const std::size_t k_begin = t * kRowsPerTask;
        const std::size_t k_end = std::min(k_begin + kRowsPerTask, n_ - 1);
        if (progress_) report_progress(k_begin, k_end);
        std::vector<double> own;
        for (std::size_t k = k_begin; k < k_end; ++k) {
            if (cancelled_.load(std::memory_order_relaxed) ||
                found_.load(std::memory_order_relaxed) < std::uint64_t(k) * n_)
                return;
            if (pair_after(k, own)) return;
        }
    }

    // The answer once every task has run: true when cancelled, whatever was found.
    bool dependent(Report::DependentPair* first) const {
        if (cancelled_.load()) return true;
        const std::uint64_t key = found_.load();
        if (key == kNone) return false;
        if (first) {
            const std::size_t k = key / n_, r = key % n_;
            first->first = k;
            first->second = r;
            first->difference =
                static_cast<std::int32_t>(truncated_difference(a_[r * n_], a_[k * n_]));
        }
        return true;
    }

private:
    static constexpr std::size_t kRowsPerTask = tuning::kScreenRowsPerTask;
    static constexpr std::size_t kChunk = tuning::kScreenChunk;
    // The first dependent pair found so far, as k·n + r: a task goes on with row k only while
    // no pair of an earlier row is known, so that the pair reported is the first in order.
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    void report_progress(std::size_t k_begin, std::size_t k_end) {
        if (progress_->Cancelled()) cancelled_.store(true, std::memory_order_relaxed);
        std::size_t pairs_in_task = 0;
        for (std::size_t k = k_begin; k < k_end; ++k)
            pairs_in_task += n_ - 1 - k;
        const std::size_t done = pairs_done_.fetch_add(pairs_in_task, std::memory_order_relaxed);
        progress_->Report(Phase::Checking, double(done) / pairs_);
    }

    void record(std::size_t k, std::size_t r) {
        const std::uint64_t key = std::uint64_t(k) * n_ + r;
        std::uint64_t seen = found_.load(std::memory_order_relaxed);
        while (key < seen && !found_.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
        }
    }

    // Row k's own telling column, gathered for the rows from k on into `own`: with it the
    // filter parts at once the pairs in which row k stands out. Returns whether its entries
    // are small.
    bool gather_own_column(std::size_t k, std::vector<double>& own) {
        own.resize(n_);
        const std::size_t c = telling_.first(k);
        bool small = true;
        for (std::size_t r = k; r < n_; ++r) {
            own[r] = a_[r * n_ + c];
            small = small && is_small(own[r]);
        }
        return small;
    }

    // Whether row k and a row after it are dependent (then recorded), chunk by chunk.
    bool pair_after(std::size_t k, std::vector<double>& own) {
        const bool with_own = telling_.on();
        const bool own_small = with_own ? gather_own_column(k, own) : true;
        std::uint64_t keep[kChunk / 64];
        const double* columns[FilterColumns::kMax + 2];
        for (std::size_t r0 = k + 1; r0 < n_; r0 += kChunk) {
            const std::size_t r1 = std::min(r0 + kChunk, n_);
            const std::size_t count = filter_.count();
            std::copy(filter_.columns(), filter_.columns() + count + 1, columns);
            if (with_own) columns[count + 1] = own.data();
            const std::size_t nf = count + (with_own ? 1 : 0);
            const bool small = filter_.small(count) && own_small;
            kern_.screen_filter(k, r0, r1, columns, nf, small, dense_, keep);
            if (survivor_dependent(k, r0, r1, keep)) return true;
        }
        return false;
    }

    // The exact check of the filter's survivors among rows [r0, r1), in increasing r; each
    // column where a survivor parts from row k is learnt by the filter.
    bool survivor_dependent(std::size_t k, std::size_t r0, std::size_t r1,
                            const std::uint64_t* keep) {
        // Survivors are rare: visit the set bits only.
        for (std::size_t w = 0; w < (r1 - r0 + 63) / 64; ++w) {
            for (std::uint64_t bits = keep[w]; bits != 0; bits &= bits - 1) {
                const std::size_t r = r0 + w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                if (telling_.tells_apart(k, r)) continue;
                const std::size_t c = kern_.first_difference(n_, a_ + k * n_, a_ + r * n_);
                if (c == n_) {
                    // The first of row k: rows are visited in increasing r.
                    record(k, r);
                    return true;
                }
                filter_.learn(c);
                telling_.scanned(c);
            }
        }
        return false;
    }

    const Kernels& kern_;
    std::size_t n_;
    const double* a_;
    Progress* progress_;
    FilterColumns filter_;
    bool dense_;
    TellingColumns telling_;
    double pairs_;
    std::atomic<std::uint64_t> found_{kNone};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> pairs_done_{0};
};

} // namespace

bool rows_linearly_dependent(const Kernels& kern, unsigned threads, std::size_t n, const double* a,
                             Progress* progress, Report::DependentPair* first) {
    if (n < 2) return false;
    Screen screen(kern, n, a, progress);
    parallel_for(threads, screen.tasks(), [&](std::size_t t) { screen.run_task(t); });
    return screen.dependent(first);
}

} // namespace solver::detail
