// The loops shared by every kernel variant: elimination of leaf columns and of row ranges,
// the pivot search, packing and transposes, the unit lower triangle, the vector updates (of b
// in the elimination, and of the condition estimate's solves), back substitution and the
// screen's filter. Included once per instruction set inside the variant's own namespace: the
// compiler vectorises them for that set, the operations stay the same.
// Needs <cmath>, <cstddef>, <cstdint> and <vector>, kernels.h and truncated_difference.h before
// inclusion.

// Rows [i0, i1) of step k against pivot row rk (indexed by column), columns up to c1. With
// `search`, tracks the pivot candidate of column k+1 in best/p (lowest row wins ties).
inline void eliminate_range(double* a, std::size_t lda, std::size_t i0, std::size_t i1,
                            std::size_t k, std::size_t c1, const double* rk, bool search,
                            double& best, std::size_t& p) {
    const double pivot = rk[k];
    std::size_t i = i0;
    // Four rows at a time, so that their divisions can share one vector instruction.
    for (; i + 4 <= i1; i += 4) {
        double* r[4] = {a + i * lda, a + (i + 1) * lda, a + (i + 2) * lda, a + (i + 3) * lda};
        double m[4];
        for (int t = 0; t < 4; ++t)
            m[t] = r[t][k] / pivot;
        for (int t = 0; t < 4; ++t) {
            double* ri = r[t];
            ri[k] = m[t];
            for (std::size_t j = k + 1; j < c1; ++j)
                ri[j] = std::fma(-m[t], rk[j], ri[j]);
        }
        if (search) {
            for (int t = 0; t < 4; ++t) {
                const double v = std::fabs(r[t][k + 1]);
                if (v > 0.0 && v >= best) best = v, p = i + t;
            }
        }
    }
    for (; i < i1; ++i) {
        double* ri = a + i * lda;
        const double m = ri[k] / pivot;
        ri[k] = m;
        for (std::size_t j = k + 1; j < c1; ++j)
            ri[j] = std::fma(-m, rk[j], ri[j]);
        if (search) {
            const double v = std::fabs(ri[k + 1]);
            if (v > 0.0 && v >= best) best = v, p = i;
        }
    }
}

#if defined(__AVX2__)
// Rows r0..r3 of a 4×4 block become its columns.
inline void transpose4(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3) {
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}
#endif

// Fetches the line `ahead` doubles past p into L1. The address is only fetched, never read,
// so it may lie past the end of p's array (the slivers of the last call, the rows below the
// last tile): it is made as an integer.
inline void fetch_ahead(const double* p, std::size_t ahead) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p) + ahead * sizeof(double);
    __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 3);
}

inline void pack_sliver(const double* a, std::size_t lda, std::size_t kc, double* d) {
    const double* r0 = a;
    const double* r1 = r0 + lda;
    const double* r2 = r1 + lda;
    const double* r3 = r2 + lda;
    const double* r4 = r3 + lda;
    const double* r5 = r4 + lda;
    std::size_t k = 0;
#if defined(__AVX2__)
    // Four columns at a time: rows 0-3 by a 4×4 transpose, rows 4-5 by pairs.
    for (; k + 4 <= kc; k += 4, d += 4 * MR) {
        __m256d v0 = _mm256_loadu_pd(r0 + k), v1 = _mm256_loadu_pd(r1 + k);
        __m256d v2 = _mm256_loadu_pd(r2 + k), v3 = _mm256_loadu_pd(r3 + k);
        transpose4(v0, v1, v2, v3);
        const __m256d v4 = _mm256_loadu_pd(r4 + k), v5 = _mm256_loadu_pd(r5 + k);
        const __m256d lo = _mm256_unpacklo_pd(v4, v5), hi = _mm256_unpackhi_pd(v4, v5);
        _mm256_storeu_pd(d, v0);
        _mm_storeu_pd(d + 4, _mm256_castpd256_pd128(lo));
        _mm256_storeu_pd(d + 6, v1);
        _mm_storeu_pd(d + 10, _mm256_castpd256_pd128(hi));
        _mm256_storeu_pd(d + 12, v2);
        _mm_storeu_pd(d + 16, _mm256_extractf128_pd(lo, 1));
        _mm256_storeu_pd(d + 18, v3);
        _mm_storeu_pd(d + 22, _mm256_extractf128_pd(hi, 1));
    }
#endif
    for (; k < kc; ++k, d += MR) {
        d[0] = r0[k], d[1] = r1[k], d[2] = r2[k];
        d[3] = r3[k], d[4] = r4[k], d[5] = r5[k];
    }
}

// Rows [0, m) × columns [0, w) of a (row stride lda) into col, column j at col + j·m; or back
// again with `back`.
inline void transpose_block(double* a, std::size_t lda, double* col, std::size_t m, std::size_t w,
                            bool back) {
    std::size_t i = 0;
#if defined(__AVX2__)
    for (; i + 4 <= m; i += 4) {
        std::size_t j = 0;
        for (; j + 4 <= w; j += 4) {
            double* rows = a + i * lda + j;
            double* cols = col + j * m + i;
            double* from = back ? cols : rows;
            double* to = back ? rows : cols;
            const std::size_t ld_from = back ? m : lda, ld_to = back ? lda : m;
            __m256d v0 = _mm256_loadu_pd(from), v1 = _mm256_loadu_pd(from + ld_from);
            __m256d v2 = _mm256_loadu_pd(from + 2 * ld_from);
            __m256d v3 = _mm256_loadu_pd(from + 3 * ld_from);
            transpose4(v0, v1, v2, v3);
            _mm256_storeu_pd(to, v0), _mm256_storeu_pd(to + ld_to, v1);
            _mm256_storeu_pd(to + 2 * ld_to, v2), _mm256_storeu_pd(to + 3 * ld_to, v3);
        }
        for (; j < w; ++j)
            for (std::size_t t = i; t < i + 4; ++t) {
                if (back)
                    a[t * lda + j] = col[j * m + t];
                else
                    col[j * m + t] = a[t * lda + j];
            }
    }
#endif
    for (; i < m; ++i)
        for (std::size_t j = 0; j < w; ++j) {
            if (back)
                a[i * lda + j] = col[j * m + i];
            else
                col[j * m + i] = a[i * lda + j];
        }
}

// The pivot among lanes that each kept their best magnitude and its row (scanning down), then
// the rows [from, to) of c after them: the largest, the lowest row among equals, `first` when
// every value was zero (or NaN).
inline std::size_t pivot_of_lanes(int lanes, const double* lane_best, const long long* lane_row,
                                  std::size_t first, const double* c, std::size_t from,
                                  std::size_t to) {
    std::size_t p = first;
    double best = 0.0;
    for (int t = 0; t < lanes; ++t) {
        const std::size_t r = static_cast<std::size_t>(lane_row[t]);
        if (lane_best[t] > best || (lane_best[t] > 0.0 && lane_best[t] == best && r > p))
            best = lane_best[t], p = r;
    }
    for (std::size_t r = from; r < to; ++r) {
        const double v = std::fabs(c[r]);
        if (v > 0.0 && v >= best) best = v, p = r;
    }
    return p;
}

// Pivot: the largest magnitude among c[r0..m), the lowest row among equals, r0 when all are
// zero (NaN never wins). Scanning down, "lowest row wins" is ">=" on nonzero values; four
// lanes each keep their last best row, and the lane winners reduce to the last row holding
// the largest, which is what the plain scan finds.
inline std::size_t pivot_row(const double* c, std::size_t r0, std::size_t m) {
    std::size_t r = r0;
#if defined(__AVX2__)
    if (m - r0 >= 16) {
        const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
        __m256d vbest = zero;
        __m256i vrow = _mm256_setzero_si256();
        __m256i vi = _mm256_add_epi64(_mm256_setr_epi64x(0, 1, 2, 3),
                                      _mm256_set1_epi64x(static_cast<long long>(r0)));
        const __m256i four = _mm256_set1_epi64x(4);
        for (; r + 4 <= m; r += 4) {
            const __m256d v = _mm256_andnot_pd(sign, _mm256_loadu_pd(c + r));
            const __m256d take = _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GT_OQ),
                                               _mm256_cmp_pd(v, vbest, _CMP_GE_OQ));
            vbest = _mm256_blendv_pd(vbest, v, take);
            vrow = _mm256_castpd_si256(
                _mm256_blendv_pd(_mm256_castsi256_pd(vrow), _mm256_castsi256_pd(vi), take));
            vi = _mm256_add_epi64(vi, four);
        }
        alignas(32) double lane_best[4];
        alignas(32) long long lane_row[4];
        _mm256_store_pd(lane_best, vbest);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane_row), vrow);
        return pivot_of_lanes(4, lane_best, lane_row, r0, c, r, m);
    }
#endif
    return pivot_of_lanes(0, nullptr, nullptr, r0, c, r, m);
}

inline std::size_t factor_columns(std::size_t n, double* a, std::size_t lda, std::size_t c0,
                                  std::size_t c1, std::size_t* piv) {
    // Works on a column-major copy: every step then streams through contiguous columns, and
    // the divisions and updates run down a column in vector registers.
    const std::size_t w = c1 - c0, m = n - c0;
    thread_local std::vector<double> buffer;
    if (buffer.size() < w * m) buffer.resize(w * m);
    double* col = buffer.data();
    double* panel = a + c0 * lda + c0;
    transpose_block(panel, lda, col, m, w, false);
    std::size_t stop = c1;
    for (std::size_t k = 0; k < w; ++k) {
        double* ck = col + k * m;
        const std::size_t p = pivot_row(ck, k, m);
        piv[c0 + k] = c0 + p;
        if (p != k) {
            for (std::size_t j = 0; j < w; ++j) {
                const double t = col[j * m + k];
                col[j * m + k] = col[j * m + p];
                col[j * m + p] = t;
            }
        }
        if (c0 + k + 1 >= n) break;
        const double pivot = ck[k];
        if (pivot == 0.0) {
            stop = c0 + k;
            break;
        }
        for (std::size_t i = k + 1; i < m; ++i)
            ck[i] = ck[i] / pivot;
        for (std::size_t j = k + 1; j < w; ++j) {
            double* cj = col + j * m;
            const double u = cj[k];
            for (std::size_t i = k + 1; i < m; ++i)
                cj[i] = std::fma(-ck[i], u, cj[i]);
        }
    }
    transpose_block(panel, lda, col, m, w, true);
    return stop;
}

// A row range's offer for the next step: the best pivot candidate among rows [i0, i1) of
// column c, its magnitude and row; with `search` false, none (0 and i0).
inline void offer_of_rows(const double* c, std::size_t i0, std::size_t i1, bool search,
                          double* best_v, std::size_t* best_r) {
    const std::size_t p = search ? pivot_row(c, i0, i1) : i0;
    *best_v = search ? std::fabs(c[p]) : 0.0;
    *best_r = p;
}

inline void eliminate_columns(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                              std::size_t k, std::size_t w, const double* seg, bool search,
                              double* best_v, std::size_t* best_r) {
    double* ck = col + k * ld;
    const double pivot = seg[k];
    for (std::size_t i = i0; i < i1; ++i)
        ck[i] = ck[i] / pivot;
    for (std::size_t j = k + 1; j < w; ++j) {
        double* cj = col + j * ld;
        const double u = seg[j];
        for (std::size_t i = i0; i < i1; ++i)
            cj[i] = std::fma(-ck[i], u, cj[i]);
    }
    offer_of_rows(ck + ld, i0, i1, search, best_v, best_r);
}

inline void eliminate_columns_two(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                                  std::size_t k, std::size_t w, const double* seg,
                                  const double* seg1, bool search, double* best_v,
                                  std::size_t* best_r) {
    const double* ck = col + k * ld;
    double* c1 = col + (k + 1) * ld;
    const double pivot = seg1[k + 1];
    for (std::size_t i = i0; i < i1; ++i)
        c1[i] = c1[i] / pivot;
    for (std::size_t j = k + 2; j < w; ++j) {
        double* cj = col + j * ld;
        const double u0 = seg[j], u1 = seg1[j];
        for (std::size_t i = i0; i < i1; ++i)
            cj[i] = std::fma(-c1[i], u1, std::fma(-ck[i], u0, cj[i]));
    }
    offer_of_rows(c1 + ld, i0, i1, search, best_v, best_r);
}

inline void to_columns(double* a, std::size_t lda, double* col, std::size_t ld, std::size_t w,
                       bool back) {
    transpose_block(a, lda, col, ld, w, back);
}

inline void eliminate_rows(double* a, std::size_t lda, std::size_t i0, std::size_t i1,
                           std::size_t k, std::size_t c0, std::size_t c1, const double* seg,
                           bool search, double* best_v, std::size_t* best_r) {
    double best = 0.0;
    std::size_t p = i0;
    eliminate_range(a, lda, i0, i1, k, c1, seg - c0, search, best, p);
    *best_v = best;
    *best_r = p;
}

inline void solve_unit_lower_plain(std::size_t t0, std::size_t t1, const double* l, std::size_t ldl,
                                   double* x, std::size_t ldx, std::size_t ncols) {
    for (std::size_t t = t0 + 1; t < t1; ++t) {
        double* xt = x + t * ldx;
        for (std::size_t s = t0; s < t; ++s) {
            const double m = l[t * ldl + s];
            const double* xs = x + s * ldx;
            for (std::size_t j = 0; j < ncols; ++j)
                xt[j] = std::fma(-m, xs[j], xt[j]);
        }
    }
}

inline void update_vector(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                          const double* v, double* y) {
    std::size_t i = 0;
    // Four independent chains at a time hide the fma latency.
    for (; i + 4 <= m; i += 4) {
        const double* l0 = l + i * ldl;
        const double* l1 = l0 + ldl;
        const double* l2 = l1 + ldl;
        const double* l3 = l2 + ldl;
        double y0 = y[i], y1 = y[i + 1], y2 = y[i + 2], y3 = y[i + 3];
        for (std::size_t s = 0; s < kc; ++s) {
            y0 = std::fma(-l0[s], v[s], y0);
            y1 = std::fma(-l1[s], v[s], y1);
            y2 = std::fma(-l2[s], v[s], y2);
            y3 = std::fma(-l3[s], v[s], y3);
        }
        y[i] = y0, y[i + 1] = y1, y[i + 2] = y2, y[i + 3] = y3;
    }
    for (; i < m; ++i) {
        const double* li = l + i * ldl;
        double yi = y[i];
        for (std::size_t s = 0; s < kc; ++s)
            yi = std::fma(-li[s], v[s], yi);
        y[i] = yi;
    }
}

inline void update_vector_many(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                               std::size_t count, const double* const* v, double* const* y) {
    for (std::size_t q = 0; q < count; ++q)
        update_vector(m, kc, l, ldl, v[q], y[q]);
}

inline void update_vector_transposed(std::size_t m, std::size_t kc, const double* u,
                                     std::size_t ldu, const double* v, double* y) {
    for (std::size_t s = 0; s < kc; ++s) {
        const double* us = u + s * ldu;
        const double vs = v[s];
        for (std::size_t i = 0; i < m; ++i)
            y[i] = std::fma(-us[i], vs, y[i]);
    }
}

inline void upper_transposed_solve(std::size_t m, const double* u, std::size_t ldu, double* v,
                                   BackSubstitution* /*beside: left to its caller*/) {
    // Each entry, once final, updates all the entries after it: those take their updates in
    // increasing s.
    for (std::size_t j = 0; j < m; ++j) {
        const double* uj = u + j * ldu;
        const double vj = v[j] / uj[j];
        v[j] = vj;
        for (std::size_t i = j + 1; i < m; ++i)
            v[i] = std::fma(-uj[i], vj, v[i]);
    }
}

inline void lower_transposed_solve(std::size_t m, const double* l, std::size_t ldl, double* v,
                                   std::size_t block, BackSubstitution* /*beside*/) {
    for (std::size_t i1 = m; i1 > 0;) {
        const std::size_t i0 = i1 > block ? i1 - block : 0;
        for (std::size_t j = i1; j-- > i0 + 1;) {
            const double* lj = l + j * ldl;
            const double vj = v[j];
            for (std::size_t i = i0; i < j; ++i)
                v[i] = std::fma(-lj[i], vj, v[i]);
        }
        for (std::size_t s = i0; s < i1; ++s) {
            const double* ls = l + s * ldl;
            const double vs = v[s];
            for (std::size_t r = 0; r < i0; ++r)
                v[r] = std::fma(-ls[r], vs, v[r]);
        }
        i1 = i0;
    }
}

inline void upper_block_triangle(std::size_t m, const double* u, std::size_t ldu, double* v,
                                 std::size_t group) {
    for (std::size_t q1 = m; q1 > 0;) {
        const std::size_t q0 = q1 > group ? q1 - group : 0;
        // The group's rows after it first, as independent chains.
        update_vector(q1 - q0, m - q1, u + q0 * ldu + q1, ldu, v + q1, v + q0);
        for (std::size_t i = q1; i-- > q0;) {
            const double* ui = u + i * ldu;
            double vi = v[i];
            for (std::size_t s = i + 1; s < q1; ++s)
                vi = std::fma(-ui[s], v[s], vi);
            v[i] = vi / ui[i];
        }
        q1 = q0;
    }
}

inline void lower_solve(std::size_t m, const double* l, std::size_t ldl, double* v,
                        BackSubstitution* /*beside*/) {
    // Four rows at a time: their updates from the rows above them as independent chains, then
    // among themselves.
    for (std::size_t q0 = 0; q0 < m; q0 += 4) {
        const std::size_t q1 = q0 + 4 < m ? q0 + 4 : m;
        update_vector(q1 - q0, q0, l + q0 * ldl, ldl, v, v + q0);
        for (std::size_t i = q0 + 1; i < q1; ++i) {
            const double* li = l + i * ldl;
            double yi = v[i];
            for (std::size_t s = q0; s < i; ++s)
                yi = std::fma(-li[s], v[s], yi);
            v[i] = yi;
        }
    }
}

inline void upper_solve_one(std::size_t m, const double* u, std::size_t ldu, double* v,
                            std::size_t block, std::size_t group) {
    // The blocks from the end: [m - block, m), … and the first, [0, m % block) or a whole one.
    for (std::size_t r1 = m; r1 > 0;) {
        const std::size_t r0 = r1 > block ? r1 - block : 0;
        // Sixteen rows at a time, the block's last first; the later blocks the farthest first
        // (r1 is m less a whole number of blocks).
        for (std::size_t q1 = r1; q1 > r0;) {
            const std::size_t q0 = q1 - r0 > 16 ? q1 - 16 : r0;
            for (std::size_t e1 = m; e1 > r1; e1 -= block)
                update_vector(q1 - q0, block, u + q0 * ldu + e1 - block, ldu, v + e1 - block,
                              v + q0);
            q1 = q0;
        }
        upper_block_triangle(r1 - r0, u + r0 * ldu + r0, ldu, v + r0, group);
        r1 = r0;
    }
}

inline void upper_solve(std::size_t m, const double* u, std::size_t ldu, double* const* v,
                        std::size_t count, std::size_t block, std::size_t group,
                        BackSubstitution* /*beside*/) {
    for (std::size_t q = 0; q < count; ++q)
        upper_solve_one(m, u, ldu, v[q], block, group);
}

// x's sums are one chain of fmas per row that waits for the row below. The V vectors' sums
// take the same row's entries in another order, the one of the blocked solve, and wait for
// nothing new: they run beside x's chain in its time, one column of each per column of x's.
// Also tells whether every entry of U it read (all of the upper triangle) is finite: an entry
// times zero is NaN exactly when the entry is not finite, and a sum of them stays NaN. That
// sum is a chain of its own, shorter than the chain of fmas beside it.
template <std::size_t V>
inline bool back_substitute_beside_together(std::size_t n, const double* a, const double* b,
                                            double* x, std::size_t block, std::size_t group,
                                            double* const* v) {
    double seen = 0.0;
    for (std::size_t k = n; k-- > 0;) {
        const double* rk = a + k * n;
        // Row k's triangle block [r0, r1) counts in blocks from the bottom; its group [q0, q1)
        // in groups from the block's bottom.
        const std::size_t r1 = n - (n - 1 - k) / block * block;
        const std::size_t q1 = r1 - (r1 - 1 - k) / group * group;
        double s = 0.0;
        double acc[V + 1];
        for (std::size_t q = 0; q < V; ++q)
            acc[q] = v[q][k];
        std::size_t j = k + 1; // x's next column
        const double* above = k > 0 ? rk - n : rk;
        const auto columns = [&](std::size_t c0, std::size_t c1) {
            for (std::size_t c = c0; c < c1; ++c, ++j) {
                // Row k − 1 brought in beside the chain, as in back_substitute_rest.
                if (j % 8 == 0) __builtin_prefetch(above + j);
                s = std::fma(rk[j], x[j], s);
                seen = seen + rk[j] * 0.0;
                for (std::size_t q = 0; q < V; ++q)
                    acc[q] = std::fma(-rk[c], v[q][c], acc[q]);
            }
        };
        // The blocks below row k's, the last first; its own block below its group; the rest
        // of its group.
        for (std::size_t e = n; e > r1; e -= block)
            columns(e - block, e);
        columns(q1, r1);
        columns(k + 1, q1);
        seen = seen + rk[k] * 0.0;
        x[k] = (b[k] - s) / rk[k];
        for (std::size_t q = 0; q < V; ++q)
            v[q][k] = acc[q] / rk[k];
    }
    return seen == 0.0;
}

inline bool back_substitute_beside(std::size_t n, const double* a, const double* b, double* x,
                                   std::size_t block, std::size_t group, std::size_t count,
                                   double* const* v) {
    if (count == 0) return back_substitute_beside_together<0>(n, a, b, x, block, group, v);
    bool finite = true;
    // x again with each further pair: the same bits each time.
    for (std::size_t q = 0; q < count; q += 2)
        finite = (count - q >= 2
                      ? back_substitute_beside_together<2>(n, a, b, x, block, group, v + q)
                      : back_substitute_beside_together<1>(n, a, b, x, block, group, v + q)) &&
                 finite;
    return finite;
}

// Row k of the back substitution `c` done: x[k] made, and on to row k − 1. Only the diagonal
// entry is seen: an entry of U above the diagonal that is not finite makes every entry below
// it in its column not finite at its step, and so the diagonal entry of its column.
inline void end_of_row(BackSubstitution& c) {
    c.seen = c.seen + c.row[c.k] * 0.0;
    c.x[c.k] = (c.b[c.k] - c.s) / c.row[c.k];
    c.s = 0.0;
    if (c.k == 0) {
        c.k = c.j = c.n;
        return;
    }
    --c.k;
    c.row -= c.n;
    c.above = c.k > 0 ? c.row - c.n : c.row;
    c.j = c.k + 1;
}

// Count more steps of the back substitution `c` (fewer at its end): an fma of row k's sum each,
// and the row's end as one more.
template <int Count> inline void back_substitution_steps(BackSubstitution& c) {
    if (c.j + Count <= c.n) {
        const double* r = c.row + c.j;
        const double* xj = c.x + c.j;
        // Row k − 1 brought in beside the chain, a line per eight columns, as in
        // back_substitute_rest.
        if (Count >= 8 || c.j % 8 < static_cast<std::size_t>(Count))
            __builtin_prefetch(c.above + c.j);
        double s = c.s;
        for (int q = 0; q < Count; ++q)
            s = std::fma(r[q], xj[q], s);
        c.s = s;
        c.j += Count;
        return;
    }
    for (int q = 0; q < Count && c.k < c.n; ++q) {
        if (c.j < c.n) {
            c.s = std::fma(c.row[c.j], c.x[c.j], c.s);
            ++c.j;
        } else {
            end_of_row(c);
        }
    }
}

// The chain of fmas leaves the memory idle: while it goes along row k it brings in row k − 1,
// the same columns a line at a time, so that no row starts by waiting for memory.
inline bool back_substitute_rest(BackSubstitution& c) {
    while (c.k < c.n) {
        const double* rk = c.row;
        double s = c.s;
        std::size_t j = c.j;
        for (; j + 8 <= c.n; j += 8) {
            __builtin_prefetch(c.above + j);
            for (std::size_t q = 0; q < 8; ++q)
                s = std::fma(rk[j + q], c.x[j + q], s);
        }
        for (; j < c.n; ++j)
            s = std::fma(rk[j], c.x[j], s);
        c.s = s, c.j = j;
        end_of_row(c);
    }
    return c.seen == 0.0;
}

inline void back_substitute(std::size_t n, const double* a, const double* b, double* x) {
    if (n == 0) return;
    const double* last = a + (n - 1) * n;
    BackSubstitution c{a, b, x, n, last, n > 1 ? last - n : last, n - 1, n, 0.0, 0.0};
    back_substitute_rest(c);
}

inline void screen_filter(std::size_t k, std::size_t r0, std::size_t r1, const double* const* f,
                          std::size_t nf, bool /*small*/, bool /*dense*/, std::uint64_t* keep) {
    for (std::size_t w = 0; w < (r1 - r0 + 63) / 64; ++w)
        keep[w] = 0;
    for (std::size_t r = r0; r < r1; ++r) {
        const double d0 = truncated_difference(f[0][r], f[0][k]);
        bool same = true;
        for (std::size_t j = 1; same && j <= nf; ++j)
            same = truncated_difference(f[j][r], f[j][k]) == d0;
        if (same) keep[(r - r0) / 64] |= std::uint64_t{1} << ((r - r0) % 64);
    }
}
