// The condition estimate's solves with the factors and their updates, for a variant's vector
// registers. `Lanes` gives vectors of W doubles: load, store, set1, fnmadd, the first lanes of
// a vector (load_first, store_first), and a W×W transpose; fetch_ahead fetches a line. Each
// entry takes its updates in the order kernels.h gives, whatever W: W only sets how many
// entries share a register. Included inside the variant's namespace.

// What a one-thread solve does beside its own work: nothing, or steps of x's back substitution
// (kernels.h, BackSubstitution), kBesideStepsPer64 after each 64 entries of the factors read
// (8 × W in a sweep, W × W in a transposed block). The loops keep a copy of it while they run,
// so that its state stays in registers.
struct Alone {
    template <std::size_t Entries> void take() {}
};
// M2 (tuning.h), build/bench/beside_bench --n 500,1000,2000 rebuilt with each count, the
// counts in the sweeps / in the transposed blocks: at 1000 8 / 8 1067 and 996 µs, 8 / 12 1061
// and 1002, 4 / 12 915 and 1013, 16 / 8 1111 and 1034, 8 / 4 1192 and 1298, 8 / 2 1239 and 1313,
// 4 / 4 1340 and 1329 (the sweep way 1119–1341 in the same runs); at 500 alike within the
// spread. (A timing program with U⁻ᵀ alone beside a chain of order 1000: 1 / 2 / 4 / 8 / 16
// steps 674 / 662 / 643 / 626 / 628 µs, the chain alone 620, the two one after the other 677.)
inline constexpr std::size_t kBesideStepsPer64 = 8;
struct Beside {
    BackSubstitution chain;
    template <std::size_t Entries> void take() {
        loops::back_substitution_steps<static_cast<int>(Entries * kBesideStepsPer64 / 64)>(chain);
    }
};
// f(hook) with the hook `beside` asks for, its chain handed back after; alone once the chain
// is done.
template <class F> inline void with_hook(BackSubstitution* beside, const F& f) {
    if (beside && beside->k < beside->n) {
        Beside hook{*beside};
        f(hook);
        *beside = hook.chain;
    } else {
        Alone hook;
        f(hook);
    }
}

// ROWS (8 or 16) rows from row i, for NV vectors at once: each W of a vector's sums in one
// register, which takes the columns of a W×W block of l one fnmadd at a time, s increasing;
// the last kc % W steps one row at a time. Each block is transposed once for all the vectors,
// and their chains of fmas hide each other's latency. With Ahead, each step fetches the line
// Ahead doubles further along each of its rows.
template <int ROWS, int NV, std::size_t Ahead = 0, class Hook = Alone>
inline void update_rows_many(std::size_t i, std::size_t kc, const double* l, std::size_t ldl,
                             const double* const* v, double* const* y, Hook& hook) {
    constexpr int W = Lanes::W, G = ROWS / W;
    Hook h = hook;
    typename Lanes::V acc[NV][G];
    for (int q = 0; q < NV; ++q)
        for (int g = 0; g < G; ++g)
            acc[q][g] = Lanes::load(y[q] + i + W * g);
    const std::size_t whole = kc - kc % W;
    for (std::size_t s = 0; s < whole; s += W) {
        for (int g = 0; g < G; ++g) {
            typename Lanes::V r[W];
            if constexpr (Ahead > 0)
                for (int k = 0; k < W; ++k)
                    fetch_ahead(l + (i + W * g + k) * ldl + s, Ahead);
            for (int k = 0; k < W; ++k)
                r[k] = Lanes::load(l + (i + W * g + k) * ldl + s);
            Lanes::transpose(r);
            for (int q = 0; q < NV; ++q)
                for (int k = 0; k < W; ++k)
                    acc[q][g] = Lanes::fnmadd(r[k], Lanes::set1(v[q][s + k]), acc[q][g]);
            h.template take<W * W>();
        }
    }
    hook = h;
    for (int q = 0; q < NV; ++q)
        for (int g = 0; g < G; ++g)
            Lanes::store(y[q] + i + W * g, acc[q][g]);
    for (std::size_t r = i; r < i + ROWS; ++r) {
        const double* lr = l + r * ldl;
        for (int q = 0; q < NV; ++q) {
            double yr = y[q][r];
            for (std::size_t t = whole; t < kc; ++t)
                yr = std::fma(-lr[t], v[q][t], yr);
            y[q][r] = yr;
        }
    }
}

template <int ROWS, std::size_t Ahead = 0, class Hook>
inline void update_rows(std::size_t i, std::size_t kc, const double* l, std::size_t ldl,
                        const double* v, double* y, Hook& hook) {
    update_rows_many<ROWS, 1, Ahead>(i, kc, l, ldl, &v, &y, hook);
}

template <class Hook>
void update_vector_with(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                        const double* v, double* y, Hook& hook) {
    std::size_t i = 0;
    for (; i + 16 <= m; i += 16)
        update_rows<16>(i, kc, l, ldl, v, y, hook);
    for (; i + 8 <= m; i += 8)
        update_rows<8>(i, kc, l, ldl, v, y, hook);
    // Four rows at a time: four independent chains.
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

void update_vector(std::size_t m, std::size_t kc, const double* l, std::size_t ldl, const double* v,
                   double* y) {
    Alone alone;
    update_vector_with(m, kc, l, ldl, v, y, alone);
}

template <int NV>
void update_vectors_together(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                             const double* const* v, double* const* y) {
    Alone alone;
    std::size_t i = 0;
    for (; i + 16 <= m; i += 16)
        update_rows_many<16, NV>(i, kc, l, ldl, v, y, alone);
    for (; i + 8 <= m; i += 8)
        update_rows_many<8, NV>(i, kc, l, ldl, v, y, alone);
    if (i < m)
        for (int q = 0; q < NV; ++q)
            update_vector(m - i, kc, l + i * ldl, ldl, v[q], y[q] + i);
}

// Three vectors at a time where the registers hold their sums (two with W = 4).
void update_vector_many(std::size_t m, std::size_t kc, const double* l, std::size_t ldl,
                        std::size_t count, const double* const* v, double* const* y) {
    constexpr std::size_t together = Lanes::W >= 8 ? 3 : 2;
    for (std::size_t q = 0; q < count;) {
        if (together == 3 && count - q >= 3) {
            update_vectors_together<3>(m, kc, l, ldl, v + q, y + q);
            q += 3;
        } else if (count - q >= 2) {
            update_vectors_together<2>(m, kc, l, ldl, v + q, y + q);
            q += 2;
        } else {
            update_vector(m, kc, l, ldl, v[q], y[q]);
            q += 1;
        }
    }
}

// Rows of u per sweep of y (eight, then four, then one): each entry takes their updates in
// increasing s.
void update_vector_transposed(std::size_t m, std::size_t kc, const double* u, std::size_t ldu,
                              const double* v, double* y) {
    constexpr std::size_t W = Lanes::W;
    std::size_t s = 0;
    for (; s + 8 <= kc; s += 8) {
        const double* us = u + s * ldu;
        typename Lanes::V w[8];
        for (int k = 0; k < 8; ++k)
            w[k] = Lanes::set1(v[s + k]);
        std::size_t i = 0;
        for (; i + W <= m; i += W) {
            auto yi = Lanes::load(y + i);
            for (int k = 0; k < 8; ++k)
                yi = Lanes::fnmadd(Lanes::load(us + k * ldu + i), w[k], yi);
            Lanes::store(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            for (int k = 0; k < 8; ++k)
                yi = std::fma(-us[k * ldu + i], v[s + k], yi);
            y[i] = yi;
        }
    }
    for (; s + 4 <= kc; s += 4) {
        const double* u0 = u + s * ldu;
        const double* u1 = u0 + ldu;
        const double* u2 = u1 + ldu;
        const double* u3 = u2 + ldu;
        const auto v0 = Lanes::set1(v[s]), v1 = Lanes::set1(v[s + 1]);
        const auto v2 = Lanes::set1(v[s + 2]), v3 = Lanes::set1(v[s + 3]);
        std::size_t i = 0;
        for (; i + W <= m; i += W) {
            auto yi = Lanes::load(y + i);
            yi = Lanes::fnmadd(Lanes::load(u0 + i), v0, yi);
            yi = Lanes::fnmadd(Lanes::load(u1 + i), v1, yi);
            yi = Lanes::fnmadd(Lanes::load(u2 + i), v2, yi);
            yi = Lanes::fnmadd(Lanes::load(u3 + i), v3, yi);
            Lanes::store(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            yi = std::fma(-u0[i], v[s], yi);
            yi = std::fma(-u1[i], v[s + 1], yi);
            yi = std::fma(-u2[i], v[s + 2], yi);
            yi = std::fma(-u3[i], v[s + 3], yi);
            y[i] = yi;
        }
    }
    for (; s < kc; ++s) {
        const double* us = u + s * ldu;
        const double vs = v[s];
        const auto vv = Lanes::set1(vs);
        std::size_t i = 0;
        for (; i + W <= m; i += W)
            Lanes::store(y + i, Lanes::fnmadd(Lanes::load(us + i), vv, Lanes::load(y + i)));
        for (; i < m; ++i)
            y[i] = std::fma(-us[i], vs, y[i]);
    }
}

// Four rows of u per sweep of y, upwards from u's row 0.
void update_vector_transposed_up(std::size_t m, std::size_t kc, const double* u, std::size_t ldu,
                                 const double* v, double* y) {
    constexpr std::size_t W = Lanes::W;
    std::size_t s = 0;
    for (; s + 4 <= kc; s += 4) {
        const double* u0 = u - s * ldu;
        const double* u1 = u0 - ldu;
        const double* u2 = u1 - ldu;
        const double* u3 = u2 - ldu;
        const double w0 = *(v - s), w1 = *(v - s - 1), w2 = *(v - s - 2), w3 = *(v - s - 3);
        const auto v0 = Lanes::set1(w0), v1 = Lanes::set1(w1);
        const auto v2 = Lanes::set1(w2), v3 = Lanes::set1(w3);
        std::size_t i = 0;
        for (; i + W <= m; i += W) {
            auto yi = Lanes::load(y + i);
            yi = Lanes::fnmadd(Lanes::load(u0 + i), v0, yi);
            yi = Lanes::fnmadd(Lanes::load(u1 + i), v1, yi);
            yi = Lanes::fnmadd(Lanes::load(u2 + i), v2, yi);
            yi = Lanes::fnmadd(Lanes::load(u3 + i), v3, yi);
            Lanes::store(y + i, yi);
        }
        for (; i < m; ++i) {
            double yi = y[i];
            yi = std::fma(-u0[i], w0, yi);
            yi = std::fma(-u1[i], w1, yi);
            yi = std::fma(-u2[i], w2, yi);
            yi = std::fma(-u3[i], w3, yi);
            y[i] = yi;
        }
    }
    for (; s < kc; ++s)
        update_vector_transposed(m, 1, u - s * ldu, ldu, v - s, y);
}

// Entries [a, b) of y take eight rows of u, u[0], u[step], … u[7·step] (columns as y's
// entries; step ldu, or −ldu for the rows taken upwards), in that order, times w[0..7]; each
// entry one fnmadd per row, the last entries in the first lanes of a register.
template <class Hook>
inline void sweep8(const double* u, std::ptrdiff_t step, const typename Lanes::V* w, std::size_t a,
                   std::size_t b, double* y, Hook& hook) {
    constexpr std::size_t W = Lanes::W;
    Hook h = hook;
    std::size_t i = a;
    for (; i + W <= b; i += W) {
        auto yi = Lanes::load(y + i);
        for (int k = 0; k < 8; ++k)
            yi = Lanes::fnmadd(Lanes::load(u + k * step + i), w[k], yi);
        Lanes::store(y + i, yi);
        h.template take<8 * W>();
    }
    hook = h;
    if (i < b) {
        const std::size_t count = b - i;
        auto yi = Lanes::load_first(y + i, count);
        for (int k = 0; k < 8; ++k)
            yi = Lanes::fnmadd(Lanes::load_first(u + k * step + i, count), w[k], yi);
        Lanes::store_first(y + i, count, yi);
    }
}

// Eight rows at a time: the group's own triangle (divisions and the updates among its rows),
// then its updates of the entries after it. Those of the next group come first, so that its
// chain of divisions runs beside the rest of the sweep.
template <class Hook>
void upper_transposed_solve_with(std::size_t m, const double* u, std::size_t ldu, double* v,
                                 Hook& hook) {
    const auto own = [&](std::size_t q0, std::size_t q1) {
        for (std::size_t j = q0; j < q1; ++j) {
            const double* uj = u + j * ldu;
            const double vj = v[j] / uj[j];
            v[j] = vj;
            for (std::size_t i = j + 1; i < q1; ++i)
                v[i] = std::fma(-uj[i], vj, v[i]);
        }
    };
    const auto step = static_cast<std::ptrdiff_t>(ldu);
    std::size_t q0 = 0, q1 = std::min<std::size_t>(m, 8);
    own(q0, q1);
    while (q1 < m) {
        const std::size_t next = std::min(m, q1 + 8);
        typename Lanes::V w[8];
        for (int k = 0; k < 8; ++k)
            w[k] = Lanes::set1(v[q0 + k]);
        const double* rows = u + q0 * ldu;
        sweep8(rows, step, w, q1, next, v, hook);
        own(q1, next);
        sweep8(rows, step, w, next, m, v, hook);
        q0 = q1;
        q1 = next;
    }
}

void upper_transposed_solve(std::size_t m, const double* u, std::size_t ldu, double* v,
                            BackSubstitution* beside) {
    with_hook(beside, [&](auto& hook) { upper_transposed_solve_with(m, u, ldu, v, hook); });
}

template <class Hook>
void lower_transposed_solve_with(std::size_t m, const double* l, std::size_t ldl, double* v,
                                 std::size_t block, Hook& hook) {
    const auto step = static_cast<std::ptrdiff_t>(ldl);
    for (std::size_t i1 = m; i1 > 0;) {
        const std::size_t i0 = i1 > block ? i1 - block : 0;
        // The block's triangle by groups of eight rows from its end: a group's updates among
        // its own rows, then its updates of the entries before it in the block, the next
        // group's first.
        const auto own = [&](std::size_t q0, std::size_t q1) {
            for (std::size_t j = q1; j-- > q0 + 1;) {
                const double* lj = l + j * ldl;
                const double vj = v[j];
                for (std::size_t i = q0; i < j; ++i)
                    v[i] = std::fma(-lj[i], vj, v[i]);
            }
        };
        std::size_t q1 = i1, q0 = i1 - i0 > 8 ? i1 - 8 : i0;
        own(q0, q1);
        while (q0 > i0) {
            const std::size_t next = q0 - i0 > 8 ? q0 - 8 : i0;
            typename Lanes::V w[8];
            for (int k = 0; k < 8; ++k)
                w[k] = Lanes::set1(v[q1 - 1 - k]);
            const double* rows = l + (q1 - 1) * ldl;
            sweep8(rows, -step, w, next, q0, v, hook);
            own(next, q0);
            sweep8(rows, -step, w, i0, next, v, hook);
            q1 = q0;
            q0 = next;
        }
        // The entries before the block take its rows in increasing order, eight per sweep.
        std::size_t s = i0;
        for (; s + 8 <= i1; s += 8) {
            typename Lanes::V w[8];
            for (int k = 0; k < 8; ++k)
                w[k] = Lanes::set1(v[s + k]);
            sweep8(l + s * ldl, step, w, 0, i0, v, hook);
        }
        if (s < i1) update_vector_transposed(i0, i1 - s, l + s * ldl, ldl, v + s, v);
        i1 = i0;
    }
}

void lower_transposed_solve(std::size_t m, const double* l, std::size_t ldl, double* v,
                            std::size_t block, BackSubstitution* beside) {
    with_hook(beside, [&](auto& hook) { lower_transposed_solve_with(m, l, ldl, v, block, hook); });
}

template <class Hook>
void upper_block_triangle_with(std::size_t m, const double* u, std::size_t ldu, double* v,
                               std::size_t group, Hook& hook) {
    for (std::size_t q1 = m; q1 > 0;) {
        const std::size_t q0 = q1 > group ? q1 - group : 0;
        // The group's rows after it first, as independent chains, W rows to a register.
        update_vector_with(q1 - q0, m - q1, u + q0 * ldu + q1, ldu, v + q1, v + q0, hook);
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

void upper_block_triangle(std::size_t m, const double* u, std::size_t ldu, double* v,
                          std::size_t group) {
    Alone alone;
    upper_block_triangle_with(m, u, ldu, v, group, alone);
}

// Rows [a, b) take the updates of the rows from a up to each, in increasing order.
inline void lower_triangle_rows(std::size_t a, std::size_t b, const double* l, std::size_t ldl,
                                double* v) {
    for (std::size_t i = a + 1; i < b; ++i) {
        const double* li = l + i * ldl;
        double yi = v[i];
        for (std::size_t s = a; s < i; ++s)
            yi = std::fma(-li[s], v[s], yi);
        v[i] = yi;
    }
}

// Rows of the factors at least this long are fetched ahead in lower_solve's and upper_solve's
// transposed blocks, kRowAhead doubles (eight lines) ahead: the factors then no longer fit in
// L3 beside everything else, and the hardware's fetches fall behind the 16 rows read side by
// side; shorter ones come from L3 faster without. (Listed in tuning.h; kept here, as the GEMM
// kernel's fetch distances are.) M2, bench/estimate_ab/run.sh OLD NEW 1000,1600,2000 101 1,
// L⁻¹ and U⁻¹ alone with / without the fetches: 0.75 and 0.92 at order 1600, 0.89 and 0.86 at
// 2000 (L⁻¹ 0.79–0.93 at 2000 in three later runs); the same fetches at every order took 1.09
// and 1.19 times as long for L⁻¹ at 500 and 1000 (… 500,1000,2000 101 1).
inline constexpr std::size_t kFetchRowsFrom = 1500;
inline constexpr std::size_t kRowAhead = 64;

// Sixteen rows at a time: their updates from every row above the group in chains of W × W
// transposed blocks, then the group's own triangle, its second half taking the first half's
// eight rows as one more block. The next group's long chains do not wait for this group until
// their last blocks, so they run beside its triangle.
template <std::size_t Ahead, class Hook>
void lower_solve_rows(std::size_t m, const double* l, std::size_t ldl, double* v, Hook& hook) {
    std::size_t q0 = 0;
    for (; q0 + 16 <= m; q0 += 16) {
        update_rows<16, Ahead>(q0, q0, l, ldl, v, v, hook);
        lower_triangle_rows(q0, q0 + 8, l, ldl, v);
        update_rows<8>(q0 + 8, 8, l + q0, ldl, v + q0, v, hook);
        lower_triangle_rows(q0 + 8, q0 + 16, l, ldl, v);
    }
    if (q0 < m) {
        update_vector_with(m - q0, q0, l + q0 * ldl, ldl, v, v + q0, hook);
        lower_triangle_rows(q0, m, l, ldl, v);
    }
}

void lower_solve(std::size_t m, const double* l, std::size_t ldl, double* v,
                 BackSubstitution* beside) {
    with_hook(beside, [&](auto& hook) {
        if (ldl >= kFetchRowsFrom)
            lower_solve_rows<kRowAhead>(m, l, ldl, v, hook);
        else
            lower_solve_rows<0>(m, l, ldl, v, hook);
    });
}

// As the shared loops, each group of sixteen rows in chains of W × W transposed blocks, for NV
// vectors at once (each block transposed once for all of them).
template <std::size_t Ahead, int NV, class Hook>
void upper_solve_rows(std::size_t m, const double* u, std::size_t ldu, double* const* v,
                      std::size_t block, std::size_t group, Hook& hook) {
    for (std::size_t r1 = m; r1 > 0;) {
        const std::size_t r0 = r1 > block ? r1 - block : 0;
        for (std::size_t q1 = r1; q1 > r0;) {
            const std::size_t q0 = q1 - r0 > 16 ? q1 - 16 : r0;
            for (std::size_t e1 = m; e1 > r1; e1 -= block) {
                const std::size_t e0 = e1 - block;
                if (q1 - q0 == 16) {
                    const double* from[NV];
                    double* to[NV];
                    for (int q = 0; q < NV; ++q)
                        from[q] = v[q] + e0, to[q] = v[q] + q0;
                    update_rows_many<16, NV, Ahead>(0, block, u + q0 * ldu + e0, ldu, from, to,
                                                    hook);
                } else {
                    for (int q = 0; q < NV; ++q)
                        update_vector_with(q1 - q0, block, u + q0 * ldu + e0, ldu, v[q] + e0,
                                           v[q] + q0, hook);
                }
            }
            q1 = q0;
        }
        for (int q = 0; q < NV; ++q)
            upper_block_triangle_with(r1 - r0, u + r0 * ldu + r0, ldu, v[q] + r0, group, hook);
        r1 = r0;
    }
}

// Two vectors at a time.
void upper_solve(std::size_t m, const double* u, std::size_t ldu, double* const* v,
                 std::size_t count, std::size_t block, std::size_t group,
                 BackSubstitution* beside) {
    with_hook(beside, [&](auto& hook) {
        for (std::size_t q = 0; q < count;) {
            const bool two = count - q >= 2;
            if (ldu >= kFetchRowsFrom && two)
                upper_solve_rows<kRowAhead, 2>(m, u, ldu, v + q, block, group, hook);
            else if (ldu >= kFetchRowsFrom)
                upper_solve_rows<kRowAhead, 1>(m, u, ldu, v + q, block, group, hook);
            else if (two)
                upper_solve_rows<0, 2>(m, u, ldu, v + q, block, group, hook);
            else
                upper_solve_rows<0, 1>(m, u, ldu, v + q, block, group, hook);
            q += two ? 2 : 1;
        }
    });
}
