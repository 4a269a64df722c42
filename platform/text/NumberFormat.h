#pragma once
// The general number format, as spreadsheets write numbers: the digits of a double and their
// layout, plain from 1E-4 up to below 1E15 and with an exponent outside ("1,5E-7", "2E20").
// FloatToStr writes with it, the cells draw numbers too wide for them with it, and so does any
// window that shows an answer.

#include <QChar>
#include <QString>

namespace platform {

// value = ±d1.d2d3… × 10^exponent, with no trailing zeros in the digits (count 0: no digit).
struct DecimalDigits {
    char digits[40];
    int count = 0;
    int exponent = 0;
};

// |value|'s digits. precision 0: the fewest that read back to the same double; else that many
// significant digits, correctly rounded.
DecimalDigits SignificantDigits(double value, int precision);
// |value| rounded to `decimals` places (decimals >= 0); no digit when nothing but zeros is left.
DecimalDigits DigitsToDecimals(double value, int decimals);

// The general format's switch: plain notation for decimal exponents from -4 up to
// plainBelow - 1, the exponent form otherwise.
constexpr bool PlainNotation(int exponent, int plainBelow = 15) {
    return exponent >= -4 && exponent < plainBelow;
}

// The digits laid out: a leading minus when negative, then plain notation (zeros where the
// digits end before the point) or one digit before the mark and "E" with the exponent. The
// mark and the minus are those given. No digits at all: "0".
QString LayOutDigits(bool negative, const DecimalDigits& digits, bool plain, QChar mark,
                     QChar minus = QChar('-'));

} // namespace platform
