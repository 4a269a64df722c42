#include "exact/system.h"

#include "exact/numbers.h"

#include <flint/nmod_mat.h>
#include <flint/ulong_extras.h>

namespace exact {
namespace {

// n whole numbers.
class IntegerVector {
public:
    explicit IntegerVector(std::size_t n) : n_(n), v_(_fmpz_vec_init(static_cast<slong>(n))) {}
    IntegerVector(const IntegerVector&) = delete;
    IntegerVector& operator=(const IntegerVector&) = delete;
    ~IntegerVector() { _fmpz_vec_clear(v_, static_cast<slong>(n_)); }
    fmpz* data() { return v_; }
    fmpz* operator[](std::size_t i) { return v_ + i; }

private:
    std::size_t n_;
    fmpz* v_;
};

constexpr ulong kPrime = kRankTestPrime;

std::size_t rankModPrime(const IntegerMatrix& a) {
    nmod_mat_t m;
    nmod_mat_init(m, static_cast<slong>(a.rows()), static_cast<slong>(a.cols()), kPrime);
    fmpz_mat_get_nmod_mat(m, a.get());
    const slong r = nmod_mat_rank(m);
    nmod_mat_clear(m);
    return static_cast<std::size_t>(r);
}

// X as Dixon's lifting gives it (lowest terms) and the least common denominator.
void setAnswer(Answer& ans, RationalMatrix&& x) {
    const std::size_t n = x.rows(), m = x.cols();
    fmpz_one(ans.denominator.get());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < m; ++c) {
            const fmpz* d = fmpq_denref(x.at(i, c));
            // Most entries share one denominator: skip the gcd then.
            if (!fmpz_equal(d, ans.denominator.get()) && !fmpz_divisible(ans.denominator.get(), d))
                fmpz_lcm(ans.denominator.get(), ans.denominator.get(), d);
        }
    ans.x = std::move(x);
}

// det A from det of its row-scaled integer form: divide by the row factors.
void setDeterminant(Answer& ans, const IntegerMatrix& a, IntegerVector& rowFactors,
                    const Integer& divisor) {
    Integer det, scale(1);
    fmpz_mat_det_modular_given_divisor(det.get(), a.get(), divisor.get(), 1);
    for (std::size_t i = 0; i < a.rows(); ++i)
        fmpz_mul(scale.get(), scale.get(), rowFactors[i]);
    fmpq_set_fmpz_frac(ans.determinant.get(), det.get(), scale.get());
    ans.determinantKnown = true;
}

// Pivot columns of a reduced row echelon form of the given rank.
std::vector<std::size_t> pivots(const IntegerMatrix& r, std::size_t rank) {
    std::vector<std::size_t> p;
    std::size_t j = 0;
    for (std::size_t i = 0; i < rank; ++i) {
        while (fmpz_is_zero(r.at(i, j)))
            ++j;
        p.push_back(j);
    }
    return p;
}

// The dependences of A's rows, from the reduced row echelon form of Aᵀ (with rows of A
// scaled by rowFactors in `a`): each row that is not a pivot column there is a combination of
// the pivot rows before it.
bool findDependences(Answer& ans, const IntegerMatrix& a, const IntegerMatrix& b,
                     IntegerVector& rowFactors, std::size_t maxCount, bool wantInconsistent) {
    const std::size_t n = a.rows(), m = b.cols();
    IntegerMatrix at(n, n), r(n, n);
    fmpz_mat_transpose(at.get(), a.get());
    Integer den;
    const std::size_t rank = static_cast<std::size_t>(fmpz_mat_rref(r.get(), den.get(), at.get()));
    if (rank != ans.rankA) return false;
    const std::vector<std::size_t> piv = pivots(r, rank);
    std::vector<bool> isPivot(n, false);
    for (std::size_t p : piv)
        isPivot[p] = true;
    bool haveInconsistent = false;
    Integer sum, cf, cp;
    IntegerVector z(n);
    for (std::size_t f = 0; f < n; ++f) {
        if (isPivot[f]) continue;
        const bool full = ans.dependences.size() >= maxCount;
        if (full && (!wantInconsistent || haveInconsistent)) break;
        // z·(rows of the scaled A) = 0 with z_f = den, z_p = −r(i, f).
        _fmpz_vec_zero(z.data(), static_cast<slong>(n));
        fmpz_set(z[f], den.get());
        for (std::size_t i = 0; i < rank; ++i)
            fmpz_neg(z[piv[i]], r.at(i, f));
        for (std::size_t j = 0; j < n; ++j) {
            fmpz_zero(sum.get());
            for (std::size_t k = 0; k <= f; ++k)
                if (!fmpz_is_zero(z[k])) fmpz_addmul(sum.get(), z[k], a.at(k, j));
            if (!fmpz_is_zero(sum.get())) return false;
        }
        bool holds = true;
        for (std::size_t c = 0; c < m && holds; ++c) {
            fmpz_zero(sum.get());
            for (std::size_t k = 0; k <= f; ++k)
                if (!fmpz_is_zero(z[k])) fmpz_addmul(sum.get(), z[k], b.at(k, c));
            holds = fmpz_is_zero(sum.get());
        }
        if (full && holds) continue;
        Dependence d;
        d.row = f;
        d.holdsInB = holds;
        // Row f of A = Σ −(z_p·s_p)/(z_f·s_f) row p, s the row factors.
        fmpz_mul(cf.get(), z[f], rowFactors[f]);
        for (std::size_t k = 0; k < f; ++k) {
            if (fmpz_is_zero(z[k])) continue;
            fmpz_mul(cp.get(), z[k], rowFactors[k]);
            fmpz_neg(cp.get(), cp.get());
            Dependence::Term t{k, Rational()};
            fmpq_set_fmpz_frac(t.coefficient.get(), cp.get(), cf.get());
            d.terms.push_back(std::move(t));
        }
        if (!holds) haveInconsistent = true;
        if (full && !ans.dependences.empty())
            ans.dependences.back() = std::move(d);
        else
            ans.dependences.push_back(std::move(d));
    }
    return true;
}

// Pivot columns of a reduced row echelon form modulo the prime.
std::vector<std::size_t> pivotsMod(const nmod_mat_t r, std::size_t rank) {
    std::vector<std::size_t> p;
    std::size_t j = 0;
    for (std::size_t i = 0; i < rank; ++i) {
        while (nmod_mat_entry(r, static_cast<slong>(i), static_cast<slong>(j)) == 0)
            ++j;
        p.push_back(j);
    }
    return p;
}

// Keeps the first maxCount dependences (in ascending order of their row) and, when the system
// has no solution, always one that proves it.
void keepDependences(Answer& ans, std::vector<Dependence>&& all, std::size_t maxCount) {
    std::vector<Dependence> kept;
    bool proves = false;
    for (std::size_t k = 0; k < all.size() && k < maxCount; ++k) {
        proves = proves || !all[k].holdsInB;
        kept.push_back(std::move(all[k]));
    }
    for (std::size_t k = maxCount; k < all.size() && !proves; ++k) {
        if (all[k].holdsInB) continue;
        if (kept.empty())
            kept.push_back(std::move(all[k]));
        else
            kept.back() = std::move(all[k]);
        proves = true;
    }
    ans.dependences = std::move(kept);
}

// The singular case from the rank profiles of A modulo the prime: its first independent rows
// R and columns C give a non-singular block A[R, C]; Dixon's lifting on that block gives every
// other row as a combination of the rows R, and (when B agrees) the basic unknowns C in terms
// of the free ones. Everything is checked exactly against all of A and B: the combinations
// prove rank A ≤ |R|, the solvable block proves rank A ≥ |R|, and the combinations applied to
// B decide between no solution and infinitely many. False when a check fails (the prime was
// unlucky): the echelon form decides then.
bool singularByProfile(Answer& ans, const IntegerMatrix& a, const IntegerMatrix& b,
                       IntegerVector& rowFactors, const Options& options) {
    const std::size_t n = a.rows(), m = b.cols();
    std::vector<std::size_t> rows, cols;
    {
        nmod_mat_t am, at;
        nmod_mat_init(am, static_cast<slong>(n), static_cast<slong>(n), kPrime);
        nmod_mat_init(at, static_cast<slong>(n), static_cast<slong>(n), kPrime);
        fmpz_mat_get_nmod_mat(am, a.get());
        nmod_mat_transpose(at, am);
        const auto rc = static_cast<std::size_t>(nmod_mat_rref(am));
        const auto rr = static_cast<std::size_t>(nmod_mat_rref(at));
        if (rc == rr) {
            cols = pivotsMod(am, rc);
            rows = pivotsMod(at, rr);
        }
        nmod_mat_clear(am);
        nmod_mat_clear(at);
        if (rc != rr) return false;
    }
    const std::size_t r = rows.size(), f = n - r;
    std::vector<bool> isRow(n, false), isCol(n, false);
    for (std::size_t i : rows)
        isRow[i] = true;
    for (std::size_t j : cols)
        isCol[j] = true;
    std::vector<std::size_t> others, freeCols; // dependent rows, free unknowns
    for (std::size_t i = 0; i < n; ++i) {
        if (!isRow[i]) others.push_back(i);
        if (!isCol[i]) freeCols.push_back(i);
    }

    // Row others[k] of the scaled A = Σ_i y(i, k)·row rows[i], from A[R, C]ᵀ·y = A[others, C]ᵀ;
    // in whole numbers yn / yd.
    IntegerMatrix yn(r, f);
    Integer yd(1);
    if (r > 0 && f > 0) {
        IntegerMatrix mt(r, r), rhs(r, f);
        for (std::size_t i = 0; i < r; ++i) {
            for (std::size_t j = 0; j < r; ++j)
                fmpz_set(mt.at(i, j), a.at(rows[j], cols[i]));
            for (std::size_t k = 0; k < f; ++k)
                fmpz_set(rhs.at(i, k), a.at(others[k], cols[i]));
        }
        RationalMatrix y(r, f);
        if (!fmpq_mat_solve_fmpz_mat_dixon(y.get(), mt.get(), rhs.get())) return false;
        fmpq_mat_get_fmpz_mat_matwise(yn.get(), yd.get(), y.get());
    }
    // Check on every column: ynᵀ·A[R, :] = yd·A[others, :]; and the same combinations of B.
    IntegerMatrix ynT(f, r), aR(r, n), bR(r, m), aF(f, n), bF(f, m);
    fmpz_mat_transpose(ynT.get(), yn.get());
    for (std::size_t i = 0; i < r; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            fmpz_set(aR.at(i, j), a.at(rows[i], j));
        for (std::size_t c = 0; c < m; ++c)
            fmpz_set(bR.at(i, c), b.at(rows[i], c));
    }
    for (std::size_t k = 0; k < f; ++k) {
        for (std::size_t j = 0; j < n; ++j)
            fmpz_mul(aF.at(k, j), a.at(others[k], j), yd.get());
        for (std::size_t c = 0; c < m; ++c)
            fmpz_mul(bF.at(k, c), b.at(others[k], c), yd.get());
    }
    IntegerMatrix combA(f, n), combB(f, m), residual(f, m);
    if (r > 0) {
        fmpz_mat_mul(combA.get(), ynT.get(), aR.get());
        fmpz_mat_mul(combB.get(), ynT.get(), bR.get());
    }
    if (!(combA == aF)) return false;
    fmpz_mat_sub(residual.get(), bF.get(), combB.get());

    ans.rankA = r;
    ans.rankAB = r + static_cast<std::size_t>(fmpz_mat_rank(residual.get()));
    ans.determinantKnown = true; // zero
    std::vector<Dependence> deps(f);
    Integer num, den;
    for (std::size_t k = 0; k < f; ++k) {
        Dependence& d = deps[k];
        d.row = others[k];
        d.holdsInB = fmpz_mat_is_zero_row(residual.get(), static_cast<slong>(k));
        // Row of A: rowFactors[row]·A[row] = Σ y·rowFactors[rows[i]]·A[rows[i]].
        fmpz_mul(den.get(), yd.get(), rowFactors[d.row]);
        for (std::size_t i = 0; i < r; ++i) {
            if (fmpz_is_zero(yn.at(i, k))) continue;
            if (rows[i] > d.row) return false; // not the first independent rows after all
            fmpz_mul(num.get(), yn.at(i, k), rowFactors[rows[i]]);
            Dependence::Term t{rows[i], Rational()};
            fmpq_set_fmpz_frac(t.coefficient.get(), num.get(), den.get());
            d.terms.push_back(std::move(t));
        }
    }
    keepDependences(ans, std::move(deps), options.maxDependences);
    if (ans.rankAB > ans.rankA) {
        ans.outcome = Outcome::NoSolution;
        return true;
    }

    // Infinitely many: A[R, C]·x_C = B[R] − A[R, free]·t, checked on every row.
    GeneralSolution& g = ans.general;
    g.basic = cols;
    g.free = freeCols;
    const std::size_t nf = freeCols.size();
    RationalMatrix sol(n, m + nf); // rows: unknowns
    if (r > 0) {
        IntegerMatrix block(r, r), rhs(r, m + nf);
        for (std::size_t i = 0; i < r; ++i) {
            for (std::size_t j = 0; j < r; ++j)
                fmpz_set(block.at(i, j), a.at(rows[i], cols[j]));
            for (std::size_t c = 0; c < m; ++c)
                fmpz_set(rhs.at(i, c), b.at(rows[i], c));
            for (std::size_t k = 0; k < nf; ++k)
                fmpz_neg(rhs.at(i, m + k), a.at(rows[i], freeCols[k]));
        }
        RationalMatrix x(r, m + nf);
        if (!fmpq_mat_solve_fmpz_mat_dixon(x.get(), block.get(), rhs.get())) return false;
        for (std::size_t j = 0; j < r; ++j)
            for (std::size_t c = 0; c < m + nf; ++c)
                fmpq_set(sol.at(cols[j], c), x.at(j, c));
    }
    for (std::size_t k = 0; k < nf; ++k)
        fmpq_one(sol.at(freeCols[k], m + k));
    IntegerMatrix sn(n, m + nf), as(n, m + nf), want(n, m + nf);
    Integer sd;
    fmpq_mat_get_fmpz_mat_matwise(sn.get(), sd.get(), sol.get());
    fmpz_mat_mul(as.get(), a.get(), sn.get());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < m; ++c)
            fmpz_mul(want.at(i, c), b.at(i, c), sd.get());
    if (!(as == want)) return false;
    g.particular = RationalMatrix(n, m);
    g.directions = RationalMatrix(n, nf);
    for (std::size_t u = 0; u < n; ++u) {
        for (std::size_t c = 0; c < m; ++c)
            fmpq_set(g.particular.at(u, c), sol.at(u, c));
        for (std::size_t k = 0; k < nf; ++k)
            fmpq_set(g.directions.at(u, k), sol.at(u, m + k));
    }
    ans.outcome = Outcome::Infinite;
    return true;
}

Answer failed(std::string why) {
    Answer a;
    a.outcome = Outcome::Failed;
    a.failure = std::move(why);
    return a;
}

} // namespace

namespace {

// Appends " + c·name", " - name", or for the first term "c·name", "-name"; c ≠ 0.
void appendTerm(std::string& out, const fmpq* c, std::string_view name, bool first) {
    Rational a;
    fmpq_abs(a.get(), c);
    const bool negative = fmpq_sgn(c) < 0;
    if (first)
        out += negative ? "-" : "";
    else
        out += negative ? " - " : " + ";
    if (!fmpq_is_one(a.get())) {
        out += FractionText(a);
        out += "·";
    }
    out += name;
}

std::string numbered(std::string_view word, std::size_t i) {
    std::string s(word);
    s += ' ';
    s += std::to_string(i + 1);
    return s;
}

} // namespace

std::string DependenceText(const Dependence& d, std::string_view row) {
    std::string s = numbered(row, d.row) + " = ";
    if (d.terms.empty()) return s + "0";
    for (std::size_t k = 0; k < d.terms.size(); ++k)
        appendTerm(s, d.terms[k].coefficient.get(), numbered(row, d.terms[k].row), k == 0);
    return s;
}

std::string SolutionText(const GeneralSolution& g, std::size_t unknown, std::size_t column,
                         std::string_view name, std::string_view parameter) {
    std::string s(name);
    s += std::to_string(unknown + 1) + " = ";
    bool first = true;
    const fmpq* p = g.particular.at(unknown, column);
    if (!fmpq_is_zero(p)) {
        s += FractionText(g.particular.value(unknown, column));
        first = false;
    }
    for (std::size_t k = 0; k < g.free.size(); ++k) {
        const fmpq* c = g.directions.at(unknown, k);
        if (fmpq_is_zero(c)) continue;
        std::string t(parameter);
        t += std::to_string(k + 1);
        appendTerm(s, c, t, first);
        first = false;
    }
    if (first) s += "0";
    return s;
}

Integer Answer::numerator(std::size_t i, std::size_t c) const {
    const fmpq* v = x.at(i, c);
    Integer r;
    fmpz_divexact(r.get(), denominator.get(), fmpq_denref(v));
    fmpz_mul(r.get(), r.get(), fmpq_numref(v));
    return r;
}

Answer SolveHere(const System& s, const Options& options) {
    const std::size_t n = s.a.rows(), m = s.b.cols();
    if (s.a.cols() != n || s.b.rows() != n) return failed("the system is not square");
    Answer ans;
    if (n == 0) {
        ans.outcome = Outcome::Unique;
        ans.determinantKnown = true;
        fmpq_one(ans.determinant.get());
        return ans;
    }
    // Each row of [A|B] times the least common denominator of its entries: the same system
    // in whole numbers.
    IntegerMatrix a(n, n), b(n, m);
    IntegerVector rowFactors(n);
    fmpq_mat_get_fmpz_mat_rowwise_2(a.get(), b.get(), rowFactors.data(), s.a.get(), s.b.get());

    // Full rank modulo a prime proves A non-singular; Dixon's lifting then gives X.
    if (rankModPrime(a) == n) {
        RationalMatrix x(n, m);
        if (fmpq_mat_solve_fmpz_mat_dixon(x.get(), a.get(), b.get())) {
            ans.outcome = Outcome::Unique;
            ans.rankA = ans.rankAB = n;
            setAnswer(ans, std::move(x));
            if (options.determinant) setDeterminant(ans, a, rowFactors, ans.denominator);
            return ans;
        }
    }

    // A singular modulo the prime: its rank profile there, checked exactly.
    {
        Answer profiled;
        if (singularByProfile(profiled, a, b, rowFactors, options)) return profiled;
    }

    // The prime divided det A or hid the rank: the reduced row echelon form of [A|B] decides,
    // exactly.
    IntegerMatrix ab(n, n + m), r(n, n + m);
    fmpz_mat_concat_horizontal(ab.get(), a.get(), b.get());
    Integer den;
    const std::size_t rank = static_cast<std::size_t>(fmpz_mat_rref(r.get(), den.get(), ab.get()));
    const std::vector<std::size_t> piv = pivots(r, rank);
    ans.rankAB = rank;
    ans.rankA = 0;
    for (std::size_t p : piv)
        if (p < n) ++ans.rankA;

    if (ans.rankA == n) {
        // The prime divided det A.
        RationalMatrix x(n, m);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < m; ++c)
                fmpq_set_fmpz_frac(x.at(i, c), r.at(i, n + c), den.get());
        ans.outcome = Outcome::Unique;
        setAnswer(ans, std::move(x));
        if (options.determinant) setDeterminant(ans, a, rowFactors, ans.denominator);
        return ans;
    }

    ans.determinantKnown = true; // zero
    if (ans.rankAB > ans.rankA) {
        ans.outcome = Outcome::NoSolution;
    } else {
        ans.outcome = Outcome::Infinite;
        GeneralSolution& g = ans.general;
        std::vector<bool> isBasic(n, false);
        for (std::size_t p : piv)
            isBasic[p] = true;
        for (std::size_t u = 0; u < n; ++u)
            (isBasic[u] ? g.basic : g.free).push_back(u);
        const std::size_t f = g.free.size();
        // The same in whole numbers over den, checked exactly: A·P = den·B, A·D = 0.
        IntegerMatrix pn(n, m), dn(n, f);
        for (std::size_t i = 0; i < rank; ++i) {
            for (std::size_t c = 0; c < m; ++c)
                fmpz_set(pn.at(piv[i], c), r.at(i, n + c));
            for (std::size_t k = 0; k < f; ++k)
                fmpz_neg(dn.at(piv[i], k), r.at(i, g.free[k]));
        }
        for (std::size_t k = 0; k < f; ++k)
            fmpz_set(dn.at(g.free[k], k), den.get());
        IntegerMatrix ap(n, m), ad(n, f), denB(n, m);
        fmpz_mat_mul(ap.get(), a.get(), pn.get());
        fmpz_mat_scalar_mul_fmpz(denB.get(), b.get(), den.get());
        fmpz_mat_mul(ad.get(), a.get(), dn.get());
        if (!(ap == denB) || !fmpz_mat_is_zero(ad.get()))
            return failed("the general solution did not check");
        g.particular = RationalMatrix(n, m);
        g.directions = RationalMatrix(n, f);
        for (std::size_t u = 0; u < n; ++u) {
            for (std::size_t c = 0; c < m; ++c)
                fmpq_set_fmpz_frac(g.particular.at(u, c), pn.at(u, c), den.get());
            for (std::size_t k = 0; k < f; ++k)
                fmpq_set_fmpz_frac(g.directions.at(u, k), dn.at(u, k), den.get());
        }
    }
    if (!findDependences(ans, a, b, rowFactors, options.maxDependences,
                         ans.outcome == Outcome::NoSolution))
        return failed("the row dependences did not check");
    return ans;
}

} // namespace exact
