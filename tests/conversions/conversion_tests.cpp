#include "SysUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

class DecimalMark {
public:
    explicit DecimalMark(QChar mark) : saved_(FormatSettings.DecimalSeparator) {
        FormatSettings.DecimalSeparator = mark;
    }
    ~DecimalMark() { FormatSettings.DecimalSeparator = saved_; }

private:
    QChar saved_;
};

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

struct FloatCase {
    const char* text;
    double expected; // compared bit for bit; NAN means "gives the default"
};

TEST(StrToFloatDef, AcceptsAndRejects) {
    const double def = -777.25;
    const FloatCase cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"  12  ", 12.0},
        {"\t-3.5\n", -3.5},
        {"+2,25", 2.25},
        {"2.25", 2.25},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"-1,5e-2", -0.015},
        {".5", 0.5},
        {"5.", 5.0},
        {"0,1", 0.1},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"", NAN},
        {"   ", NAN},
        {"abc", NAN},
        {"1a", NAN},
        {"1.2.3", NAN},
        {"1,2.3", NAN},
        {"1 000", NAN},
        {"1,000,000", NAN},
        {"inf", NAN},
        {"-infinity", NAN},
        {"nan", NAN},
        {"0x10", NAN},
        {"1e", NAN},
        {"1e+", NAN},
        {"e5", NAN},
        {".", NAN},
        {"-", NAN},
        {"--1", NAN},
        {"1e400", NAN},
        {"-1e400", NAN},
        {"١٢", NAN}, // Arabic-Indic digits are not ours to read
        // Fractions: the quotient of the exact decimals, rounded once.
        {"1/3", 1.0 / 3},
        {" -2,5 / 4 ", -0.625},
        {"0.1/0.3", 1.0 / 3}, // not 0.1 / 0.3 in doubles, which is 0.33333333333333337
        {"-1/-4", 0.25},
        {"0/5", 0.0},
        {"-0/5", -0.0},
        {"1e400/1e399", 10.0},
        {"1/1e400", 0.0},
        {"1e-200/-1e200", -0.0},
        {"1/2e308", 5e-309},
        {"1e300/1e-300", NAN},
        {"1/0", NAN},
        {"0/0,0", NAN},
        {"1/2/3", NAN},
        {"/2", NAN},
        {"2/", NAN},
        {"1/x", NAN},
    };
    for (const auto& c : cases) {
        const double got = StrToFloatDef(QString::fromUtf8(c.text), def);
        const double want = std::isnan(c.expected) ? def : c.expected;
        EXPECT_EQ(bits(got), bits(want)) << '"' << c.text << "\" read as " << got;
    }
}

TEST(StrToFloatDef, LongTextsAndEmbeddedNul) {
    const std::string longNumber = "0." + std::string(5000, '3');
    EXPECT_DOUBLE_EQ(StrToFloatDef(std::string_view(longNumber), 9), 1.0 / 3);
    const std::string junk(1 << 20, 'x');
    EXPECT_EQ(StrToFloatDef(std::string_view(junk), 9), 9);
    const std::string withNul("12\0"
                              "3",
                              4);
    EXPECT_EQ(StrToFloatDef(std::string_view(withNul), 9), 9);
}

// Integers below 2^53 are exact, so their IEEE quotient is the correctly rounded one; and a
// decimal over 1 must round exactly like from_chars, subnormals and long mantissas included.
TEST(StrToFloatDef, FractionsRoundOnce) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t p = rng() >> (11 + rng() % 40), q = (rng() >> (11 + rng() % 40)) | 1;
        const QString text = QString::number(p) + '/' + QString::number(q);
        ASSERT_EQ(bits(StrToFloatDef(text, NAN)), bits(double(p) / double(q)))
            << text.toStdString();
    }
    for (int i = 0; i < 5000; ++i) {
        std::string digits = std::to_string(rng() % 9 + 1);
        const int len = i % 50 == 0 ? 900 : int(rng() % 25);
        for (int k = 0; k < len; ++k)
            digits += char('0' + rng() % 10);
        const int exponent = int(rng() % 660) - 345 - len;
        const std::string number = digits + "e" + std::to_string(exponent);
        double want = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), want).ec != std::errc())
            want = exponent > 0 ? NAN : 0.0; // beyond the range: no number; below it: zero
        const std::string fraction = number + "/1";
        ASSERT_EQ(bits(StrToFloatDef(std::string_view(fraction), NAN)), bits(want)) << number;
    }
}

std::vector<double> roundTripValues() {
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             1.0 / 3,
                             -2.5,
                             123456789.0,
                             9007199254740993.0,
                             1e21,
                             1e-7,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             std::nextafter(1.0, 2.0)};
    std::mt19937_64 rng(20261222);
    for (int i = 0; i < 20000; ++i) {
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d)) v.push_back(d);
    }
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (int i = 0; i < 2000; ++i)
        v.push_back(u(rng));
    for (int i = -2000; i <= 2000; ++i)
        v.push_back(i);
    return v;
}

TEST(FloatToStr, RoundTripsEveryBitUnderBothMarks) {
    const auto values = roundTripValues();
    for (QChar mark : {QChar('.'), QChar(',')}) {
        DecimalMark m(mark);
        for (double v : values) {
            const QString text = FloatToStr(v);
            ASSERT_FALSE(text.contains(mark == '.' ? ',' : '.')) << text.toStdString();
            const double back = StrToFloatDef(text, NAN);
            // Both zeros are written "0", so -0 comes back as +0.
            const double want = v == 0 ? 0.0 : v;
            ASSERT_EQ(bits(back), bits(want)) << text.toStdString();
        }
    }
}

TEST(FloatToStr, WritesShortTexts) {
    DecimalMark m(',');
    EXPECT_EQ(FloatToStr(3), "3");
    EXPECT_EQ(FloatToStr(-0.0), "0");
    EXPECT_EQ(FloatToStr(0.1), "0,1");
    EXPECT_EQ(FloatToStr(-2.5), "-2,5");
    EXPECT_EQ(FloatToStr(1.0 / 3), "0,3333333333333333");
}

TEST(StrToInt, AcceptsAndRejects) {
    struct Case {
        const char* text;
        long long expected; // LLONG_MIN: rejected
    };
    constexpr long long bad = std::numeric_limits<long long>::min();
    const Case cases[] = {
        {"3", 3},
        {" 5 ", 5},
        {"+7", 7},
        {"-5", -5},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", bad},
        {"-2147483649", bad},
        {"99999999999999999999", bad},
        {"", bad},
        {"  ", bad},
        {"abc", bad},
        {"2.5", bad},
        {"2,0", bad},
        {"1e3", bad},
        {"0x10", bad},
        {"+", bad},
        {"- 5", bad},
        {"٣", bad},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.expected == bad) {
            try {
                StrToInt(text);
                ADD_FAILURE() << '"' << c.text << "\" was accepted";
            } catch (const EConvertError& e) {
                EXPECT_TRUE(e.Message().contains(text)) << e.Message().toStdString();
                EXPECT_STREQ(e.what(), e.Message().toUtf8().constData());
            }
        } else {
            EXPECT_EQ(StrToInt(text), c.expected) << c.text;
        }
    }
}

} // namespace
