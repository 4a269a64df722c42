// The exact reader, correct rounding and the display helpers, against values worked out here
// with GMP's rationals and doubles' own neighbours.

#include "exact/numbers.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

using exact::DecimalParts;
using exact::Rational;
using exact::ReadStatus;

mpq_class toMpq(const Rational& r) {
    mpq_class q;
    fmpq_get_mpq(q.get_mpq_t(), r.get());
    return q;
}

mpq_class pow10q(long k) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(k)));
    return k >= 0 ? mpq_class(p) : mpq_class(1) / mpq_class(p);
}

// digits·10^exponent with the sign, worked out by GMP.
mpq_class decimalValue(bool negative, const std::string& digits, long exponent) {
    mpq_class v(mpz_class(digits.empty() ? "0" : digits, 10));
    v *= pow10q(exponent);
    return negative ? mpq_class(-v) : v;
}

// DBL_MAX's exact digits, and those of DBL_MAX + half an ulp (the point that rounds to infinity).
std::string exactDigits(const mpq_class& integral) {
    return mpz_class(integral.get_num() / integral.get_den()).get_str();
}

TEST(ExactReader, DecimalsAreReadExactlyOrDecidedByTheirSize) {
    const mpq_class dblMax(DBL_MAX);
    const mpq_class halfUlp = mpq_class(mpz_class(1) << 970); // half of DBL_MAX's ulp 2^971
    struct Case {
        bool negative;
        std::string digits;
        long exponent;
        ReadStatus status;
    };
    const Case cases[] = {
        {false, "", 0, ReadStatus::Number},
        {true, "000", 5, ReadStatus::Number},
        {true, "25", -4, ReadStatus::Number},
        {false, "0012300", -2, ReadStatus::Number},
        {false, "1", 300, ReadStatus::Number},
        {true, "7", -300, ReadStatus::Number},
        {false, "1", -400, ReadStatus::Number}, // too small for a double, still exact
        {false, "123", -1'000'003, ReadStatus::Number},
        {false, "123", -1'000'004, ReadStatus::TooLong},
        {false, "1", -1'000'001, ReadStatus::Number},
        {false, "1000", -1'000'004, ReadStatus::Number}, // trailing zeros are no digits
        {false, "1", -1'000'002, ReadStatus::TooLong},
        {true, "9" + std::string(1'500'000, '7'), -1'500'001, ReadStatus::Number},
        {true, "5", -1'000'000'000'000'000, ReadStatus::TooLong},
        {false, "17976931348623157", 292, ReadStatus::Number},
        {false, "2", 308, ReadStatus::NotANumber},
        {false, "1", 309, ReadStatus::NotANumber},
        {false, "000001", 400, ReadStatus::NotANumber},
        {true, "9", 1'000'000'000'000'000, ReadStatus::NotANumber},
        {false, "1" + std::string(400, '0'), -100, ReadStatus::Number}, // 1e300 written long
        {false, exactDigits(dblMax), 0, ReadStatus::Number},
        {false, exactDigits(dblMax + halfUlp - 1), 0, ReadStatus::Number},
        {false, exactDigits(dblMax + halfUlp), 0, ReadStatus::NotANumber}, // tie to even: ∞
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits.substr(0, 40) + "e" + std::to_string(c.exponent));
        Rational out(5, 1);
        const ReadStatus s = exact::ReadDecimal({c.negative, c.digits, c.exponent}, out);
        EXPECT_EQ(s, c.status);
        if (s == ReadStatus::Number)
            EXPECT_EQ(toMpq(out), decimalValue(c.negative, c.digits, c.exponent));
        else
            EXPECT_TRUE(out.isZero()); // a cell that is no number counts as 0
    }
}

TEST(ExactReader, FractionsCancelTheirExponentsBeforeAnythingGrows) {
    struct Case {
        DecimalParts p, q;
        ReadStatus status;
        mpq_class value;
    };
    const std::int64_t big = 1'000'000'000'000'000;
    const Case cases[] = {
        {{true, "25", -1}, {false, "4", 0}, ReadStatus::Number, mpq_class(-5, 8)},
        {{false, "1", 0}, {false, "3", 0}, ReadStatus::Number, mpq_class(1, 3)},
        {{true, "1", 0}, {true, "3", 0}, ReadStatus::Number, mpq_class(1, 3)},
        {{false, "1", 400}, {false, "1", 399}, ReadStatus::Number, mpq_class(10)},
        {{false, "1", big}, {false, "1", big}, ReadStatus::Number, mpq_class(1)},
        {{false, "3", -big}, {false, "6", -big}, ReadStatus::Number, mpq_class(1, 2)},
        {{false, "0", big}, {false, "7", 0}, ReadStatus::Number, mpq_class(0)},
        {{false, "7", 0}, {false, "000", 0}, ReadStatus::NotANumber, mpq_class(0)},
        {{false, "", 0}, {false, "", 0}, ReadStatus::NotANumber, mpq_class(0)},
        {{false, "1", 308}, {false, "1", -1}, ReadStatus::NotANumber, mpq_class(0)},
        {{false, "1", big}, {false, "1", -big}, ReadStatus::NotANumber, mpq_class(0)},
        {{false, "1", -big}, {false, "1", big}, ReadStatus::TooLong, mpq_class(0)},
        {{false, "1", -500'000}, {false, "1", 500'002}, ReadStatus::Number, pow10q(-1'000'002)},
        {{false, "1", -500'000}, {false, "1", 500'003}, ReadStatus::TooLong, mpq_class(0)},
        {{false, "1", -300}, {false, "1", 300}, ReadStatus::Number, pow10q(-600)},
        {{false, "1", INT64_MAX}, {false, "1", INT64_MIN}, ReadStatus::NotANumber, mpq_class(0)},
        {{false, "1", INT64_MIN}, {false, "1", INT64_MAX}, ReadStatus::TooLong, mpq_class(0)},
        // Exponents beyond 2^60 count as 2^60; the trailing zero still counts.
        {{true, "10", INT64_MAX}, {false, "1", INT64_MAX}, ReadStatus::Number, mpq_class(-10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p.digits) + "e" + std::to_string(c.p.exponent) + " / " +
                     std::string(c.q.digits) + "e" + std::to_string(c.q.exponent));
        Rational out(5, 1);
        EXPECT_EQ(exact::ReadFraction(c.p, c.q, out), c.status);
        EXPECT_EQ(toMpq(out), c.value);
    }
}

// Whether d is the double nearest to x, ties to the even one, judged with exact rationals
// against d's neighbours.
bool isCorrectlyRounded(const mpq_class& x, double d) {
    if (!std::isfinite(d)) return false;
    const mpq_class err = abs(x - mpq_class(d));
    for (double n : {std::nextafter(d, -INFINITY), std::nextafter(d, INFINITY)}) {
        if (!std::isfinite(n)) {
            // Beyond DBL_MAX the next value is 2^1024 as far as rounding goes.
            n = 0;
            const mpq_class top(mpz_class(1) << 1024);
            const mpq_class e2 = abs(x - (d > 0 ? top : mpq_class(-top)));
            if (e2 < err) return false;
            continue;
        }
        const mpq_class e = abs(x - mpq_class(n));
        if (e < err) return false;
        if (e == err) {
            // A tie: d must have the even mantissa.
            int exp;
            const double m = std::frexp(std::fabs(d), &exp);
            const double scaled = std::ldexp(m, std::min(53, exp + 1074));
            if (std::fmod(scaled, 2.0) != 0) return false;
        }
    }
    return true;
}

TEST(ExactRounding, MpfrKeepsItsExponentRangePerThread) {
    // ToDouble narrows MPFR's exponent range for one rounding; with a range per thread that is
    // safe from any thread.
    EXPECT_TRUE(mpfr_buildopt_tls_p());
}

TEST(ExactRounding, HardQuotientsRoundOnceToNearestEven) {
    const mpz_class two2700 = mpz_class(1) << 2700;
    struct Case {
        std::string name;
        mpz_class p, q;
        double expected;
    };
    const Case cases[] = {
        // Just above the midway point between 1 and 1 + 2^-52: up.
        {"(2^2700+2^2647+1)/2^2700", two2700 + (mpz_class(1) << 2647) + 1, two2700,
         1 + DBL_EPSILON},
        // Exactly midway: to even, 1.
        {"(2^2700+2^2647)/2^2700", two2700 + (mpz_class(1) << 2647), two2700, 1.0},
        // Midway between 1 + 2^-52 and 1 + 2^-51: to even, up.
        {"(2^2700+3·2^2647)/2^2700", two2700 + 3 * (mpz_class(1) << 2647), two2700,
         1 + 2 * DBL_EPSILON},
        {"(2^2700+2^2647-1)/2^2700", two2700 + (mpz_class(1) << 2647) - 1, two2700, 1.0},
        {"1/3", 1, 3, 1.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = c.p.get_str(), q = c.q.get_str();
        double out = 0;
        ASSERT_TRUE(exact::RoundedQuotient({false, p, 0}, {false, q, 0}, out));
        EXPECT_EQ(out, c.expected);
        ASSERT_TRUE(exact::RoundedQuotient({true, p, 0}, {false, q, 0}, out));
        EXPECT_EQ(out, -c.expected);
    }
}

TEST(ExactRounding, RangeEdgesAndZerosFollowTheDoubleReader) {
    struct Case {
        DecimalParts p, q;
        bool ok;
        double expected;
    };
    const std::string tinyDen = mpz_class(mpz_class(1) << 1075).get_str();
    const std::string threeQuarter = mpz_class(mpz_class(1) << 1076).get_str();
    const Case cases[] = {
        {{false, "1", 0}, {false, tinyDen, 0}, true, 0.0},            // 2^-1075: tie, to 0
        {{true, "1", 0}, {false, tinyDen, 0}, true, -0.0},            // and its sign kept
        {{false, "3", 0}, {false, threeQuarter, 0}, true, 0x1p-1074}, // 0.75·2^-1074: up
        {{false, "1", -400}, {false, "1", 0}, true, 0.0},
        {{true, "1", -400}, {false, "1", 0}, true, -0.0},
        {{true, "0", 0}, {false, "3", 0}, true, -0.0},
        {{false, "0", 0}, {false, "3", 0}, true, 0.0},
        {{false, "1", 0}, {false, "0", 0}, false, 0},
        {{false, "2", 308}, {false, "1", 0}, false, 0},
        {{false, "17976931348623157", 292}, {false, "1", 0}, true, DBL_MAX},
        {{false, "1", 400}, {false, "1", 100}, true, 1e300},
        {{false, "22250738585072014", -324}, {false, "1", 0}, true, DBL_MIN},
        {{false, "49406564584124654", -340}, {false, "1", 0}, true, 0x1p-1074},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p.digits).substr(0, 30) + "e" + std::to_string(c.p.exponent) +
                     " / " + std::string(c.q.digits).substr(0, 30));
        double out = 123;
        ASSERT_EQ(exact::RoundedQuotient(c.p, c.q, out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(std::signbit(out), std::signbit(c.expected));
    }
    double out = 0;
    EXPECT_TRUE(exact::RoundedDecimal({true, "25", -1}, out));
    EXPECT_EQ(out, -2.5);
    EXPECT_FALSE(exact::RoundedDecimal({false, "1", 309}, out));
    EXPECT_TRUE(exact::RoundedDecimal({true, "1", -1'000'000'000'000'000}, out));
    EXPECT_EQ(out, 0.0);
    EXPECT_TRUE(std::signbit(out));
}

// Random rationals of every size, near ties included, against the neighbour check and against
// MPFR at 200 bits (which must not lie on the other side of the midpoint from the double).
TEST(ExactRounding, RandomRationalsAgreeWithExactNeighboursAndMpfr) {
    std::mt19937_64 rng(20261225);
    gmp_randclass gmp(gmp_randinit_default); // GMP's own fixed starting state
    mpfr_t wide;
    mpfr_init2(wide, 200);
    for (int i = 0; i < 3000; ++i) {
        mpq_class x;
        const int kind = i % 4;
        if (kind == 0) {
            // Any size: up to 3000-bit denominators, numerators within 2^±1000 of them.
            const unsigned long den = 1 + rng() % 3000;
            const unsigned long num =
                std::max<long>(1, static_cast<long>(den + rng() % 2000) - 1000);
            x = mpq_class(gmp.get_z_bits(num) + 1, gmp.get_z_bits(den) + 1);
        } else {
            // Near a midpoint of two doubles: d·(1 + 2^-53) ± a tiny rational.
            const double d = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52,
                                        static_cast<int>(rng() % 2000) - 1000);
            const mpq_class mid = (mpq_class(d) + mpq_class(std::nextafter(d, INFINITY))) / 2;
            const mpq_class eps = mpq_class(1) / mpq_class(gmp.get_z_bits(2000 + rng() % 500) + 1);
            x = mid;
            if (kind == 2) x += eps * mid;
            if (kind == 3) x -= eps * mid;
        }
        x.canonicalize();
        if (rng() & 1) x = -x;
        Rational r;
        fmpq_set_mpq(r.get(), x.get_mpq_t());
        double d = 0;
        ASSERT_TRUE(exact::ToDouble(r, d));
        ASSERT_TRUE(isCorrectlyRounded(x, d)) << x.get_str();
        mpfr_set_q(wide, x.get_mpq_t(), MPFR_RNDN);
        // The 200-bit value and x lie on the same side of d.
        const int sideWide = mpfr_cmp_d(wide, d);
        const int sideExact = cmp(x, mpq_class(d));
        if (sideExact != 0) {
            EXPECT_EQ(sideWide > 0, sideExact > 0);
        }
    }
    mpfr_clear(wide);
}

TEST(ExactText, FractionsDigitsAndCorrectDigits) {
    struct Text {
        mpq_class value;
        std::string text;
        std::size_t digits;
    };
    const Text texts[] = {
        {mpq_class(-1), "-1", 1},
        {mpq_class(20, 7), "20/7", 3},
        {mpq_class(-9, 7), "-9/7", 2},
        {mpq_class(0), "0", 1},
        {mpq_class(10, 1), "10", 2},
        {mpq_class(99, 100), "99/100", 5},
        {mpq_class(-123456789, 10), "-123456789/10", 11},
        {mpq_class(1) / pow10q(200) * 3, "3/1" + std::string(200, '0'), 202},
    };
    for (const Text& t : texts) {
        Rational r;
        fmpq_set_mpq(r.get(), t.value.get_mpq_t());
        EXPECT_EQ(exact::FractionText(r), t.text);
        EXPECT_EQ(exact::DigitCount(r), t.digits) << t.text.substr(0, 20);
    }

    struct Shown {
        std::string shown;
        mpq_class exact;
        int correct;
    };
    const Shown shown[] = {
        {"-0,999999999999999", mpq_class(-1), 15}, // 1e-15 off, within half a unit of the 15th
        {"2,85714285714286", mpq_class(20, 7), 15},
        {"-1,28571428571429", mpq_class(-9, 7), 15},
        {"2,857", mpq_class(20, 7), 4},
        {"2,86", mpq_class(20, 7), 3},
        {"3", mpq_class(20, 7), 1},
        {"1,00000000000001", mpq_class(1), 14},
        {"1,0001", mpq_class(1), 4},
        {"2", mpq_class(2), 15},
        {"-2", mpq_class(2), 0},
        {"1,5E-7", mpq_class(3, 20000000), 15},
        {"1.5e-7", mpq_class(151, 1000000000), 2},
        {"0", mpq_class(0), 15},
        {"1E-300", mpq_class(0), 0},
        {"9,99999999999999E99", pow10q(100), 15},
        {"abc", mpq_class(1), -1},
        {"", mpq_class(1), -1},
        {"1,5E", mpq_class(1), -1},
    };
    for (const Shown& s : shown) {
        Rational r;
        fmpq_set_mpq(r.get(), s.exact.get_mpq_t());
        EXPECT_EQ(exact::CorrectDigits(s.shown, r), s.correct) << s.shown;
    }
}

TEST(ExactText, TheLowerBoundNeverClaimsMoreThanTheTruth) {
    // x = 1/7 computed with a known absolute error; the bound from that error must not exceed
    // the exact count of the text the program would show.
    std::mt19937_64 rng(3);
    const mpq_class x(1, 7);
    for (int i = 0; i < 200; ++i) {
        const double err = std::ldexp(1.0, -static_cast<int>(rng() % 50) - 3);
        const double computed = (1.0 / 7) + ((rng() & 1) ? err : -err);
        char text[64];
        std::snprintf(text, sizeof text, "%.14e", computed);
        Rational r;
        fmpq_set_mpq(r.get(), x.get_mpq_t());
        const int truth = exact::CorrectDigits(text, r);
        const int bound = exact::CorrectDigitsLowerBound(computed, err * 1.001);
        EXPECT_LE(bound, truth) << text;
        EXPECT_GE(bound, truth - 2) << text; // and not uselessly low
    }
    EXPECT_EQ(exact::RelativeErrorBound(1e20, 1e-16), INFINITY);
    EXPECT_DOUBLE_EQ(exact::RelativeErrorBound(1e8, 1e-16), 2e-8 / (1 - 1e-8));
    EXPECT_EQ(exact::CorrectDigitsLowerBound(1.0, INFINITY), 0);
    EXPECT_EQ(exact::CorrectDigitsLowerBound(1.0, 0.0), 15);
}

} // namespace
