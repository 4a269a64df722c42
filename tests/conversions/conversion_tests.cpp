#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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
