#pragma once
// The correctly rounded quotient of two decimal numbers, for cells such as "1/3".

#include <cstdint>
#include <string>

namespace platform {

// value = (negative ? -1 : 1) × digits × 10^exponent; digits are '0'…'9'.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// Rounds p / q to the nearest double (ties to even). False when q is zero or the
// quotient is beyond the range of a double; a quotient too small for a double is ±0.
bool DecimalQuotient(const Decimal& p, const Decimal& q, double& out);

} // namespace platform
