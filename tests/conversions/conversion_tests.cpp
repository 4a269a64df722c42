#include "number_test_helpers.h"
#include "text/SysUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::bits;
using testsupport::DecimalMark;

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
        {"1,000,000", NAN}, // one kind of mark is a decimal mark, and only one of them
        // Both a comma and a point: the last one is the decimal mark, the other groups digits by
        // three, as spreadsheets in English and German write them.
        {"1,234.50", 1234.5},
        {"5,000.25", 5000.25},
        {"-1,234,567.5", -1234567.5},
        {"1.234,50", 1234.5},
        {"−1.234.567,5e-3", -1234.5675},
        {"1,234.5/2", 617.25},
        {"1,23.5", NAN}, // a group is three digits
        {"1,2345.5", NAN},
        {",123.5", NAN},      // a group follows a digit
        {"1.234,567.8", NAN}, // the grouping mark after the decimal mark
        {"1,234.5,6", NAN},
        {"1,234e3.5", NAN},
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
        // What FloatToStr writes.
        {"1,5E-7", 1.5e-7},
        {"2E20", 2e20},
        {"-1,79769313486231E308", -1.79769313486231e308},
        // The minus of typeset text, and digit groups split by no-break spaces.
        {"−2", -2.0},
        {"−0", -0.0},
        {"1e−3", 0.001},
        {"−1,5E−7", -1.5e-7},
        {"1\u00A0234,5", 1234.5},
        {"−1\u202F234\u202F567.25", -1234567.25},
        {"12\u00A0345\u00A0678", 12345678.0},
        {"1234\u00A0567", 1234567.0},
        {"0,123\u00A0456", 0.123456},
        {"1\u00A0234e3", 1234000.0},
        {"\u00A0\u202F 7,5\u00A0", 7.5},
        {"\u00A0234\u00A0", 234.0}, // around a number it is a blank
        {"1 234", 1234.0},          // plain spaces group digits as no-break ones do
        {"−23 456,789", -23456.789},
        {"1 000", 1000.0},
        {"1 234 567.5", 1234567.5},
        {"1  234", NAN},
        {"1 23", NAN},
        {"12 3456", NAN},
        {"1 234e 3", NAN},
        {"- 234", NAN},
        {"1\u2009234", NAN}, // a thin space is not one a spreadsheet writes
        {"1\u00A023", NAN},  // a group is three digits
        {"1\u00A02345", NAN},
        {"1\u00A0\u00A0234", NAN},
        {"−\u00A0234", NAN},
        {"1,\u00A0234", NAN},
        {"1e\u00A0234", NAN},
        {"1e3\u00A0234", NAN},
        {"−−1", NAN},
        {"-−1", NAN},
        {"+−1", NAN},
        {"1−", NAN},
        {"\u2013"
         "1",
         NAN},             // an en dash is not a minus
        {"\xE2\x88", NAN}, // a cut minus
        {"\xC2", NAN},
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
        {"−1/−4", 0.25},
        {"1\u00A0000/8", 125.0},
    };
    for (const auto& c : cases) {
        const double want = std::isnan(c.expected) ? def : c.expected;
        // The cell texts of the grids are read as UTF-8 bytes; typed texts as QString.
        const double fromBytes = StrToFloatDef(std::string_view(c.text), def);
        EXPECT_EQ(bits(fromBytes), bits(want)) << '"' << c.text << "\" read as " << fromBytes;
        if (QString::fromUtf8(c.text).toUtf8() == c.text) {
            const double fromText = StrToFloatDef(QString::fromUtf8(c.text), def);
            EXPECT_EQ(bits(fromText), bits(want)) << '"' << c.text << "\" read as " << fromText;
        }
    }
}

// However a number is written, one too small for a double is a zero of its sign, and one too
// large is no number: long runs of zeros and huge exponents alike.
// Short plain decimals take a quicker road than other texts; both must give the same bits.
// An exponent part sends a text down the general one, so "t" and "te0" compare the two.
TEST(StrToFloatDef, ShortDecimalsReadAsTheGeneralReaderReadsThem) {
    std::mt19937_64 rng(314);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "+7",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "18446744073709551615",
                                      "0,0000000000000000000001",
                                      "1234567890123456789",
                                      "4503599627370497,5",
                                      "-0,123456789",
                                      "00000000000000000001"};
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 20);
        std::string t = rng() % 2 ? "-" : "";
        const int mark = rng() % 3 ? static_cast<int>(rng() % static_cast<unsigned>(digits)) : -1;
        for (int d = 0; d < digits; ++d) {
            if (d == mark && d > 0) t += rng() % 2 ? ',' : '.';
            t += static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const double quick = StrToFloatDef(std::string_view(t), 42.5);
        const double general = StrToFloatDef(std::string_view(t + "e0"), -42.5);
        ASSERT_EQ(bits(quick), bits(general)) << t;
    }
}

TEST(StrToFloatDef, UnderflowIsZeroAndOverflowIsNoNumber) {
    const double def = -777.25;
    const std::string zeros(400, '0'), many(100000, '0');
    const std::pair<std::string, double> cases[] = {
        {"0." + zeros + "1", 0.0},
        {"-0," + zeros + "1", -0.0},
        {"−0." + zeros + "1", -0.0},
        {"0." + zeros + "1e5", 0.0},
        {"0." + zeros + "1e400", 1e-1},
        {"0." + zeros + "1e-99999999999999999999", 0.0},
        {"0." + many + "1e100010", 1e9},
        {"1" + zeros, NAN},
        {"-1" + zeros + ",5", NAN},
        {"1" + zeros + "e-400", 1.0},
        {"1" + zeros + "e-50", NAN},
        {"1e-99999999999999999999", 0.0},
        {"-1e-99999999999999999999", -0.0},
        {"1e99999999999999999999", NAN},
        {"0e99999999999999999999", 0.0},
        {"0." + many, 0.0},
        {"2e-324", 0.0},
        {"3e-324", std::numeric_limits<double>::denorm_min()},
        {"1,797693134862316e308", NAN},
        {"1,7976931348623157e308", std::numeric_limits<double>::max()},
        // Fractions alike.
        {"0." + zeros + "1/1", 0.0},
        {"0." + zeros + "1/-3", -0.0},
        {"1" + zeros + "/1", NAN},
        {"1/1" + zeros, 0.0},
        {"1/0." + zeros + "1", NAN},
        {"1e-400/1e-400", 1.0},
        {"0." + zeros + "1/0." + zeros + "4", 0.25},
        {"1e99999999999999999999/1e99999999999999999999", 1.0},
    };
    for (const auto& [text, expected] : cases) {
        const double got = StrToFloatDef(std::string_view(text), def);
        const double want = std::isnan(expected) ? def : expected;
        EXPECT_EQ(bits(got), bits(want)) << text.substr(0, 60) << "… read as " << got;
        EXPECT_EQ(bits(StrToFloatDef(QString::fromStdString(text), def)), bits(got));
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
                             999999999999999.9,
                             0.000099999999999999995,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::nextafter(std::numeric_limits<double>::max(), 0.0),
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

// Decimals of 1 to 15 significant digits at every scale, as doubles: each has a text of at
// most 15 digits that reads back to it.
std::vector<double> shortDecimals() {
    std::vector<double> v;
    std::mt19937_64 rng(15);
    for (int i = 0; i < 30000; ++i) {
        const int len = 1 + int(rng() % 15);
        std::string text = i % 2 ? "-" : "";
        text += char('1' + rng() % 9);
        for (int k = 1; k < len; ++k)
            text += char('0' + rng() % 10);
        text += 'e' + std::to_string(int(rng() % 630) - 320);
        double d = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc() && d != 0) v.push_back(d);
    }
    return v;
}

// The significant digits of a text FloatToStr wrote, and the decimal exponent of the first.
struct Written {
    std::string digits;
    int exponent = 0;
    bool exponentForm = false;
};

Written parseWritten(const QString& text, QChar mark) {
    Written w;
    const QString mantissa = text.section('E', 0, 0);
    w.exponentForm = text.contains('E');
    const int e = w.exponentForm ? text.section('E', 1).toInt() : 0;
    int point = -1, leadingZeros = 0;
    for (QChar c : mantissa) {
        if (c == mark) {
            point = int(w.digits.size()) + leadingZeros;
        } else if (c.isDigit()) {
            if (w.digits.empty() && c == '0')
                ++leadingZeros;
            else
                w.digits += char(c.unicode());
        }
    }
    const int intDigits = point < 0 ? int(w.digits.size()) + leadingZeros : point;
    w.exponent = e + intDigits - leadingZeros - 1;
    while (!w.digits.empty() && w.digits.back() == '0')
        w.digits.pop_back();
    return w;
}

int significantDigits(double v) {
    return int(parseWritten(FloatToStrExact(v), FormatSettings.DecimalSeparator).digits.size());
}

TEST(FloatToStr, WritesTheGeneralFormat) {
    struct Case {
        double value;
        const char* text; // with ',' for the mark
    };
    const Case cases[] = {
        {3, "3"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0,1"},
        {-2.5, "-2,5"},
        {100, "100"},
        {1234567.25, "1234567,25"},
        {2.0000000000000004, "2"},
        {2.9999999999999996, "3"},
        {-0.9999999999999991, "-0,999999999999999"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1.5e-7, "1,5E-7"},
        {-1.5e-7, "-1,5E-7"},
        {2e20, "2E20"},
        {0.0001, "0,0001"},
        {0.00012345, "0,00012345"},
        {0.00001, "1E-5"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {9007199254740993.0, "9,00719925474099E15"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
        {std::numeric_limits<double>::denorm_min() * 12345, "6,099E-320"},
        {-std::numeric_limits<double>::denorm_min() * 1234567, "-6,09957E-318"},
        {std::numeric_limits<double>::min(), "2,2250738585072E-308"},
        // Rounded down: the correctly rounded 1,79769313486232E308 would read as an overflow.
        {std::numeric_limits<double>::max(), "1,79769313486231E308"},
        {-std::numeric_limits<double>::max(), "-1,79769313486231E308"},
    };
    for (QChar mark : {QChar(','), QChar('.')}) {
        DecimalMark m(mark);
        for (const auto& c : cases) {
            QString want = QString::fromLatin1(c.text);
            want.replace(',', mark);
            EXPECT_EQ(FloatToStr(c.value), want) << c.text;
        }
    }
}

TEST(FloatToStrF, WritesAFewDigitsInTheSameLayout) {
    struct Case {
        double value;
        int precision;
        const char* text; // with ',' for the mark
    };
    const Case cases[] = {
        {77.4, 2, "77"},  {4.1e16, 2, "4,1E16"},    {2.345e-6, 2, "2,3E-6"}, {123456, 2, "1,2E5"},
        {99.5, 2, "1E2"}, {0.015, 2, "0,015"},      {-1.0 / 3, 3, "-0,333"}, {0.0, 2, "0"},
        {1.5, 1, "2"},    {1e300 * 10, 2, "1E301"}, {1.0 / 0.0, 2, "INF"},
    };
    for (QChar mark : {QChar(','), QChar('.')}) {
        DecimalMark m(mark);
        for (const auto& c : cases) {
            QString want = QString::fromLatin1(c.text);
            want.replace(',', mark);
            EXPECT_EQ(FloatToStrF(c.value, c.precision), want) << c.text;
        }
    }
}

TEST(FloatToStrExact, WritesEveryDigitInTheSameLayout) {
    DecimalMark m(',');
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0,1"},
        {2.0000000000000004, "2,0000000000000004"},
        {1.0 / 3, "0,3333333333333333"},
        {1e21, "1E21"},
        {1e-7, "1E-7"},
        {-0.0001, "-0,0001"},
        {9007199254740993.0, "9,007199254740992E15"},
        {std::numeric_limits<double>::max(), "1,7976931348623157E308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStrExact(value), QString::fromLatin1(text)) << text;
}

TEST(FloatToStrExact, RoundTripsEveryBitUnderBothMarks) {
    const auto values = roundTripValues();
    for (QChar mark : {QChar('.'), QChar(',')}) {
        DecimalMark m(mark);
        for (double v : values) {
            const QString text = FloatToStrExact(v);
            ASSERT_FALSE(text.contains(mark == '.' ? ',' : '.')) << text.toStdString();
            const double back = StrToFloatDef(text, NAN);
            // Both zeros are written "0", so -0 comes back as +0.
            const double want = v == 0 ? 0.0 : v;
            ASSERT_EQ(bits(back), bits(want)) << text.toStdString();
        }
    }
}

// A value of at most 15 significant digits comes back with the same bits; any other comes
// back within half a unit of the 15th digit of its text, and writes the same text again.
TEST(FloatToStr, ReadsBackUnderBothMarks) {
    std::vector<double> values = roundTripValues();
    const std::vector<double> decimals = shortDecimals();
    values.insert(values.end(), decimals.begin(), decimals.end());
    int exact = 0, rounded = 0;
    for (QChar mark : {QChar('.'), QChar(',')}) {
        DecimalMark m(mark);
        for (double v : values) {
            const QString text = FloatToStr(v);
            const std::string shown = text.toStdString();
            ASSERT_FALSE(text.contains(mark == '.' ? ',' : '.')) << shown;
            const double back = StrToFloatDef(text, NAN);
            ASSERT_TRUE(std::isfinite(back)) << shown;
            if (v == 0) {
                ASSERT_EQ(text, "0");
                continue;
            }
            // The layout: at most 15 digits, none of them a trailing zero after the mark, and
            // the exponent form exactly outside 1E-4 … 1E15.
            const Written w = parseWritten(text, mark);
            ASSERT_LE(w.digits.size(), 15u) << shown;
            ASSERT_EQ(w.exponentForm, w.exponent < -4 || w.exponent >= 15) << shown;
            if (text.contains(mark)) {
                ASSERT_NE(text.section('E', 0, 0).back(), '0') << shown;
            }
            if (significantDigits(v) <= 15) {
                ASSERT_EQ(text, FloatToStrExact(v));
                ASSERT_EQ(bits(back), bits(v)) << shown;
                ++exact;
                continue;
            }
            ++rounded;
            ASSERT_EQ(FloatToStr(back), text) << shown;
            // The text is the value rounded to 15 digits; only the largest doubles, rounded
            // down to stay readable, may be a whole unit off.
            const long double unit = std::pow(10.0L, w.exponent - 14);
            const long double written =
                std::strtold(QString(text).replace(mark, '.').toStdString().c_str(), nullptr);
            const bool largest = std::fabs(v) > 1.797693134862315e308;
            const long double off = std::fabs(written - static_cast<long double>(v));
            ASSERT_LE(off, (largest ? 1.0L : 0.5L) * unit * (1 + 1e-9L)) << shown;
            // Reading rounds once more, by at most half a unit in the last place.
            const long double ulp = std::fabs(std::nextafter(v, 0.0) - v) * (1 + 1e-9L);
            ASSERT_LE(std::fabs(static_cast<long double>(back) - v),
                      (largest ? 1.0L : 0.5L) * unit * (1 + 1e-9L) + ulp / 2)
                << shown;
        }
    }
    // Both kinds were exercised.
    EXPECT_GT(exact, 60000);
    EXPECT_GT(rounded, 40000);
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
