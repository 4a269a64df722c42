#pragma once
// The grammar of the numbers a cell holds, read from UTF-8 without Qt, so that every reader of
// cell texts (the doubles of a solve, and the reader of exact values) takes the same texts as
// numbers: blanks around (ASCII white space and the no-break spaces U+00A0, U+202F), a sign
// ('+', '-' or U+2212), digits with '.' or ',' as the decimal mark, and an exponent ("e-3",
// "E+7"); or two such numbers with '/' between them. A space (plain or no-break) between a digit
// and a group of exactly three digits groups them ("1 234,5"); a text with both a comma and a
// point takes the last of them as the decimal mark and the other as the group separator
// ("1,234.50", "1.234,50").

#include "exact/numbers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// value = (negative ? -1 : 1) × digits × 10^exponent; digits are '0'…'9'.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;

    exact::DecimalParts Parts() const { return {negative, digits, exponent}; }
};

// s without the blanks around it.
std::string_view TrimNumberBlanks(std::string_view s);
// U+00A0 or U+202F.
bool IsNoBreakSpace(char16_t c);

// One decimal number as its digits and a power of ten; false when s is not one.
bool ReadDecimal(std::string_view s, Decimal& out);

// The double a cell's text reads as: a decimal number (correctly rounded), or two with '/'
// between them read as their correctly rounded quotient. A value too small for a double is
// zero of its sign. False for anything else, a zero denominator and a value beyond the range
// of a double.
bool ParseNumber(std::string_view s, double& out);

// The exact value of the same texts: Number with the rational that ParseNumber's double is the
// correctly rounded value of; NotANumber where ParseNumber is false (the cell counts as 0, and
// out is 0); TooLong for a value so close to zero that its exact form would not fit in memory
// (ParseNumber reads it as a zero).
exact::ReadStatus ReadExactNumber(std::string_view s, exact::Rational& out);

} // namespace platform
