#pragma once
// The grammar of the numbers a cell holds, read from UTF-8 without Qt, so that every reader of
// cell texts (the doubles of a solve, and a reader of exact values) takes the same texts as
// numbers: blanks around (ASCII white space and the no-break spaces U+00A0, U+202F), a sign
// ('+', '-' or U+2212), digits with '.' or ',' as the decimal mark, where a no-break space
// between a digit and a group of exactly three digits groups them ("1 234,5"), and an
// exponent ("e-3", "E+7").

#include "text/DecimalQuotient.h"

#include <string_view>

namespace platform {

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

} // namespace platform
