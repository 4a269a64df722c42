#pragma once
// The core's tuning table: every count and size that was chosen by timing, in one place, each
// with the machine it was chosen on and the command that times it. None of them changes a bit
// of any result (every tiling, task size and thread count performs the same operations in the
// same order); they only move time. On another machine, rerun the command beside an entry.
//
// Machine M1: AMD EPYC (Zen 3), a 15-core KVM virtual machine with AVX2 and FMA, 32 KB L1d and
// 512 KB L2 per core, 32 MB L3; Debian 12, gcc 12, Release build. It is shared: compare runs
// made close together, and repeat them.
// Machine M2: the same virtual machine moved to AMD EPYC (Zen 5, CPU family 26) with
// AVX-512, 48 KB L1d and 1 MB L2 per core, 32 MB L3. Entries that name M1 were chosen there and
// not timed again on M2, except the panel widths: one thread at orders 1000 and 2000, each
// width from 64 to 384 passed to eliminate_and_solve in turn, left 128 and 256 within the
// spread of the best.
// Command B: env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OMP_WAIT_POLICY=passive
//            build/bench/solver_bench  with the options given at each entry; the columns to
//            read are "ours[s]" (the whole solve), "screen", "advScreen", "diagScreen",
//            "report[s]" (the solve with a report) and "rcond[s]" (the condition estimate).
// Entries that are not options of the benchmark are timed by rebuilding with each candidate
// value and running the command given; "both" means --threads 1,0 (one thread, all threads).
// MR × NR, the register tile of the GEMM micro-kernel, is the kernels' shape and lives in
// kernels.h; the AVX-512 variant's wider tile, 2 MR × 2 NR (24 of its 32 registers), works
// on the same packed slivers (M2, B --n 1000,2000,4000 --threads 1: ours / OpenBLAS from
// 1.27-1.43 with the 6 × 8 tile to 0.83-0.95).

#include "kernels.h"
#include "thread_pool.h"

#include <algorithm>
#include <cstddef>

namespace solver::detail::tuning {

// ---- Threads by order (solve.cpp) ---------------------------------------------------------
// M1, B --n 300,500,1000,1500,1800,2000,4000 --threads 1,2,3,4,6,8,10,12,15 --all-threads-n none:
// 4 threads are best around 500, 8 around 1000, 10 around 1500; from 1800 the single-phase
// steps keep every thread busy, at about 120 rows a thread. Below 300 one thread wins.
constexpr std::size_t useful_threads(std::size_t n) {
    return n < 300 ? 1 : (n < 600 ? 4 : (n < 1200 ? 8 : (n < 1800 ? 10 : n / 120)));
}
// A count asked of the core is cut to useful_threads from this order on, where the extra
// threads only slow the others down (same command).
inline constexpr std::size_t kCapAskedThreadsFrom = 1500;

// The threads a run of order n takes when `asked` for (0: the core's choice). Small systems
// finish before more threads pay for their wake-ups, and below 1800 the steps are too short to
// keep many busy. Any count gives the same bits, so this is only about time.
inline unsigned threads_for(std::size_t n, unsigned asked) {
    const std::size_t useful = useful_threads(n);
    if (asked == 0) return static_cast<unsigned>(std::min<std::size_t>(hardware_threads(), useful));
    if (n >= kCapAskedThreadsFrom && asked > useful) return static_cast<unsigned>(useful);
    return asked;
}

// ---- The elimination (lu.cpp) -------------------------------------------------------------
// Panel width: on one thread 64 below order 400, 128 from there and 256 from 1500, where the
// narrower panel's shorter critical path stops outweighing its smaller GEMMs (M1, B --n
// 300,400,1000,1500,2000,3000,3500,4000 --threads 1,0, rebuilt with each width). With threads
// the panels are the chain that the others wait on: 64 below 1500, 128 below 3500 and 256 from
// there. M2, B --elim --n 500,1000,1500,2000,4000 --threads 0 --widths 64,128,256 --repeats 11,
// best of each (threads_for's count): 500 1.28 / 1.55 / 1.68 ms, 1000 4.47 / 4.63 / 4.90 ms,
// 1500 11.4 / 10.9 / 11.4 ms, 2000 19.3 / 17.7 / 18.3 ms; at 4000, alternated harness runs of
// the elimination alone, best of 3 rounds of 7: 89.9 / 84.6 (192) / 80.5 ms (256).
// From 6000 with threads, 512: each step's update reads and writes the trailing matrix once
// from memory, and half as many steps halve that traffic, while the panels (halved and then
// quartered as the rows run out, step_width in lu.cpp) stay hidden behind the long updates.
// M2 (a loaded afternoon), B --elim --n 3500,4000,5000 and --n 6000,8000 --threads 0 --widths
// 256,512 --repeats 15 and 11, best / median: 3500 59.2 / 65.3 against 68.1 / 73.5 ms, 4000
// 88.4 / 90.8 against 89.2 / 93.2, 5000 149 / 157 against 155 / 166, 6000 244 / 251 against
// 232 / 243, 8000 512 / 533 against 479 / 511 (an earlier run: 6000 197 / 208 against 190 /
// 198, 8000 434 / 456 against 424 / 440).
constexpr std::size_t panel_width(std::size_t n, unsigned threads) {
    if (threads > 1) return n >= 6000 ? 512 : (n >= 3500 ? 256 : (n >= 1500 ? 128 : 64));
    return n >= 1500 ? 256 : (n >= 400 ? 128 : 64);
}
// Panel columns at most this wide are eliminated column by column (a leaf of the recursion).
// M1, B --n 500,1000,2000 --threads 1,0, rebuilt with 8, 16, 32. M2 with the AVX-512 leaves
// of two steps a pass, one thread, the elimination alone with 16 / 32 / 24 alternated in one
// process, 11 rounds (best / median ms): 500 1.55 / 1.69, 1.55 / 1.71, 1.47 / 1.64; 1000 8.59 /
// 8.96, 8.60 / 8.87, 8.59 / 8.77; 2000 62.7 / 64.0, 62.7 / 64.6, 63.0 / 63.9; 4000 465 / 474,
// 470 / 479, 466 / 473: alike, 16 stays.
inline constexpr std::size_t kLeafWidth = 16;
// The same for a panel factored by a team, whose members meet once per column of a leaf (at
// each other's offers) and at a barrier three times per step of the recursion above the
// leaves: wider leaves save steps.
// M2, rebuilt with 8, 16 and 32 for both, the elimination alone alternated (best of 3 rounds
// of 11 runs): 15 threads at order 2000 20.4 ms (16) → 19.1 ms (32), 4000 86 → 84 ms; but one
// thread at order 1000 9.4 → 9.9 ms, hence 16 without a team. Again with the AVX-512 leaves
// in one pass a step (two steps a pass, kernel_leaf.inl): 16 against 32 on the core's
// choice of threads, the elimination alone alternated in one process, 15 rounds (best / median
// ms): 1000 4.39 / 4.95 against 4.55 / 5.08, 2000 14.8 / 15.8 against 14.7 / 16.0, 4000 72.4 /
// 79.4 against 71.7 / 78.7, 6000 199 / 210 against 200 / 206: alike, and at 8000 a lone panel
// on a team of 3 took 28.5 against 23.3 ms (twice the leaves, each copied in and out), so 32.
inline constexpr std::size_t kTeamLeafWidth = 32;
// A leaf is split over a team only when each member gets at least this many rows, and a team
// has at most kLeafTeamMax members: larger teams gain little and wait longer whenever one
// member loses its core. M1, B --n 1000,2000,4000 --threads 0 --all-threads-n 8000.
inline constexpr std::size_t kLeafRowsPerThread = 128;
inline constexpr std::size_t kLeafTeamMax = 8;
// From this many threads on, the next panel is factored by a team of threads / 4 (at least 2)
// while the others do the trailing update (M1, B --n 1000,2000,4000 --threads 2,3,4,6,0, with
// threads / 3). On M2, with the leaves in column-major copies, a team of 3 of the 15 threads
// beat 5: the elimination alone, alternated, best of each round of 7-11 runs, 5-6 rounds:
// order 2000 20.4 ms (team of 5), 19.3 (3), 20.7 (8); 4000 83.6 (5), 83.0 (2), 79.4 (3), 78.4
// (4); 8000 444 (5), 456 (3), 443 ms (4), within the spread.
inline constexpr unsigned kLookAheadThreads = 4;
inline constexpr unsigned kLookAheadTeamShare = 4;
// Rows of the block row of U solved directly between two GEMM updates. M1, B --n 1000,2000,4000
// both, rebuilt with MR, 2 MR, 4 MR.
inline constexpr std::size_t kTriangleRows = 2 * MR;
// Columns of the trailing matrix per task of the block-row phase, and rows of L per packing
// task of the same phase. M1, B --n 1000,2000,4000 both, rebuilt with halves and doubles.
inline constexpr std::size_t kSlabCols = 16 * NR;
inline constexpr std::size_t kPackRows = 16 * MR;
// The slabs of the next panel's columns, which the next panel's team waits for: narrower, so
// that several threads solve them side by side (the triangle of each is a chain of blocks); the
// next panel's tiles go by the same blocks of columns, and its team starts on a block as soon
// as its tiles are done. M2, order 4000 on 15 threads, rebuilt with 16, 32 and 64, a build that
// stamps each step (phases of the steps with fewer than 1500 rows left, 7 runs each, one after
// the other, load average 4-9): 8.9-9.7 ms (16), 8.4-9.5 (32), 9.3-10.4 (64); the elimination
// alone, best of the 7: 73.9, 64.7, 67.4 ms.
inline constexpr std::size_t kNextSlabCols = 4 * NR;
// The slabs of the block row are handed out this many blocks of kTileCols columns ahead of the
// tiles that read them, so that a tile seldom waits for its slab. M2, order 4000 on 15 threads,
// rebuilt with 1, 2 and 4, best of 4 alternated rounds of 7: 81.1, 82.0 and 75.2 ms (medians
// 83.2, 84.3, 82.2): within the spread.
inline constexpr std::size_t kSlabLeadBlocks = 2;
// With the look-ahead, 256-wide panels are factored as two halves once fewer rows than this are
// left (512-wide ones below twice this, and in quarters below it): there the update beside the
// next panel is too short to hide the panel's factorization.
// M2, the elimination alone at order 4000 on 15 threads, rebuilt with 0 (never), 1500 and 2500,
// best of 5 alternated rounds of 7 runs: 82.3, 80.5 and 82.5 ms (medians 88.1, 83.2, 86.0); at
// 8000 433 against 441 ms, within the spread.
inline constexpr std::size_t kNarrowPanelRows = 1500;

// ---- The trailing update (gemm.cpp) -------------------------------------------------------
// Output tile of one GEMM task: its L rows stay in L2 while the U slivers pass through L1.
// M1, B --n 1000,2000,4000 both --all-threads-n 8000, rebuilt with 8/16/32 MR × 16/32/64 NR.
inline constexpr std::size_t kTileRows = 16 * MR;
inline constexpr std::size_t kTileCols = 32 * NR;

// ---- The row screen (screen.cpp) ----------------------------------------------------------
// Rows k of the pairs (k, r) per task, and rows r per call of the filter. M1, B --n
// 500,1000,2000,4000 both, columns "screen", "advScreen" and "diagScreen".
inline constexpr std::size_t kScreenRowsPerTask = 16;
inline constexpr std::size_t kScreenChunk = 512;
// Sample columns the cheap filter may hold: the first guesses and the columns learnt from the
// survivors. Same command, "advScreen".
inline constexpr std::size_t kFilterColumnsMax = 12;
// Pairs of rows sampled to tell whether most pairs agree at column 1 (the filter's branch-free
// mode), and rows sampled for the column means of the telling columns. Same command,
// "advScreen" and "diagScreen".
inline constexpr std::size_t kAgreementSample = 256;
inline constexpr std::size_t kTellingSampleRows = 64;

// ---- The condition estimate (condition.cpp) -----------------------------------------------
// Rows of a triangle solved by one thread between the parallel updates of the rest, and
// entries per task of those updates. M1, B --solves --n 1000,2000,4000 --threads 1,0 --blocks
// 64,128,256,512 --tasks 128,256,512 --repeats 9 (the sizes alternate within one run): blocks
// of 256 or 512 are 10-25 % faster than 64 or 128 from order 2000 on, tasks of 256 the fastest
// with threads; 256 and 256 are within 5 % of the best everywhere. The solves stream the
// factors from memory: all threads make them about twice as fast as one from order 2000 on.
inline constexpr std::size_t kTriangleBlock = 256;
// Below this order the estimate runs on at most kEstimateThreadsBelow threads: its phases are
// short, and more threads only wait longer for each other (any count gives the same bits).
// M2, the estimate alone right after a solve on all threads (medians of 15, asked 1, 2, 4 and
// the core's choice in turn): 4 threads within 5 % of the best from order 500 to 2000, the
// core's choice 10-20 % slower up to 1200; from 3000 on all threads are faster (4.8 against
// 5.8 ms). Beside the back substitution (lu.cpp), on at most the threads less the one that
// back-substitutes: M2, what the estimate adds to a solve with a report on the core's choice of
// threads, estimate threads 1 / 2 / 4 / 8 / 14 (capped at the threads less one) alternated in
// one process, medians of 31: 500 0.114 / 0.061 / 0.078 / 0.077 / 0.060 ms, 1000 0.225 / 0.004
// / 0.147 / −0.097 / −0.077, 1500 0.651 / 0.239 / −0.104 / −0.047 / 0.012, 2000 2.95 / 0.23 /
// −0.24 / −0.02 / −0.05 (a loaded machine: below ±0.15 ms is noise); one thread is the only
// count clearly worse, and 4 stays.
inline constexpr std::size_t kEstimateFewThreadsBelow = 2500;
inline constexpr unsigned kEstimateFewThreads = 4;
inline unsigned estimate_threads(std::size_t n, unsigned asked) {
    const unsigned t = threads_for(n, asked);
    return n < kEstimateFewThreadsBelow ? std::min(t, kEstimateFewThreads) : t;
}
inline constexpr std::size_t kUpdateTaskWidth = 256;
// Below this order a one-thread solve with a report makes the condition estimate inside it,
// its solves taking steps of x's back substitution beside them (lu.cpp; kBesideStepsPer64 in
// kernel_solves.inl), instead of undoing U for the estimate's first two vectors beside x's
// chain and leaving the estimate for after. While the factors are in L3 the solves hide in
// the chain's time; from memory the chain waits for its rows and they hide nothing. M2,
// build/bench/beside_bench --n 500,1000,1200,1400,1600,1800,2000 --each (medians of 21–31,
// µs, the sweep way → beside): 500 251 → 210, 1000 1019 → 775, 1400 2749 → 2158, 1600 3495 →
// 3454, 1800 4509 → 4222, 2000 6375 → 7870 and 7010 → 9212; of each solve beside the chain at
// 1000 21 of L⁻¹'s 64 µs showed, 32 of U⁻¹'s 86, 7 of U⁻ᵀ's 50, 6 of L⁻ᵀ's 56; at 2000 more
// than the solve alone (U⁻¹ 1393 of 1154). From 1500 on the transposed blocks also fetch their
// rows ahead (kFetchRowsFrom), and the factors no longer fit in L3 beside everything else.
inline constexpr std::size_t kBesideBelow = 1500;
// The two group sizes below are those of the solves with threads; on one thread each solve is
// one call of the kernel's own loops (kernels.h, lower_solve and the others).
// Rows of L⁻¹'s triangle that take the updates of the rows above them in one call (L⁻¹ alone:
// U⁻¹'s groups, kUpperGroupRows, are part of its order of operations). Each entry's updates come in
// the same order with any group, so this moves time only: 16 fills the AVX-512 variant's two
// registers of eight rows. M2, B --n 500,1000,2000,4000 --threads 1, "rcond[s]" (with U⁻ᵀ's
// rows four at a time): 0.29 ms → 0.21 ms at order 500.
inline constexpr std::size_t kLowerGroupRows = 16;
// Rows of U⁻¹'s triangles that take the updates of the rows after them in one call, then
// among themselves (upper_block_triangle; the back substitution's sweep makes the estimate's
// first two vectors in the same order). Part of the estimate's order of operations: each group
// waits for the one after it, so that the triangles are chains of groups, and fewer, larger
// groups shorten them (4 before). M2, the estimate alone right after a one-thread solve, groups
// of 4 / 8 / 16 / 32 alternated in one process, median / best of 31 (a loaded machine): order
// 500 177 / 156 / 154 / 164 µs (best 155 / 140 / 136 / 150), 1000 657 / 584 / 638 / 610 µs (best
// 445 / 458 / 448 / 465), 2000 within the spread. The estimate is as close to the exact
// condition numbers with 16 as with 4 (ConditionEstimate.AsCloseAsOnTheFactorsAlone: geometric
// mean 0.9531 and worst case 0.3184 either way).
inline constexpr std::size_t kUpperGroupRows = 16;
// Rows of U⁻ᵀ's and L⁻ᵀ's triangles solved among themselves before they update the rest of
// their block in one sweep (any group gives the same order of updates). 4 matches the AVX-512
// sweeps, which take four rows per pass over y. M2, the estimate alone at order 500 on one
// thread, best of four alternated runs of 51: 0.229 ms with L⁻ᵀ's rows one at a time, 0.215
// with four.
inline constexpr std::size_t kTransposedGroupRows = 4;
// The vector variants' L⁻¹ and U⁻¹ on one thread fetch the rows ahead from order 1500 on, and
// their one-thread solves take kBesideStepsPer64 steps of the back substitution per 64 entries
// (kFetchRowsFrom, kRowAhead and kBesideStepsPer64 in kernel_solves.inl, with the runs that
// chose them on the AVX-512 variant: that file is built only into the variants' own files,
// with their instruction sets, and this header's inline functions must not be).
// Columns per task of ‖A‖₁ (condition.cpp) and of completing L (lu.cpp), both for a report:
// at least these, and as many more as leave a task for each thread, so that each task reads
// long runs of each row. Any width gives the same bits (each column's sum still goes down the
// rows in order). On one thread the report's passes took 8 % of the solve with a report at
// order 4000 with 512 columns a task (M2, B --ours --n 4000 --threads 1 under perf record);
// with a task for each thread they took 4.2 %, the same command.
// With threads, 64 columns at least instead of 512, so that every thread has a task from order
// 1000 on (M2, ‖A‖₁ alone on the core's choice of threads, medians of 21: 0.34 → 0.20 ms at
// order 1000, 1.66 → 0.70 ms at 2000, 3.9 → 2.7 ms at 4000, where it streams A from memory).
inline constexpr std::size_t kNormTaskCols = 64;
// kLowerSlabCols is also the columns per task of a later step's exchanges in the earlier
// columns of its panel (lu.cpp, every solve), tasks at the end of the step's update.
inline constexpr std::size_t kLowerSlabCols = 64;
constexpr std::size_t report_task_cols(std::size_t n, unsigned threads, std::size_t at_least) {
    const std::size_t even = (n + threads - 1) / threads;
    return even > at_least ? (even + 7) / 8 * 8 : at_least;
}

} // namespace solver::detail::tuning
