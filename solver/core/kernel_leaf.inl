// The panel's leaves, column by column in a column-major copy, for a variant's vector
// registers (Lanes, as for kernel_solves.inl, with div) and its pivot candidates (Candidates:
// see() a register of values of the rows in turn, winner() with the rows after them): a step
// in one pass down the rows, and two steps in one pass over the columns after them. Each
// entry takes the same operations as in the shared loops (its multiplier one division, then
// one fnmadd per step in increasing step), and the pivots the same rule (the largest nonzero
// magnitude, the last row among equals): only the passes over the columns differ. Included
// inside the variant's namespace, where the shared loops are in namespace loops.

// Leaves wider than this (none of the elimination's) take the shared loops.
inline constexpr std::size_t kMaxLeafWidth = 64;

// Step k over rows [i0, i1) of the leaf col (column j at col + j·ld, w columns): column k's
// multipliers (divided by seg[k]), then columns k+1 … w−1 take them times seg[j]. With
// `search` (k + 1 < w), returns the pivot row of column k+1 among those rows (i0 when none).
std::size_t eliminate_step(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                           std::size_t k, std::size_t w, const double* seg, bool search) {
    constexpr std::size_t W = Lanes::W;
    double* ck = col + k * ld;
    double* next = ck + ld;
    const auto pivot = Lanes::set1(seg[k]);
    const auto u_next = Lanes::set1(k + 1 < w ? seg[k + 1] : 0.0);
    Candidates found(i0);
    std::size_t i = i0;
    for (; i + W <= i1; i += W) {
        const auto l = Lanes::div(Lanes::load(ck + i), pivot);
        Lanes::store(ck + i, l);
        if (k + 1 < w) {
            const auto v = Lanes::fnmadd(l, u_next, Lanes::load(next + i));
            Lanes::store(next + i, v);
            if (search) found.see(v);
        }
        for (std::size_t j = k + 2; j < w; ++j) {
            double* cj = col + j * ld + i;
            Lanes::store(cj, Lanes::fnmadd(l, Lanes::set1(seg[j]), Lanes::load(cj)));
        }
    }
    const std::size_t tail = i;
    if (i < i1) {
        const std::size_t count = i1 - i;
        const auto l = Lanes::div(Lanes::load_first(ck + i, count), pivot);
        Lanes::store_first(ck + i, count, l);
        for (std::size_t j = k + 1; j < w; ++j) {
            double* cj = col + j * ld + i;
            Lanes::store_first(cj, count,
                               Lanes::fnmadd(l, Lanes::set1(seg[j]), Lanes::load_first(cj, count)));
        }
    }
    return search ? found.winner(i0, next, tail, i1) : i0;
}

// Steps k and k+1 together over rows [i0, i1), once column k's multipliers are made and
// column k+1 has step k's update (kernels.h, eliminate_columns_two): column k+1's multipliers,
// then every column after it takes step k's update and step k+1's, in that order. With
// `search` (k + 2 < w), returns the pivot row of column k+2 among the rows (i0 when none).
std::size_t eliminate_two(double* col, std::size_t ld, std::size_t i0, std::size_t i1,
                          std::size_t k, std::size_t w, const double* seg, const double* seg1,
                          bool search) {
    constexpr std::size_t W = Lanes::W;
    const double* ck = col + k * ld;
    double* c1 = col + (k + 1) * ld;
    double* c2 = c1 + ld;
    const auto pivot = Lanes::set1(seg1[k + 1]);
    const auto u0 = Lanes::set1(k + 2 < w ? seg[k + 2] : 0.0);
    const auto u1 = Lanes::set1(k + 2 < w ? seg1[k + 2] : 0.0);
    Candidates found(i0);
    std::size_t i = i0;
    for (; i + W <= i1; i += W) {
        const auto l0 = Lanes::load(ck + i);
        const auto l1 = Lanes::div(Lanes::load(c1 + i), pivot);
        Lanes::store(c1 + i, l1);
        if (k + 2 < w) {
            const auto v = Lanes::fnmadd(l1, u1, Lanes::fnmadd(l0, u0, Lanes::load(c2 + i)));
            Lanes::store(c2 + i, v);
            if (search) found.see(v);
        }
        for (std::size_t j = k + 3; j < w; ++j) {
            double* cj = col + j * ld + i;
            const auto once = Lanes::fnmadd(l0, Lanes::set1(seg[j]), Lanes::load(cj));
            Lanes::store(cj, Lanes::fnmadd(l1, Lanes::set1(seg1[j]), once));
        }
    }
    const std::size_t tail = i;
    if (i < i1) {
        const std::size_t count = i1 - i;
        const auto l0 = Lanes::load_first(ck + i, count);
        const auto l1 = Lanes::div(Lanes::load_first(c1 + i, count), pivot);
        Lanes::store_first(c1 + i, count, l1);
        for (std::size_t j = k + 2; j < w; ++j) {
            double* cj = col + j * ld + i;
            const auto once = Lanes::fnmadd(l0, Lanes::set1(seg[j]), Lanes::load_first(cj, count));
            Lanes::store_first(cj, count, Lanes::fnmadd(l1, Lanes::set1(seg1[j]), once));
        }
    }
    return search ? found.winner(i0, c2, tail, i1) : i0;
}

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
