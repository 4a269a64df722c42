#include "lu.h"

#include "condition.h"
#include "gemm.h"
#include "pack.h"
#include "thread_pool.h"
#include "tuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace solver::detail {
namespace {

struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<double[], FreeDeleter>;

Buffer make_buffer(std::size_t count) {
    const std::size_t bytes = ((count * sizeof(double) + 63) / 64 + 1) * 64;
    void* p = std::aligned_alloc(64, bytes);
    if (!p) throw std::bad_alloc();
    return Buffer(static_cast<double*>(p));
}

// Doubles in a cache line.
constexpr std::size_t kLineDoubles = 64 / sizeof(double);

constexpr std::size_t round_up(std::size_t v, std::size_t m) {
    return (v + m - 1) / m * m;
}

using tuning::kLeafRowsPerThread;
using tuning::kLeafTeamMax;
using tuning::kLeafWidth;
using tuning::kLookAheadThreads;
using tuning::kNextSlabCols;
using tuning::kPackRows;
using tuning::kSlabCols;
using tuning::kSlabLeadBlocks;
using tuning::kTileCols;
using tuning::kTileRows;
using tuning::kTriangleRows;

class Elimination {
public:
    Elimination(const Kernels& kern, unsigned threads, std::size_t n, double* a, double* b,
                Progress* progress, std::size_t panel_width)
        : kern_(kern), threads_(threads), n_(n), a_(a), rhs_{b}, piv_(n), progress_(progress) {
        nb_ = panel_width ? panel_width : tuning::panel_width(n, threads);
        ap_ = make_buffer(round_up(n, MR) * nb_);
        bp_ = make_buffer(nb_ * round_up(n + kSlabCols, NR));
        for (Buffer& l11 : l11_)
            l11 = make_buffer(round_up(nb_, MR) * nb_);
        panel_bp_ = make_buffer(nb_ * round_up(nb_, NR));
        // The panel's GEMMs pack at most half of it, the left half of its widest step. Without
        // the look-ahead the panel is factored between the updates, so it packs into ap_: the
        // fewer pages a solve touches for the first time, the fewer faults it takes.
        if (threads_ >= kLookAheadThreads) panel_ap_ = make_buffer(round_up(n, MR) * (nb_ / 2 + 4));
        panel_pack_ = panel_ap_ ? panel_ap_.get() : ap_.get();
        slab_done_ = std::make_unique<Countdown[]>((n + kSlabCols - 1) / kSlabCols +
                                                   (nb_ + kNextSlabCols - 1) / kNextSlabCols);
        rows_done_ = std::make_unique<Countdown[]>((n + kPackRows - 1) / kPackRows);
        next_ready_ = std::make_unique<Countdown[]>((nb_ + kNextSlabCols - 1) / kNextSlabCols);
        side_.resize(nb_ * kSideBySide);
    }

    bool run() {
        std::size_t w = std::min(step_width(0), n_);
        if (!factor_panel(0, w, panel_team(threads_, n_), l11_[0].get())) return false;
        for (std::size_t k0 = 0; k0 < n_;) {
            last_step_ = k0;
            if (progress_) {
                if (progress_->Cancelled()) return false;
                // The work left after step k0 is about the cube of what is left of the matrix.
                const double left = double(n_ - k0) / double(n_);
                progress_->Report(Phase::Eliminating, 1 - left * left * left);
            }
            update_right_hand_side(k0, w);
            // A step that starts inside a panel of width nb_ is its later part: its exchanges
            // go to the panel's earlier columns too, as within one panel, so that every panel
            // of nb_ columns ends as if factored at once (tasks of the update, but for the
            // last step).
            if (k0 + w == n_) {
                apply_swaps(k0, k0 + w, k0 / nb_ * nb_, k0);
                break;
            }
            const std::size_t next = std::min(step_width(k0 + w), n_ - k0 - w);
            if (!update_trailing_and_factor_next(k0, w, next)) return false;
            l11_now_ ^= 1;
            k0 += w;
            w = next;
        }
        return true;
    }

    // Another right-hand side, eliminated beside b with the same operations (before run()).
    void carry(double* v) {
        if (rhs_.size() == kMaxCarried) throw std::logic_error("too many right-hand sides");
        rhs_.push_back(v);
    }

    // The column of the zero pivot that stopped run().
    std::size_t zero_column() const { return zero_column_; }
    const std::vector<std::size_t>& pivots() const { return piv_; }

    // Each panel's exchanges go within the panel and to the columns on its right, not to the
    // multipliers of the panels before it, which nothing reads on the way to x. Asked before
    // run(), each step also takes them there, in tasks beside its update, so that a ends with
    // L and U with P·A = L·U; and looks whether any multiplier of its panel is infinite or
    // NaN. Neither changes a bit of U, b or x.
    void complete_lower_as_it_goes() { complete_lower_ = true; }

    // After a run(): the last step's share of that, on `threads` threads (which may be fewer
    // than the elimination's), and whether any entry below the diagonal is infinite or NaN.
    // U's entries are the back substitution's to tell.
    bool finish_lower_and_find_non_finite(unsigned threads) {
        const std::size_t k0 = last_step_, left = k0 / nb_ * nb_;
        const std::size_t swaps = left_swap_tasks(0, left), checks = lower_check_tasks(k0);
        parallel_for(threads, swaps + checks, [&](std::size_t t) {
            if (t < swaps)
                left_swaps(k0, n_, 0, left, t);
            else
                check_lower(k0, n_, t - swaps);
        });
        return lower_non_finite_.load();
    }

private:
    double* row(std::size_t r) const { return a_ + r * n_; }

    // The exchanges of the step [k0, k1) made on columns [c_begin, c_end) left of it,
    // kLowerSlabCols columns a task.
    static std::size_t left_swap_tasks(std::size_t c_begin, std::size_t c_end) {
        return (c_end - c_begin + tuning::kLowerSlabCols - 1) / tuning::kLowerSlabCols;
    }
    void left_swaps(std::size_t k0, std::size_t k1, std::size_t c_begin, std::size_t c_end,
                    std::size_t task) const {
        const std::size_t c0 = c_begin + task * tuning::kLowerSlabCols;
        apply_swaps(k0, k1, c0, std::min(c_end, c0 + tuning::kLowerSlabCols));
    }
    // The multipliers of the step at k0 (columns [k0, k1), below the diagonal), whose values
    // are final once its panel is factored, kPackRows rows a task.
    std::size_t lower_check_tasks(std::size_t k0) const {
        return (n_ - k0 + kPackRows - 1) / kPackRows;
    }
    void check_lower(std::size_t k0, std::size_t k1, std::size_t task) {
        // An entry times zero is NaN exactly when the entry is not finite, and a sum of them
        // stays NaN; four sums side by side.
        double seen[4] = {};
        const std::size_t r0 = k0 + task * kPackRows, r1 = std::min(n_, r0 + kPackRows);
        for (std::size_t r = std::max(r0, k0 + 1); r < r1; ++r) {
            const double* ar = row(r);
            const std::size_t end = std::min(k1, r);
            std::size_t c = k0;
            for (; c + 4 <= end; c += 4)
                for (std::size_t q = 0; q < 4; ++q)
                    seen[q] = seen[q] + ar[c + q] * 0.0;
            for (; c < end; ++c)
                seen[0] = seen[0] + ar[c] * 0.0;
        }
        if (!(seen[0] + seen[1] + seen[2] + seen[3] == 0.0))
            lower_non_finite_.store(true, std::memory_order_relaxed);
    }

    // Rows k and piv[k], k in [k_begin, k_end), exchanged within columns [c_begin, c_end).
    void apply_swaps(std::size_t k_begin, std::size_t k_end, std::size_t c_begin,
                     std::size_t c_end) const {
        for (std::size_t k = k_begin; k < k_end; ++k) {
            const std::size_t p = piv_[k];
            if (p == k) continue;
            double* rk = row(k);
            double* rp = row(p);
            for (std::size_t c = c_begin; c < c_end; ++c)
                std::swap(rk[c], rp[c]);
        }
    }

    // What the members of a panel team share.
    // Each member's offer and row copy on lines of its own: the others only read them. The
    // offer's number, stored last, tells which column it is for (offer_number), and so is the
    // arrival itself: a member waits for the others' numbers on the lines it reads anyway,
    // instead of at a barrier whose count every member takes in turn.
    struct alignas(64) Offer {
        double v;
        std::size_t r;
        std::atomic<std::size_t> number{0};
    };
    struct Team {
        explicit Team(unsigned size)
            : size(size), barrier(size), offers(2 * size),
              rows_buf(make_buffer(2 * (size + 1) * kSlotDoubles)) {}
        unsigned size;
        SpinBarrier barrier;
        std::atomic<bool> zero_pivot{false};
        std::atomic<std::size_t> zero_column{0}; // where, once zero_pivot is set
        // Double-buffered by step parity: one step's offers are read while the next are written.
        std::vector<Offer> offers;
        static constexpr std::size_t kSlotDoubles =
            round_up(std::max(kLeafWidth, tuning::kTeamLeafWidth), kLineDoubles);
        // Columns of a leaf: a team meets once per column whatever the width, so it takes
        // wider leaves and fewer steps of the recursion between them.
        std::size_t leaf_width() const { return size > 1 ? tuning::kTeamLeafWidth : kLeafWidth; }
        Buffer rows_buf;
        void sync() { barrier.wait(); }
    };

    // The members' shares of [0, count) in units of `unit`.
    static std::pair<std::size_t, std::size_t> share(std::size_t count, std::size_t unit,
                                                     unsigned me, unsigned members) {
        const std::size_t units = (count + unit - 1) / unit;
        const std::size_t lo = units * me / members * unit, hi = units * (me + 1) / members * unit;
        return {std::min(lo, count), std::min(hi, count)};
    }

    // Factors panel [c0, c1) on a fresh team of `members` threads, and packs its L11 into l11.
    bool factor_panel(std::size_t c0, std::size_t c1, unsigned members, double* l11) {
        Team team(members);
        parallel_team(members, [&](std::size_t me) {
            factor_panel_and_pack(c0, c1, team, static_cast<unsigned>(me), l11);
        });
        return !stopped_at_zero(team);
    }

    // The panel, and then its members pack its L11 (the block on the diagonal, for the step's
    // triangle solves) while its rows are still in their caches.
    void factor_panel_and_pack(std::size_t c0, std::size_t c1, Team& team, unsigned me,
                               double* l11) {
        if (!factor_panel(c0, c1, team, me)) return;
        const std::size_t w = c1 - c0;
        const auto [i0, i1] = share(w, MR, me, team.size);
        if (i0 < i1)
            pack_a(kern_, row(c0 + i0) + c0, n_, i1 - i0, w, l11 + (i0 / MR) * MR * w, MR * w);
    }

    // Whether the team met a zero pivot, which then is the run's.
    bool stopped_at_zero(const Team& team) {
        if (!team.zero_pivot.load()) return false;
        zero_column_ = team.zero_column.load();
        return true;
    }

    // Columns [c0, c1) over rows [c0, n), run by every member of the team alike: halves
    // recursively, so most of the work is GEMM. Returns false, to every member, at a zero
    // pivot.
    bool factor_panel(std::size_t c0, std::size_t c1, Team& team, unsigned me) {
        const std::size_t w = c1 - c0;
        if (w <= team.leaf_width()) {
            wait_for_columns(c0, c1);
            return factor_leaf(c0, c1, team, me);
        }
        const std::size_t h = c0 + round_up(w / 2, 4);
        if (!factor_panel(c0, h, team, me)) return false;
        const std::size_t kc = h - c0;
        wait_for_columns(h, c1);
        {
            const auto [j0, j1] = share(c1 - h, NR, me, team.size);
            if (j0 < j1) {
                apply_swaps(c0, h, h + j0, h + j1);
                kern_.solve_unit_lower(0, kc, row(c0) + c0, n_, row(c0) + h + j0, n_, j1 - j0);
                pack_b(row(c0) + h + j0, n_, 0, kc, j1 - j0, panel_bp_.get() + (j0 / NR) * NR * kc,
                       NR * kc);
            }
        }
        team.sync();
        if (h < n_) {
            const std::size_t m = n_ - h;
            const auto [i0, i1] = share(m, MR, me, team.size);
            if (i0 < i1) {
                double* ap = panel_pack_ + (i0 / MR) * MR * kc;
                pack_a(kern_, row(h + i0) + c0, n_, i1 - i0, kc, ap, MR * kc);
                const PackedOperands op{ap, MR * kc, panel_bp_.get(), NR * kc, kc};
                gemm_block(kern_, i1 - i0, c1 - h, op, row(h + i0) + h, n_);
            }
        }
        team.sync();
        if (!factor_panel(h, c1, team, me)) return false;
        {
            // By whole lines of the rows, so that no two members write into one.
            const auto [j0, j1] = share(h - c0, kLineDoubles, me, team.size);
            if (j0 < j1) apply_swaps(h, c1, c0 + j0, c0 + j1);
        }
        team.sync();
        return true;
    }

    // A team that factors the next panel beside the update starts as soon as the update has
    // made the columns it reads: it waits for them block by block as the recursion reaches
    // them.
    void wait_for_columns(std::size_t c0, std::size_t c1) const {
        if (!columns_ready_) return;
        const std::size_t first = (c0 - ready_from_) / kNextSlabCols;
        const std::size_t last = (c1 - 1 - ready_from_) / kNextSlabCols;
        for (std::size_t b = first; b <= last; ++b)
            columns_ready_[b].wait();
    }

    // Columns [c0, c1) one by one. Long panels are split by rows over the first members, who
    // meet once per column (at each other's offers): each eliminates its rows and offers its best
    // pivot candidate, with a copy of that row; the candidates are then reduced in row order by
    // every member alike, so all agree on the pivot (largest magnitude, lowest row on ties).
    bool factor_leaf(std::size_t c0, std::size_t c1, Team& team_state, unsigned me) {
        const std::size_t rows = n_ - c0;
        const unsigned team = static_cast<unsigned>(
            std::min<std::size_t>({team_state.size, rows / kLeafRowsPerThread, kLeafTeamMax}));
        if (team < 2) {
            if (me == 0) {
                const std::size_t stop = kern_.factor_columns(n_, a_, n_, c0, c1, piv_.data());
                if (stop < c1) {
                    team_state.zero_column.store(stop, std::memory_order_relaxed);
                    team_state.zero_pivot.store(true, std::memory_order_relaxed);
                }
            }
        } else if (me < team) {
            factor_leaf_rows(c0, c1, team_state, team, me);
        }
        team_state.sync();
        return !team_state.zero_pivot.load(std::memory_order_relaxed);
    }

    // Each member works on a column-major copy of its rows of the leaf, so that every column
    // step runs down contiguous columns; the rows go back into a when the leaf is done.
    void factor_leaf_rows(std::size_t c0, std::size_t c1, Team& ts, unsigned team, unsigned me) {
        const std::size_t w = c1 - c0, rows = n_ - c0;
        auto slot = [&](unsigned parity, unsigned member) {
            return ts.rows_buf.get() + (parity * (team + 1) + member) * Team::kSlotDoubles;
        };
        // The slot after the members' holds row k itself, published by its owner.
        auto own_row_slot = [&](unsigned parity) { return slot(parity, team); };
        const std::size_t lo = c0 + rows * me / team, hi = c0 + rows * (me + 1) / team;
        const std::size_t ld = hi - lo;
        thread_local std::vector<double> buffer;
        if (buffer.size() < ld * w) buffer.resize(ld * w);
        double* col = buffer.data();
        kern_.to_columns(row(lo) + c0, n_, col, ld, w, false);
        auto get_row = [&](std::size_t r, double* to) {
            for (std::size_t j = 0; j < w; ++j)
                to[j] = col[j * ld + (r - lo)];
        };
        auto set_row = [&](std::size_t r, const double* from) {
            for (std::size_t j = 0; j < w; ++j)
                col[j * ld + (r - lo)] = from[j];
        };
        // The offer for column k, numbered k + 1: the numbers only grow over the team's panel,
        // and a member is at most one column ahead of the slowest, so each parity's offers
        // are read before they are written again.
        auto publish = [&](unsigned parity, std::size_t k, double v, std::size_t r) {
            Offer& o = ts.offers[parity * team + me];
            o.v = v;
            o.r = r;
            if (v > 0.0) get_row(r, slot(parity, me));
            if (k < n_ && k >= lo && k < hi) get_row(k, own_row_slot(parity));
            o.number.store(k + 1, std::memory_order_release);
        };
        auto wait_for_offers = [&](unsigned parity, std::size_t k) {
            for (unsigned t = 0; t < team; ++t)
                wait_at_least(ts.offers[parity * team + t].number, k + 1);
        };
        {
            double best = 0.0;
            std::size_t p = lo;
            for (std::size_t i = 0; i < ld; ++i) {
                const double v = std::fabs(col[i]);
                if (v > 0.0 && v >= best) best = v, p = lo + i;
            }
            publish(0, c0, best, p);
        }
        wait_for_offers(0, c0);
        // Column k's pivot from the offers of its parity: the row, and where its entries are.
        auto choose = [&](unsigned parity, std::size_t k, std::size_t& p) {
            p = k;
            double best = 0.0;
            unsigned winner = team;
            for (unsigned t = 0; t < team; ++t) {
                const Offer& o = ts.offers[parity * team + t];
                if (o.v > 0.0 && o.v >= best) best = o.v, p = o.r, winner = t;
            }
            return winner == team ? own_row_slot(parity) : slot(parity, winner);
        };
        auto exchange = [&](unsigned parity, std::size_t k, std::size_t p, const double* seg) {
            if (me == 0) piv_[k] = p;
            if (k >= lo && k < hi) set_row(k, seg);
            if (p != k && p >= lo && p < hi) set_row(p, own_row_slot(parity));
        };
        auto stop_at = [&](std::size_t k) {
            ts.zero_column.store(k, std::memory_order_relaxed);
            ts.zero_pivot.store(true, std::memory_order_relaxed);
        };
        double seg0[Team::kSlotDoubles], seg1[Team::kSlotDoubles];
        for (std::size_t k = c0; k < c1;) {
            const unsigned par = (k - c0) & 1;
            std::size_t p;
            const double* seg = choose(par, k, p);
            exchange(par, k, p, seg);
            if (k + 1 >= n_) break;
            if (seg[k - c0] == 0.0) {
                stop_at(k);
                break;
            }
            const std::size_t i0 = std::max(lo, k + 1);
            double v = 0.0;
            std::size_t r = 0;
            if (k + 2 < c1 && k + 2 < n_) {
                // Steps k and k+1 with one pass over the later columns: step k on column k+1
                // alone first, so that the team can choose step k+1's pivot, then the later
                // columns take both steps. Until then the rows, and the offered ones, carry
                // those columns without step k, whose update of a row is that row's own
                // multiplier times the pivot row: it moves with the row. The pivot row is kept
                // here: its slot may be written again once this member has offered for k+1.
                std::copy(seg, seg + w, seg0);
                if (i0 < hi)
                    kern_.eliminate_columns(col, ld, i0 - lo, ld, k - c0, k + 2 - c0, seg0, true,
                                            &v, &r);
                publish(par ^ 1, k + 1, v, lo + r);
                wait_for_offers(par ^ 1, k + 1);
                // Step k+1's pivot row, with step k in its later columns.
                std::size_t p1;
                const double* next = choose(par ^ 1, k + 1, p1);
                const std::size_t q = k + 1 - c0;
                for (std::size_t j = 0; j <= q; ++j)
                    seg1[j] = next[j];
                for (std::size_t j = q + 1; j < w; ++j)
                    seg1[j] = std::fma(-next[q - 1], seg0[j], next[j]);
                exchange(par ^ 1, k + 1, p1, seg1);
                // A zero pivot ends the elimination: nothing reads the leaf after it.
                if (seg1[q] == 0.0) {
                    stop_at(k + 1);
                    break;
                }
                const std::size_t i1 = std::max(lo, k + 2);
                v = 0.0, r = 0;
                if (i1 < hi)
                    kern_.eliminate_columns_two(col, ld, i1 - lo, ld, k - c0, w, seg0, seg1, true,
                                                &v, &r);
                publish(par, k + 2, v, lo + r);
                wait_for_offers(par, k + 2);
                k += 2;
                continue;
            }
            if (i0 < hi)
                kern_.eliminate_columns(col, ld, i0 - lo, ld, k - c0, w, seg, k + 1 < c1, &v, &r);
            // After the last column nothing is read from the others: the team meets after the
            // leaf anyway.
            if (k + 1 == c1) break;
            publish(par ^ 1, k + 1, v, lo + r);
            wait_for_offers(par ^ 1, k + 1);
            ++k;
        }
        kern_.to_columns(row(lo) + c0, n_, col, ld, w, true);
    }

    // b (and what is carried beside it) is one more column: the panel's exchanges, then its
    // triangle, solved for the vectors side by side (their chains of fmas hide each other's
    // latency, and a column alone would wait for each).
    void update_right_hand_side(std::size_t k0, std::size_t w) {
        for (double* v : rhs_)
            for (std::size_t k = k0; k < k0 + w; ++k)
                std::swap(v[k], v[piv_[k]]);
        constexpr std::size_t side = kSideBySide;
        for (std::size_t v0 = 0; v0 < rhs_.size(); v0 += side) {
            const std::size_t count = std::min(side, rhs_.size() - v0);
            for (std::size_t i = 0; i < w; ++i)
                for (std::size_t c = 0; c < side; ++c)
                    side_[i * side + c] = c < count ? rhs_[v0 + c][k0 + i] : 0.0;
            kern_.solve_unit_lower(0, w, row(k0) + k0, n_, side_.data(), side, side);
            for (std::size_t i = 0; i < w; ++i)
                for (std::size_t c = 0; c < count; ++c)
                    rhs_[v0 + c][k0 + i] = side_[i * side + c];
        }
    }

    // The trailing update of step k0, and the factorization of the next panel. Panel [k0, k1)
    // is factored: L11 (unit lower) and U11 in its top block, L21 below, its row exchanges in
    // piv[k0, k1) and applied within the panel's columns only.
    //
    //          k0      k1       k2                   n
    //      k0  +-------+--------+--------------------+
    //          | U11   |  A12: exchanged, then       |  slab tasks, by column slabs:
    //          |   L11 |  U12 = L11^-1 A12, packed   |  U12 row block by row block
    //      k1  +-------+--------+--------------------+
    //          |       |        |                    |  row tasks: L21 packed,
    //          |  L21  |  A22'  |       A22''        |  b[k1, n) -= L21 b[k0, k1)
    //          |       | (next  |                    |
    //          |       | panel) |                    |  tile tasks: A22 -= L21 U12
    //      n   +-------+--------+--------------------+
    //
    // All of it is one parallel phase, whose tasks wait for the earlier ones they read: a tile
    // for the row tasks of its rows and the slabs of its columns. With enough threads the
    // tiles of the next panel's columns A22' come first, in narrow blocks of columns, and a
    // team of a few threads factors them, starting on each block as soon as it is made, while
    // the others go on with the slabs and tiles of A22'': the panel is off the critical path. The
    // slabs of A22'' run a little ahead of its tiles, block of columns by block, so that no tile
    // waits long for its slab. With few threads, or at the last panel, the next panel is factored
    // after the phase.
    bool update_trailing_and_factor_next(std::size_t k0, std::size_t w, std::size_t next) {
        const std::size_t k1 = k0 + w, m = n_ - k1;
        // Packed by the panel's team: this step's, and the next step's in the other buffer.
        const double* l11 = l11_[l11_now_].get();
        double* next_l11 = l11_[l11_now_ ^ 1].get();

        const std::size_t k2 = k1 + next;
        const bool look_ahead = threads_ >= kLookAheadThreads && k2 < n_;
        // The columns of the tiles: [k1, k2) and then [k2, n) with the look-ahead, else [k1, n)
        // at once.
        const std::size_t rest_c0 = look_ahead ? k2 : k1, rest_cols = n_ - rest_c0;
        const std::size_t rest_tiles = gemm_tile_count(m, rest_cols);
        const std::size_t row_tiles = gemm_row_tiles(m);
        const unsigned members =
            look_ahead ? panel_team(std::max(threads_ / tuning::kLookAheadTeamShare, 2u), m) : 0;

        // The slabs of the next panel's columns are narrower: the team waits for them.
        const Slabs slab{next, m};
        const std::size_t slabs = slab.count();
        // The next panel's tiles go by the same narrow blocks of columns, block after block,
        // each block down all the rows: the team starts on the first block's columns while
        // the others update the later ones.
        const std::size_t next_tiles = look_ahead ? slab.narrow() * row_tiles : 0;
        const std::size_t row_tasks = (m + kPackRows - 1) / kPackRows;
        for (std::size_t t = 0; t < slabs; ++t)
            slab_done_[t].reset(1);
        for (std::size_t t = 0; t < row_tasks; ++t)
            rows_done_[t].reset(1);
        if (look_ahead)
            for (std::size_t b = 0; b < slab.narrow(); ++b)
                next_ready_[b].reset(static_cast<unsigned>(row_tiles));

        tasks_.clear();
        std::size_t slabs_out = 0;
        auto slabs_before = [&](std::size_t col) {
            for (; slabs_out < slabs && k1 + slab.begin(slabs_out) < col; ++slabs_out)
                tasks_.push_back({Task::Slab, slabs_out});
        };
        slabs_before(look_ahead ? k2 : k1);
        for (std::size_t t = 0; t < row_tasks; ++t)
            tasks_.push_back({Task::Rows, t});
        slabs_before(rest_c0 + kSlabLeadBlocks * kTileCols);
        for (std::size_t t = 0; t < next_tiles; ++t)
            tasks_.push_back({Task::NextTile, t});
        for (unsigned t = 0; t < members; ++t)
            tasks_.push_back({Task::Member, t});
        for (std::size_t t = 0; t < rest_tiles; ++t) {
            if (t % row_tiles == 0)
                slabs_before(rest_c0 + (t / row_tiles + 1 + kSlabLeadBlocks) * kTileCols);
            tasks_.push_back({Task::RestTile, t});
        }
        slabs_before(n_);
        // Last, filling the threads' time after the tiles: they wait for nothing and nothing
        // waits for them. A later step of a panel of nb_ makes its exchanges in the panel's
        // earlier columns, and when L is completed as it goes in every column left of it:
        // columns nothing else of the step touches.
        const std::size_t swaps_from = complete_lower_ ? 0 : k0 / nb_ * nb_;
        for (std::size_t t = 0; t < left_swap_tasks(swaps_from, k0); ++t)
            tasks_.push_back({Task::LeftSwaps, t});
        if (complete_lower_)
            for (std::size_t t = 0; t < lower_check_tasks(k0); ++t)
                tasks_.push_back({Task::CheckLower, t});

        const PackedOperands op{ap_.get(), MR * w, bp_.get(), NR * w, w};
        PackedOperands rest = op;
        rest.bp += ((rest_c0 - k1) / NR) * rest.bp_stride;
        // A tile of columns [c0 + j0, ...) of A22 waits for what it reads.
        auto tile = [&](std::size_t t, std::size_t c0, std::size_t ncols, const PackedOperands& o) {
            const TileRect r = gemm_tile_rect(t, m, ncols);
            for (std::size_t i = r.i0 / kPackRows; i <= (r.i0 + r.rows - 1) / kPackRows; ++i)
                rows_done_[i].wait();
            const std::size_t j0 = c0 + r.j0 - k1;
            for (std::size_t j = slab.of(j0); j <= slab.of(j0 + r.cols - 1); ++j)
                slab_done_[j].wait();
            gemm_tile(kern_, t, m, ncols, o, row(k1) + c0, n_);
        };
        // Tile t of the next panel's columns: row tile t % row_tiles of block t / row_tiles.
        auto next_tile = [&](std::size_t t) {
            const std::size_t b = t / row_tiles, i0 = (t % row_tiles) * kTileRows;
            const std::size_t rows = std::min(kTileRows, m - i0);
            for (std::size_t i = i0 / kPackRows; i <= (i0 + rows - 1) / kPackRows; ++i)
                rows_done_[i].wait();
            slab_done_[b].wait();
            const std::size_t j0 = slab.begin(b);
            PackedOperands o = op;
            o.ap += (i0 / MR) * op.ap_stride;
            o.bp += (j0 / NR) * op.bp_stride;
            gemm_block(kern_, rows, slab.end(b) - j0, o, row(k1 + i0) + k1 + j0, n_);
            next_ready_[b].arrive();
        };
        std::optional<Team> team;
        if (members) {
            team.emplace(members);
            columns_ready_ = next_ready_.get();
            ready_from_ = k1;
        }
        parallel_for(threads_, tasks_.size(), [&](std::size_t i) {
            const Task task = tasks_[i];
            const std::size_t t = task.index;
            switch (task.kind) {
            case Task::Slab: {
                // The block row of U (exchanges, then the triangle in row blocks, each block
                // first taking the GEMM updates of the rows above it) by column slabs, packed
                // as it is finished.
                const std::size_t j0 = k1 + slab.begin(t);
                const std::size_t cols = slab.end(t) - slab.begin(t);
                double* bp = bp_.get() + (slab.begin(t) / NR) * NR * w;
                apply_swaps(k0, k1, j0, j0 + cols);
                for (std::size_t t0 = 0; t0 < w; t0 += kTriangleRows) {
                    const std::size_t t1 = w - t0 < kTriangleRows ? w : t0 + kTriangleRows;
                    const PackedOperands op{l11 + (t0 / MR) * MR * w, MR * w, bp, NR * w, t0};
                    gemm_block(kern_, t1 - t0, cols, op, row(k0 + t0) + j0, n_);
                    kern_.solve_unit_lower(t0, t1, row(k0) + k0, n_, row(k0) + j0, n_, cols);
                    pack_b(row(k0) + j0, n_, t0, t1, cols, bp, NR * w);
                }
                slab_done_[t].arrive();
                break;
            }
            case Task::Rows: {
                // The L rows below, packed, with b's rows updated from them.
                const std::size_t i0 = t * kPackRows;
                const std::size_t rows = m - i0 < kPackRows ? m - i0 : kPackRows;
                pack_a(kern_, row(k1 + i0) + k0, n_, rows, w, ap_.get() + (i0 / MR) * MR * w,
                       MR * w);
                const double* from[kMaxCarried];
                double* to[kMaxCarried];
                for (std::size_t q = 0; q < rhs_.size(); ++q) {
                    from[q] = rhs_[q] + k0;
                    to[q] = rhs_[q] + k1 + i0;
                }
                kern_.update_vector_many(rows, w, row(k1 + i0) + k0, n_, rhs_.size(), from, to);
                rows_done_[t].arrive();
                break;
            }
            case Task::NextTile:
                next_tile(t);
                break;
            case Task::RestTile:
                tile(t, rest_c0, rest_cols, rest);
                break;
            case Task::Member:
                factor_panel_and_pack(k1, k2, *team, static_cast<unsigned>(t), next_l11);
                break;
            case Task::LeftSwaps:
                left_swaps(k0, k1, swaps_from, k0, t);
                break;
            case Task::CheckLower:
                check_lower(k0, k1, t);
                break;
            }
        });
        columns_ready_ = nullptr;
        if (team) return !stopped_at_zero(*team);
        return factor_panel(k1, k2, panel_team(threads_, m), next_l11);
    }

    // A step's slabs, by columns from the step's end: kNextSlabCols wide over the next panel's
    // `next` columns, then kSlabCols wide over the rest of the m.
    struct Slabs {
        std::size_t next, m;
        std::size_t narrow() const { return (next + kNextSlabCols - 1) / kNextSlabCols; }
        std::size_t count() const { return narrow() + (m - next + kSlabCols - 1) / kSlabCols; }
        std::size_t begin(std::size_t s) const {
            return s < narrow() ? s * kNextSlabCols : next + (s - narrow()) * kSlabCols;
        }
        std::size_t end(std::size_t s) const {
            return s < narrow() ? std::min(next, (s + 1) * kNextSlabCols)
                                : std::min(m, begin(s) + kSlabCols);
        }
        std::size_t of(std::size_t j) const {
            return j < next ? j / kNextSlabCols : narrow() + (j - next) / kSlabCols;
        }
    };

    // The width of the step at column k0: nb_, or with the look-ahead a half of it, or a
    // quarter, once few rows are left, where the update beside the next panel is too short to
    // hide its factorization and the narrower panel shortens the chain of panels: a step of
    // 256 columns or more halves below kNarrowPanelRows rows for each 256 of its width. Steps
    // only narrow, from a multiple of nb_ on, and each width divides the one before, so that
    // the steps of a panel of nb_ start inside it and end at its end.
    std::size_t step_width(std::size_t k0) const {
        std::size_t w = nb_;
        if (threads_ >= kLookAheadThreads)
            while (w >= 256 && n_ - k0 < tuning::kNarrowPanelRows * (w / 256))
                w /= 2;
        return w;
    }

    // A team of up to `threads` for a panel of `rows` rows: each member with rows enough to
    // be worth a barrier.
    static unsigned panel_team(unsigned threads, std::size_t rows) {
        return static_cast<unsigned>(std::clamp<std::size_t>(
            rows / kLeafRowsPerThread, 1, std::min<std::size_t>(threads, kLeafTeamMax)));
    }

    const Kernels& kern_;
    unsigned threads_;
    std::size_t n_;
    double* a_;
    std::vector<double*> rhs_; // b first
    // The panel's rows of the right-hand sides, kSideBySide to a row.
    static constexpr std::size_t kSideBySide = 4;
    static constexpr std::size_t kMaxCarried = 4;
    std::vector<double> side_;
    std::vector<std::size_t> piv_;
    std::size_t nb_ = 0;
    Buffer ap_, bp_, panel_bp_, panel_ap_;
    Buffer l11_[2];
    unsigned l11_now_ = 0;         // the buffer of the step under way
    double* panel_pack_ = nullptr; // panel_ap_, or ap_ when nothing else uses it meanwhile
    // One step's tasks, and what they wait for.
    struct Task {
        enum Kind : unsigned char {
            Slab,
            Rows,
            NextTile,
            RestTile,
            Member,
            LeftSwaps,
            CheckLower
        } kind;
        std::size_t index;
    };
    std::vector<Task> tasks_;
    std::unique_ptr<Countdown[]> slab_done_, rows_done_;
    // The next panel's blocks of kNextSlabCols columns, made by the update: while a team
    // factors it beside the update, columns_ready_ points at them, from column ready_from_.
    std::unique_ptr<Countdown[]> next_ready_;
    const Countdown* columns_ready_ = nullptr;
    std::size_t ready_from_ = 0;
    Progress* progress_;
    std::size_t zero_column_ = 0;
    bool complete_lower_ = false;
    std::atomic<bool> lower_non_finite_{false};
    std::size_t last_step_ = 0; // the first column of run()'s last step
};

} // namespace

std::optional<Outcome> eliminate_and_solve(const Kernels& kern, unsigned threads, std::size_t n,
                                           double* a, double* b, double* x, Progress* progress,
                                           std::size_t panel_width, Report* report, bool estimate) {
    Elimination e(kern, threads, n, a, b, progress, panel_width);
    // With a report, the condition estimate's first two vectors go through the elimination
    // with b, in the original row order: the exchanges move them as they move b's entries.
    std::vector<double> first, check;
    if (report) {
        first.assign(n, 1.0 / double(n));
        check = estimate_check_vector(n);
        e.carry(first.data());
        e.carry(check.data());
        e.complete_lower_as_it_goes();
    }
    const bool ok = e.run();
    if (progress && progress->Cancelled()) return std::nullopt;
    if (!ok) {
        if (report) report->zero_pivot = Report::ZeroColumn{e.zero_column(), e.zero_column()};
        return Outcome::ZeroPivot;
    }
    if (!report) {
        kern.back_substitute(n, a, b, x);
        return Outcome::Solved;
    }
    report->last_pivot_zero = a[n * n - 1] == 0.0;
    report->pivots = e.pivots();
    double* const both[] = {first.data(), check.data()};
    bool upper_finite = true, lower_non_finite = false;
    if (threads < 2 && estimate && kern.back_substitute_rest && n < tuning::kBesideBelow) {
        // The back substitution is one long chain of fmas that leaves the memory and most of
        // the core idle: it takes its steps beside the two vectors' U⁻¹ and then beside the
        // whole condition estimate, with the same bits as the sweep below and as
        // reciprocal_condition, and finishes alone if it is still going.
        lower_non_finite = e.finish_lower_and_find_non_finite(1);
        BackSubstitution chain = start_back_substitution(n, a, b, x);
        solve_upper(kern, 1, n, a, std::span<double* const>(both), tuning::kTriangleBlock,
                    tuning::kUpdateTaskWidth, &chain);
        if (!lower_non_finite)
            report->rcond =
                estimate_reciprocal_condition(kern, 1, n, a, *report, first, check, {}, &chain);
        upper_finite = kern.back_substitute_rest(chain);
    } else if (threads < 2) {
        // The two vectors' U⁻¹ in the back substitution's sweep, in the time of x's alone.
        upper_finite = kern.back_substitute_beside(n, a, b, x, tuning::kTriangleBlock,
                                                   tuning::kUpperGroupRows, 2, both);
        lower_non_finite = e.finish_lower_and_find_non_finite(1);
    } else {
        // The back substitution is one long chain of fmas on one thread, which undoes U for
        // the check beside x as on one thread; the others complete L, undo U for the first
        // vector and make the whole condition estimate meanwhile, with the same bits as the
        // one-thread sweep and as reciprocal_condition. The check is read last.
        const unsigned others = threads - 1;
        std::atomic<bool> check_made{false};
        run_beside(
            threads,
            [&] {
                double* const c[] = {check.data()};
                upper_finite = kern.back_substitute_beside(n, a, b, x, tuning::kTriangleBlock,
                                                           tuning::kUpperGroupRows, 1, c);
                check_made.store(true, std::memory_order_release);
            },
            [&] {
                lower_non_finite = e.finish_lower_and_find_non_finite(others);
                const unsigned t = std::min(tuning::estimate_threads(n, threads), others);
                double* const f[] = {first.data()};
                solve_upper(kern, t, n, a, f);
                // With L finite, as reciprocal_condition would make it once U is known to be.
                if (estimate && !lower_non_finite)
                    report->rcond =
                        estimate_reciprocal_condition(kern, t, n, a, *report, first, check, [&] {
                            while (!check_made.load(std::memory_order_acquire))
                                std::this_thread::yield();
                        });
            });
    }
    report->eliminated_non_finite = lower_non_finite || !upper_finite;
    if (report->eliminated_non_finite) report->rcond.reset();
    report->estimate_first = std::move(first);
    report->estimate_check = std::move(check);
    return Outcome::Solved;
}

BackSubstitution start_back_substitution(std::size_t n, const double* a, const double* b,
                                         double* x) {
    // Row n − 1 has no columns after its diagonal: its first step makes x[n − 1].
    const double* last = a + (n - 1) * n;
    return {a, b, x, n, last, n > 1 ? last - n : last, n - 1, n, 0.0, 0.0};
}

std::vector<double> estimate_check_vector(std::size_t n) {
    std::vector<double> v(n);
    double alternating = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = n > 1 ? alternating * (1.0 + double(i) / double(n - 1)) : 1.0;
        alternating = -alternating;
    }
    return v;
}

} // namespace solver::detail
