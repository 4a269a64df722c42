// The panel's leaves from one step's and two steps' passes down the rows, for a variant that
// has them (eliminate_step and eliminate_two, and the shared loops in namespace loops): the
// order of the steps, the exchanges and the stops, which are the same for every vector width.
// Included inside the variant's namespace.

// Leaves wider than this (none of the elimination's) take the shared loops.
inline constexpr std::size_t kMaxLeafWidth = 64;

void leaf_eliminate_columns(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                            std::size_t k, std::size_t w, const double* seg, bool search,
                            double* best_v, std::size_t* best_r) {
    const std::size_t p = eliminate_step(col, ld, i0, i1, k, w, seg, search);
    *best_r = p;
    *best_v = search ? std::fabs(col[(k + 1) * ld + p]) : 0.0;
}

void leaf_eliminate_columns_two(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                                std::size_t k, std::size_t w, const double* seg, const double* seg1,
                                bool search, double* best_v, std::size_t* best_r) {
    const std::size_t p = eliminate_two(col, ld, i0, i1, k, w, seg, seg1, search);
    *best_r = p;
    *best_v = search ? std::fabs(col[(k + 2) * ld + p]) : 0.0;
}

// Steps k and k+1 of the leaf (m rows, w > k + 2 columns, m > k + 2 rows), once step k's pivot
// row is in place and seg[k, w) holds it: one pass for column k's multipliers and column
// k+1's update, step k+1's exchange on the later columns before step k updates them (each
// row's update by step k is its own multiplier times the pivot row, so it moves with the row),
// its pivot row's entries, and then one pass in which every later column takes both steps.
// Sets p1 to step k+1's pivot row; returns the pivot row of column k+2, or m at a zero pivot
// in column k+1 (with step k made everywhere, as the column-by-column order leaves it).
std::size_t eliminate_two_steps(double* col, std::size_t m, std::size_t w, std::size_t k,
                                const double* seg, std::size_t& p1) {
    const double* ck = col + k * m;
    p1 = eliminate_step(col, m, k + 1, m, k, k + 2, seg, true);
    if (p1 != k + 1)
        for (std::size_t j = 0; j < w; ++j)
            std::swap(col[j * m + k + 1], col[j * m + p1]);
    double seg1[kMaxLeafWidth];
    const double l = ck[k + 1];
    seg1[k + 1] = col[(k + 1) * m + k + 1];
    for (std::size_t j = k + 2; j < w; ++j) {
        double& e = col[j * m + k + 1];
        e = std::fma(-l, seg[j], e);
        seg1[j] = e;
    }
    if (seg1[k + 1] == 0.0) {
        for (std::size_t j = k + 2; j < w; ++j) {
            double* cj = col + j * m;
            for (std::size_t i = k + 2; i < m; ++i)
                cj[i] = std::fma(-ck[i], seg[j], cj[i]);
        }
        return m;
    }
    return eliminate_two(col, m, k + 2, m, k, w, seg, seg1, true);
}

std::size_t leaf_factor_columns(std::size_t n, double* a, std::size_t lda, std::size_t c0,
                                std::size_t c1, std::size_t* piv) {
    const std::size_t w = c1 - c0, m = n - c0;
    if (w > kMaxLeafWidth) return loops::factor_columns(n, a, lda, c0, c1, piv);
    thread_local std::vector<double> buffer;
    if (buffer.size() < w * m) buffer.resize(w * m);
    double* col = buffer.data();
    double* panel = a + c0 * lda + c0;
    loops::transpose_block(panel, lda, col, m, w, false);
    std::size_t stop = c1;
    double seg[kMaxLeafWidth];
    std::size_t p = loops::pivot_row(col, 0, m);
    for (std::size_t k = 0; k < w;) {
        piv[c0 + k] = c0 + p;
        if (p != k)
            for (std::size_t j = 0; j < w; ++j)
                std::swap(col[j * m + k], col[j * m + p]);
        if (k + 1 >= m) break;
        if (col[k * m + k] == 0.0) {
            stop = c0 + k;
            break;
        }
        for (std::size_t j = k; j < w; ++j)
            seg[j] = col[j * m + k];
        if (k + 2 < w && k + 2 < m) {
            std::size_t p1;
            p = eliminate_two_steps(col, m, w, k, seg, p1);
            piv[c0 + k + 1] = c0 + p1;
            if (p == m) {
                stop = c0 + k + 1;
                break;
            }
            k += 2;
        } else {
            p = eliminate_step(col, m, k + 1, m, k, w, seg, k + 1 < w);
            ++k;
        }
    }
    loops::transpose_block(panel, lda, col, m, w, true);
    return stop;
}
