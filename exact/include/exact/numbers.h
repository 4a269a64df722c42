#pragma once
// Exact values of the numbers the program reads, their correctly rounded doubles, and the texts
// that show them.

#include "exact/flint.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace exact {

// A decimal number as the reader splits it: value = (negative ? -1 : 1) × digits × 10^exponent,
// digits '0'…'9' only (leading and trailing zeros allowed, none at all is zero). The reader
// clamps exponents to ±1e15 (less the digits after the mark); any int64 is safe here, and those
// beyond ±2^60 count as ±2^60.
struct DecimalParts {
    bool negative = false;
    std::string_view digits;
    std::int64_t exponent = 0;
};

enum class ReadStatus {
    Number,     // `out` holds the exact value
    NotANumber, // the double reader gives no number (a zero denominator, a value beyond the
                // range of a double): the cell counts as 0, and so does `out`
    TooLong,    // a value so close to zero that its exact denominator would need more than
                // kMaxDenominatorDigits digits beyond the significant digits the text holds
                // (1e-5000000); the double reader reads it as zero of its sign, `out` is left
                // 0, and a system holding it has no exact answer to offer
};

// The most decimal digits an exponent may add to a denominator beyond the text's own digits
// (1e-1000001 is read exactly, 1e-1000002 is TooLong; a text of two million digits with the
// mark before them is exact whatever its length). Exponents towards large values never get
// that far: beyond 1e309 a value is no number.
inline constexpr std::int64_t kMaxDenominatorDigits = 1'000'000;

// The exact value of a decimal. Decides from the digit count and the exponent first, so an
// exponent of 1e15 costs no more than one of 1.
ReadStatus ReadDecimal(const DecimalParts& d, Rational& out);
// The exact value of the fraction p / q, with the same rules: a zero q or a quotient beyond the
// range of a double is NotANumber; p and q themselves may be far beyond it (1e400/1e399 is 10).
ReadStatus ReadFraction(const DecimalParts& p, const DecimalParts& q, Rational& out);

// The nearest double to `value` (ties to even, subnormals rounded once, as IEEE 754 does).
// False when that is beyond the range of a double (it would round to an infinity).
bool ToDouble(const Rational& value, double& out);

// p / q rounded once to the nearest double (ties to even), for the double reader's fractions
// ("1/3"), in place of a quotient of its own. False for a zero q or a quotient beyond the range of
// a double; a quotient too small for a double, and a zero p, give zero with the sign of the
// quotient (-0.0 for "-0/3").
bool RoundedQuotient(const DecimalParts& p, const DecimalParts& q, double& out);
// The same for one decimal; false beyond the range of a double, zero of its sign below it.
bool RoundedDecimal(const DecimalParts& d, double& out);

// "20/7", "-1", "0": lowest terms, the program's minus "-", no blanks.
std::string FractionText(const Rational& value);
// How many decimal digits FractionText writes (signs and the slash not counted).
std::size_t DigitCount(const Rational& value);
std::size_t DigitCount(const Integer& value);

// How many of the `precision` significant digits that the decimal text `shown` stands for are
// correct against `exact`: the largest d ≤ precision with |shown − exact| ≤ ½·10^(E−d+1), where
// 10^E ≤ |exact| < 10^(E+1) (shown agrees with exact to within half a unit of exact's d-th
// significant digit). The cells write at most 15 digits and drop trailing zeros, so "2" with
// precision 15 stands for 2,00000000000000. `shown` is a number as the program writes it
// ("-0,999999999999999", "1,5E-7"; '.' or ',' as the mark). A zero exact value gives precision
// when shown is zero, else 0; a text that is no number gives -1.
int CorrectDigits(std::string_view shown, const Rational& exact, int precision = 15);

// For answers without an exact value: a bound on the normwise relative error ‖x̂ − x‖/‖x‖ from
// the condition number κ of A and the normwise backward error η of x̂ (both as the program
// estimates them): 2κη / (1 − κη), and +infinity when κη ≥ 1 (nothing is guaranteed).
double RelativeErrorBound(double condition, double backwardError);
// A lower bound on CorrectDigits for a component whose computed value is `computed`, shown with
// `precision` digits, when |computed − exact| ≤ absoluteError (for instance the bound above
// times the norm of x̂, over 1 − the bound). 0 when the bound says nothing.
int CorrectDigitsLowerBound(double computed, double absoluteError, int precision = 15);

} // namespace exact
