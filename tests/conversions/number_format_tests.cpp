#include "text/NumberFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::DigitsToDecimals;
using platform::LayOutDigits;
using platform::SignificantDigits;

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// The roundings the cells draw numbers with: to a number of places in plain notation, to a
// number of significant digits in the exponent form, in the marks of the cell's own text.
TEST(NumberFormat, RoundsAndLaysOutAsTheCellsDrawNumbers) {
    struct Plain {
        double value;
        int decimals;
        const char* expected;
    };
    const std::vector<Plain> plain = {
        {123.456, 2, "123,46"},
        {123.456, 0, "123"},
        {9.96, 1, "10"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-0.000123456, 5, "-0,00012"},
        {0.0004, 3, "0"},
        {1200, 0, "1200"},
        {0.1, 17, "0,10000000000000001"},
        {-1e14 - 0.5, 0, "-100000000000000"},
    };
    for (const Plain& c : plain) {
        const platform::DecimalDigits d = DigitsToDecimals(c.value, c.decimals);
        EXPECT_EQ(utf8(LayOutDigits(c.value < 0, d, true, QChar(','))), c.expected)
            << c.value << " to " << c.decimals;
    }
    struct Exponent {
        double value;
        int digits;
        const char* expected;
    };
    const std::vector<Exponent> exponent = {
        {1.5e-7, 2, "1,5E-7"}, {1.5e-7, 1, "1E-7"} /* the double is 1,4999…E-7 */,
        {-2e20, 3, "-2E20"},   {9.99e-5, 2, "1E-4"},
        {123456, 3, "1,23E5"},
    };
    for (const Exponent& c : exponent)
        EXPECT_EQ(utf8(LayOutDigits(c.value < 0, SignificantDigits(c.value, c.digits), false,
                                    QChar(','))),
                  c.expected)
            << c.value << " to " << c.digits;
    // The minus and the mark of the text the number came from.
    EXPECT_EQ(
        utf8(LayOutDigits(true, SignificantDigits(-0.25, 0), true, QChar('.'), QChar(0x2212))),
        "\u22120.25");
    // The shortest digits, and the switch between the notations.
    const platform::DecimalDigits shortest = SignificantDigits(-0.1, 0);
    EXPECT_EQ(std::string(shortest.digits, shortest.count), "1");
    EXPECT_EQ(shortest.exponent, -1);
    EXPECT_TRUE(platform::PlainNotation(-4));
    EXPECT_FALSE(platform::PlainNotation(-5));
    EXPECT_TRUE(platform::PlainNotation(14));
    EXPECT_FALSE(platform::PlainNotation(15));
    EXPECT_FALSE(platform::PlainNotation(3, 3));
}
