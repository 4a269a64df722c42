#include "exact/numbers.h"

#include <flint/flint.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace exact {
namespace {

// FLINT keeps a cache of big integers for each thread, which a thread that ends without
// flint_cleanup leaves behind (a quarter of a megabyte or so). The program reads cells on
// threads that come and go, so each thread that reads here cleans up as it ends.
struct ThreadCleanup {
    ~ThreadCleanup() { flint_cleanup(); }
};
void cleanUpAtThreadEnd() {
    static thread_local ThreadCleanup cleanup;
    (void)cleanup;
}

// Digits without leading or trailing zeros; trailing zeros move into the exponent.
struct Significant {
    bool negative = false;
    std::string digits; // empty: zero
    std::int64_t exponent = 0;
    std::int64_t size() const { return static_cast<std::int64_t>(digits.size()); }
};

Significant significant(const DecimalParts& d) {
    Significant s;
    s.negative = d.negative;
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string_view::npos) return s;
    const std::size_t last = d.digits.find_last_not_of('0');
    s.digits.assign(d.digits.substr(first, last - first + 1));
    // The reader's exponents stay within ±1e15 and a few; wider ones are held to ±2^60 so that
    // no sum or difference below can overflow.
    constexpr std::int64_t kWide = std::int64_t{1} << 60;
    s.exponent = std::clamp(d.exponent, -kWide, kWide) +
                 static_cast<std::int64_t>(d.digits.size() - 1 - last);
    return s;
}

void setDigits(fmpz_t out, const std::string& digits) {
    fmpz_set_str(out, digits.c_str(), 10);
}

void mulPow10(fmpz_t x, std::int64_t k) {
    if (k <= 0) return;
    fmpz_t p;
    fmpz_init(p);
    fmpz_set_ui(p, 10);
    fmpz_pow_ui(p, p, static_cast<ulong>(k));
    fmpz_mul(x, x, p);
    fmpz_clear(p);
}

// Sets out = ±(num · 10^max(e,0)) / (den · 10^max(-e,0)).
void build(Rational& out, bool negative, const std::string& num, const std::string& den,
           std::int64_t e) {
    fmpz_t n, d;
    fmpz_init(n);
    fmpz_init(d);
    setDigits(n, num);
    setDigits(d, den);
    mulPow10(n, e);
    mulPow10(d, -e);
    if (negative) fmpz_neg(n, n);
    fmpq_set_fmpz_frac(out.get(), n, d);
    fmpz_clear(n);
    fmpz_clear(d);
}

// The double reader's exponent range: 10^(m-1) ≤ |value| < 10^(m+1) with m below.
constexpr std::int64_t kBeyondRange = 309; // 10^309 > the largest double
constexpr std::int64_t kBelowRange = -325; // 10^-325 < half the smallest subnormal

// `written`: the significant digits the text itself holds.
ReadStatus read(const Significant& p, const Significant& q, std::int64_t written, Rational& out) {
    cleanUpAtThreadEnd();
    fmpq_zero(out.get());
    if (q.digits.empty()) return ReadStatus::NotANumber;
    if (p.digits.empty()) return ReadStatus::Number;
    // Both exponents are clamped to ±1e15 by the reader; their difference fits.
    const std::int64_t e = p.exponent - q.exponent;
    // |p/q| lies in (10^(low), 10^(low+2)) with low = e + size(p) - 1 - size(q).
    const std::int64_t low = e + p.size() - 1 - q.size();
    if (low >= kBeyondRange) return ReadStatus::NotANumber;
    if (-e - written > kMaxDenominatorDigits) return ReadStatus::TooLong;
    build(out, p.negative != q.negative, p.digits, q.digits, e);
    if (low >= kBeyondRange - 3) {
        double d;
        if (!ToDouble(out, d)) {
            fmpq_zero(out.get());
            return ReadStatus::NotANumber;
        }
    }
    return ReadStatus::Number;
}

const Significant kOne{false, "1", 0};

bool rounded(const Significant& p, const Significant& q, double& out) {
    if (q.digits.empty()) return false;
    const bool negative = p.negative != q.negative;
    const double zero = negative ? -0.0 : 0.0;
    if (p.digits.empty()) {
        out = zero;
        return true;
    }
    const std::int64_t e = p.exponent - q.exponent;
    const std::int64_t low = e + p.size() - 1 - q.size();
    if (low >= kBeyondRange) return false;
    if (low + 2 <= kBelowRange) {
        out = zero;
        return true;
    }
    Rational r;
    if (read(p, q, 0, r) != ReadStatus::Number) return false;
    if (!ToDouble(r, out)) return false;
    if (out == 0) out = zero;
    return true;
}

// Exact powers of ten as rationals, 10^k for any sign of k.
Rational pow10(std::int64_t k) {
    fmpz_t p;
    fmpz_init(p);
    fmpz_set_ui(p, 10);
    fmpz_pow_ui(p, p, static_cast<ulong>(k < 0 ? -k : k));
    Rational r;
    if (k < 0) {
        fmpz_one(fmpq_numref(r.get()));
        fmpz_set(fmpq_denref(r.get()), p);
    } else {
        fmpz_set(fmpq_numref(r.get()), p);
        fmpz_one(fmpq_denref(r.get()));
    }
    fmpz_clear(p);
    return r;
}

// E with 10^E ≤ |x| < 10^(E+1), x ≠ 0.
std::int64_t decimalExponent(const Rational& x) {
    Rational a;
    fmpq_abs(a.get(), x.get());
    std::int64_t e = static_cast<std::int64_t>(fmpz_sizeinbase(fmpq_numref(a.get()), 10)) -
                     static_cast<std::int64_t>(fmpz_sizeinbase(fmpq_denref(a.get()), 10));
    while (fmpq_cmp(a.get(), pow10(e).get()) < 0)
        --e;
    while (fmpq_cmp(a.get(), pow10(e + 1).get()) >= 0)
        ++e;
    return e;
}

// Splits a number as the program writes it: sign, digits with one mark, "E" or "e" exponent.
bool parseShown(std::string_view s, std::string& digits, bool& negative, std::int64_t& exponent) {
    negative = false;
    exponent = 0;
    digits.clear();
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool mark = false;
    std::int64_t fraction = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            if (mark) ++fraction;
        } else if ((c == ',' || c == '.') && !mark) {
            mark = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return false;
    if (i < s.size()) {
        if (s[i] != 'E' && s[i] != 'e') return false;
        ++i;
        bool minus = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) minus = s[i++] == '-';
        if (i == s.size()) return false;
        std::int64_t x = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            x = std::min<std::int64_t>(x * 10 + (s[i] - '0'), 100000);
        }
        exponent = minus ? -x : x;
    }
    exponent -= fraction;
    return true;
}

} // namespace

ReadStatus ReadDecimal(const DecimalParts& d, Rational& out) {
    const Significant s = significant(d);
    return read(s, kOne, s.size(), out);
}

ReadStatus ReadFraction(const DecimalParts& p, const DecimalParts& q, Rational& out) {
    const Significant sp = significant(p), sq = significant(q);
    return read(sp, sq, sp.size() + sq.size(), out);
}

bool ToDouble(const Rational& value, double& out) {
    cleanUpAtThreadEnd();
    const fmpz* num = fmpq_numref(value.get());
    const fmpz* den = fmpq_denref(value.get());
    if (fmpz_is_zero(num)) {
        out = 0;
        return true;
    }
    // q = floor(|num|·2^s / den) has 64 or 65 bits; with the remainder's sticky bit appended,
    // q' = 2q + [remainder ≠ 0] lies in the same open interval between two even integers as
    // |value|·2^(s+1) (or equals it), and every rounding boundary at 53 bits or fewer is an
    // even integer there: rounding q'·2^-(s+1) once is rounding the value once. The division
    // costs time linear in the operands' size, however long they are.
    const std::int64_t s = 64 - (static_cast<std::int64_t>(fmpz_bits(num)) -
                                 static_cast<std::int64_t>(fmpz_bits(den)));
    fmpz_t a, b, q, r;
    fmpz_init(a);
    fmpz_init(b);
    fmpz_init(q);
    fmpz_init(r);
    fmpz_abs(a, num);
    fmpz_set(b, den);
    if (s > 0)
        fmpz_mul_2exp(a, a, static_cast<ulong>(s));
    else
        fmpz_mul_2exp(b, b, static_cast<ulong>(-s));
    fmpz_fdiv_qr(q, r, a, b);
    fmpz_mul_2exp(q, q, 1);
    if (!fmpz_is_zero(r)) fmpz_add_ui(q, q, 1);
    if (fmpz_sgn(num) < 0) fmpz_neg(q, q);
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, q);
    fmpz_clear(a);
    fmpz_clear(b);
    fmpz_clear(q);
    fmpz_clear(r);

    // The exponent range of doubles, subnormals included, in MPFR's terms (m·2^e, ½ ≤ m < 1);
    // MPFR keeps the range per thread.
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_init2(x, 53);
    int t = mpfr_set_z_2exp(x, z, static_cast<mpfr_exp_t>(-(s + 1)), MPFR_RNDN);
    mpfr_subnormalize(x, t, MPFR_RNDN);
    const bool finite = mpfr_number_p(x);
    out = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    mpz_clear(z);
    return finite;
}

bool RoundedQuotient(const DecimalParts& p, const DecimalParts& q, double& out) {
    return rounded(significant(p), significant(q), out);
}

bool RoundedDecimal(const DecimalParts& d, double& out) {
    return rounded(significant(d), kOne, out);
}

std::string FractionText(const Rational& value) {
    std::string s = value.numerator().text();
    if (!fmpz_is_one(fmpq_denref(value.get()))) s += '/' + value.denominator().text();
    return s;
}

std::size_t DigitCount(const Integer& value) {
    if (value.isZero()) return 1;
    std::int64_t k = static_cast<std::int64_t>(fmpz_sizeinbase(value.get(), 10));
    // sizeinbase may be one too many: compare with 10^(k-1).
    fmpz_t a, p;
    fmpz_init(a);
    fmpz_init(p);
    fmpz_abs(a, value.get());
    fmpz_set_ui(p, 10);
    fmpz_pow_ui(p, p, static_cast<ulong>(k - 1));
    if (fmpz_cmp(a, p) < 0) --k;
    fmpz_clear(a);
    fmpz_clear(p);
    return static_cast<std::size_t>(k);
}

std::size_t DigitCount(const Rational& value) {
    std::size_t k = DigitCount(value.numerator());
    if (!fmpz_is_one(fmpq_denref(value.get()))) k += DigitCount(value.denominator());
    return k;
}

int CorrectDigits(std::string_view shown, const Rational& exact, int precision) {
    std::string digits;
    bool negative;
    std::int64_t exponent;
    if (!parseShown(shown, digits, negative, exponent)) return -1;
    Rational s;
    build(s, negative, digits, "1", exponent);
    if (exact.isZero()) return s.isZero() ? precision : 0;
    // 2·|s − x|·10^(d−1−E) ≤ 1 for the largest d.
    Rational err;
    fmpq_sub(err.get(), s.get(), exact.get());
    fmpq_abs(err.get(), err.get());
    fmpq_mul_2exp(err.get(), err.get(), 1);
    const std::int64_t e = decimalExponent(exact);
    Rational one(1, 1);
    for (int d = precision; d > 0; --d) {
        Rational scaled;
        fmpq_mul(scaled.get(), err.get(), pow10(d - 1 - e).get());
        if (fmpq_cmp(scaled.get(), one.get()) <= 0) return d;
    }
    return 0;
}

double RelativeErrorBound(double condition, double backwardError) {
    const double ke = condition * backwardError;
    if (!(ke < 1)) return std::numeric_limits<double>::infinity();
    return 2 * ke / (1 - ke);
}

int CorrectDigitsLowerBound(double computed, double absoluteError, int precision) {
    if (!std::isfinite(computed) || !(absoluteError >= 0) || !std::isfinite(absoluteError))
        return 0;
    const double magnitude = std::fabs(computed);
    if (magnitude == 0) return 0;
    // The shown text adds at most half a unit in its last digit.
    const double shownExponent = std::floor(std::log10(magnitude));
    const double total = absoluteError + 0.5 * std::pow(10.0, shownExponent - precision + 1);
    // |exact| ≥ magnitude − absoluteError, so E ≥ floor(log10 of that).
    const double least = magnitude - absoluteError;
    if (!(least > 0)) return 0;
    const double e = std::floor(std::log10(least));
    // Largest d with total ≤ ½·10^(E−d+1); log10's own rounding may put an exact power of ten
    // a hair below the whole number it is.
    const double d = std::floor(e + 1 - std::log10(2 * total) + 1e-9);
    if (!(d > 0)) return 0;
    return static_cast<int>(std::min<double>(d, precision));
}

} // namespace exact
