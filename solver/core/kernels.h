#pragma once
// The machine-dependent loops of the core. Every variant performs the same floating-point
// operations in the same order, so they differ in speed only, never in bits.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace solver::detail {

// Register tile of the GEMM micro-kernels: MR rows of L times NR columns of U.
inline constexpr std::size_t MR = 6;
inline constexpr std::size_t NR = 8;

// x's back substitution (Kernels::back_substitute) part of the way: row k (at `row`, the row
// above at `above`) has taken columns k+1 … j−1 into its sum s; k == n once every x[k] is
// made. `seen` sums U's diagonal entries so far times zero (NaN once one is not finite). The
// back substitution is one chain of fmas, each waiting for the one before, which leaves the
// memory and most of the core idle: the condition estimate's one-thread solves take steps of
// it after each block of the factors they read, so that it runs in their time.
struct BackSubstitution {
    const double* a;
    const double* b;
    double* x;
    std::size_t n;
    const double* row;
    const double* above;
    std::size_t k, j;
    double s, seen;
};

struct Kernels {
    const char* name;

    // c (MR×NR, row stride ldc) -= ap·bp over kc steps, one fma per element and step, k
    // increasing. ap: kc groups of MR values (a column of L each); bp: kc groups of NR values.
    void (*gemm)(std::size_t kc, const double* ap, const double* bp, double* c, std::size_t ldc);

    // MR rows × kc columns of a (row stride lda) into one sliver: kc groups of MR values.
    void (*pack_sliver)(const double* a, std::size_t lda, std::size_t kc, double* ap);

    // Column-by-column elimination of columns [c0, c1) over rows [c0, n) with the pivot rule,
    // swapping only inside those columns. Records the pivot rows in piv[c0..c1). Returns c1,
    // or the column of a zero pivot that still has rows below it, where it stopped.
    std::size_t (*factor_columns)(std::size_t n, double* a, std::size_t lda, std::size_t c0,
                                  std::size_t c1, std::size_t* piv);

    // One step of the same elimination on rows [i0, i1) only, against the pivot row's
    // entries seg[0..c1-c0) (columns c0..c1-1). With `search`, also returns the best pivot
    // candidate of column k+1 among these rows (best_v = 0 when none).
    void (*eliminate_rows)(double* a, std::size_t lda, std::size_t i0, std::size_t i1,
                           std::size_t k, std::size_t c0, std::size_t c1, const double* seg,
                           bool search, double* best_v, std::size_t* best_r);

    // Rows [t0, t1) of x (row stride ldx, ncols wide) take the updates of rows [t0, t) through
    // the unit lower triangle l (row stride ldl, same row numbering), s increasing.
    void (*solve_unit_lower)(std::size_t t0, std::size_t t1, const double* l, std::size_t ldl,
                             double* x, std::size_t ldx, std::size_t ncols);

    // y[i] = y[i] - sum over s of l[i][s]·v[s], as one fma per s in increasing order, for
    // rows i in [0, m).
    void (*update_vector)(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                          const double* v, double* y);

    // update_vector for `count` vectors v[q] into y[q] over the same rows of l, each with the
    // bits it has alone.
    void (*update_vector_many)(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                               std::size_t count, const double* const* v, double* const* y);

    // The transposed form: y[i] = y[i] - sum over s of u[s][i]·v[s], one fma per s in
    // increasing order, for i in [0, m) (u's row s at u + s·ldu).
    void (*update_vector_transposed)(std::size_t m, std::size_t kc, const double* u,
                                     std::size_t ldu, const double* v, double* y);

    // x[k] = (b[k] - sum over j>k of a[k][j]·x[j]) / a[k][k], k = n-1 down to 0, j increasing.
    void (*back_substitute)(std::size_t n, const double* a, const double* b, double* x);

    // back_substitute, and beside it in the same sweep up U's rows, U⁻¹ in place on each of
    // the `count` vectors v[q] (none may be x) with each entry's updates in the order of
    // solve_upper (condition.h) with triangle blocks of `block` rows and groups of `group`
    // (upper_block_triangle): the same bits. Returns whether every entry of a's upper triangle
    // (diagonal included) is finite.
    bool (*back_substitute_beside)(std::size_t n, const double* a, const double* b, double* x,
                                   std::size_t block, std::size_t group, std::size_t count,
                                   double* const* v);

    // The rest of the back substitution `chain`, from where it stands: the same bits as
    // back_substitute. Null where the variant's estimate solves take no steps beside them. Returns
    // whether U's diagonal is finite, which after an elimination that went to its end is whether
    // all of U is (an entry above the diagonal that is not finite spreads down its column to the
    // diagonal).
    bool (*back_substitute_rest)(BackSubstitution& chain);

    // The first column c >= 1 where rows p and q (n entries) have a truncated difference
    // unlike the first one; n when there is none.
    std::size_t (*first_difference)(std::size_t n, const double* p, const double* q);

    // The screen's cheap filter: sets bit (r - r0) of keep (keep[i / 64] bit i % 64, words
    // cleared first) when row r (r in [r0, r1)) agrees with row k in the truncated differences
    // of the nf >= 1 sample columns f[1..nf] against column f[0] (each gathered: f[j][r] is
    // row r's entry). A pair the filter drops passes the screen. `small` promises that every
    // sample entry is finite and at most 2^29 in magnitude, so that no difference needs the NaN
    // or the range rule. `dense` says that most pairs agree at several sample columns, so that
    // looking at all of them beats stopping at the first that parts (speed only).
    void (*screen_filter)(std::size_t k, std::size_t r0, std::size_t r1, const double* const* f,
                          std::size_t nf, bool small, bool dense, std::uint64_t* keep);

    // A wider tile where the registers allow it (null otherwise): c ((slivers·MR)×(2·NR), row
    // stride ldc) -= the product of `slivers` (1 or 2) slivers of L, ap_stride apart, and two
    // slivers of U, bp_stride apart; each entry as gemm computes it.
    void (*gemm_wide)(std::size_t kc, const double* ap, std::size_t ap_stride, std::size_t slivers,
                      const double* bp, std::size_t bp_stride, double* c, std::size_t ldc);

    // update_vector_transposed with the rows of u taken upwards (null where the variant has
    // none): y[i] = y[i] - sum over s of u[-s·ldu + i]·v[-s], one fma per s in increasing s,
    // that is from row 0 (u's last row) up to row -(kc - 1).
    void (*update_vector_transposed_up)(std::size_t m, std::size_t kc, const double* u,
                                        std::size_t ldu, const double* v, double* y);

    // Rows [0, m) × columns [0, w) of a (row stride lda) into col, column j at col + j·ld; or
    // back again with `back`. Copies only.
    void (*to_columns)(double* a, std::size_t lda, double* col, std::size_t ld, std::size_t w,
                       bool back);

    // eliminate_rows on a column-major block (column j at col + j·ld, w columns, the block's
    // own row and column numbers): rows [i0, i1) of step k against the pivot row seg[0..w).
    void (*eliminate_columns)(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                              std::size_t k, std::size_t w, const double* seg, bool search,
                              double* best_v, std::size_t* best_r);

    // Steps k and k+1 of that elimination at once on rows [i0, i1), after step k has made
    // column k's multipliers and updated column k+1 on them (eliminate_columns with w = k + 2):
    // column k+1's multipliers (divided by seg1[k+1]), then each column j > k+1 takes step k's
    // update by seg[j] and then step k+1's by seg1[j] (seg: step k's pivot row, seg1: step
    // k+1's, both indexed by the block's columns). With `search` (k + 2 < w), the best pivot
    // candidate of column k+2 among these rows.
    void (*eliminate_columns_two)(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                                  std::size_t k, std::size_t w, const double* seg,
                                  const double* seg1, bool search, double* best_v,
                                  std::size_t* best_r);

    // The condition estimate's solves on one thread, each in one call (u's and l's row s at
    // u + s·ldu and l + s·ldl, the triangle's first diagonal entry at u and l). `beside`: null,
    // or a back substitution that takes steps beside the solve (BackSubstitution): v's bits
    // and x's are the same either way.
    // U⁻ᵀ v over m entries: v[j] = (v[j] - sum over s < j of u[s][j]·v[s]) / u[j][j], one fma
    // per s in increasing s, then the division.
    void (*upper_transposed_solve)(std::size_t m, const double* u, std::size_t ldu, double* v,
                                   BackSubstitution* beside);
    // L⁻ᵀ v over m entries (L unit lower) by blocks of `block` entries from the end: entry i
    // takes v[i] -= l[j][i]·v[j], one fma per row j, first for the rows of each later block,
    // the farthest block first and each block's rows in increasing order, then for the rows of
    // its own block from the block's end down to i + 1.
    void (*lower_transposed_solve)(std::size_t m, const double* l, std::size_t ldl, double* v,
                                   std::size_t block, BackSubstitution* beside);
    // U⁻¹'s triangle of one block of m entries, which have every later block's updates: by
    // groups of `group` entries from the end, entry i of the group [q0, q1) takes the rows s in
    // [q1, m) in increasing order, then those in (i, q1), one fma each, and is then divided by
    // u[i][i].
    void (*upper_block_triangle)(std::size_t m, const double* u, std::size_t ldu, double* v,
                                 std::size_t group);
    // L⁻¹ v over m entries (L unit lower): v[i] -= l[i][s]·v[s], one fma per s in increasing s.
    void (*lower_solve)(std::size_t m, const double* l, std::size_t ldl, double* v,
                        BackSubstitution* beside);
    // U⁻¹ v over m entries, for each of the `count` vectors v[q], by blocks of `block` entries
    // from the end: each block's entries take the updates of every later block, the farthest
    // block first and each block's rows in increasing order, one fma each, then the block's own
    // triangle (upper_block_triangle with `group`). Read a block row at a time, from the last
    // block row up, each from its last rows up: the pass ends on u's first rows. The vectors
    // share the passes, each with the bits it has alone.
    void (*upper_solve)(std::size_t m, const double* u, std::size_t ldu, double* const* v,
                        std::size_t count, std::size_t block, std::size_t group,
                        BackSubstitution* beside);
};

const Kernels& portable_kernels();
const Kernels* avx2_fma_kernels(); // null when not built for this target
const Kernels* avx512_kernels();   // null when not built for this target

// The variant chosen for this machine, once: the widest this CPU runs.
const Kernels& active_kernels();

// Every variant this CPU runs, the portable one first and the chosen one last.
const std::vector<const Kernels*>& usable_kernels();

// Lets the tests and the benchmark run another usable variant (null: the machine's choice).
void force_kernels(const Kernels* k);
// The same for the portable variant.
void force_portable_kernels(bool on);

} // namespace solver::detail
