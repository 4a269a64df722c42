#include "text/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

DecimalDigits SignificantDigits(double value, int precision) {
    const double magnitude = std::fabs(value);
    char buf[64];
    const auto [end, ec] =
        precision > 0
            ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                            precision - 1)
            : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    DecimalDigits d;
    if (ec != std::errc()) return d;
    const char* p = buf;
    for (; p < end && *p != 'e'; ++p)
        if (isDigit(*p) && d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
    return d;
}

DecimalDigits DigitsToDecimals(double value, int decimals) {
    const double magnitude = std::fabs(value);
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    DecimalDigits d;
    if (ec != std::errc()) return d;
    const char* point = std::find(buf, end, '.');
    bool leading = true;
    int position = static_cast<int>(point - buf); // digits before the point still to come
    for (const char* p = buf; p < end; ++p) {
        if (*p == '.') continue;
        --position;
        if (leading && *p == '0') continue;
        if (leading) d.exponent = position;
        leading = false;
        if (d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

QString LayOutDigits(bool negative, const DecimalDigits& d, bool plain, QChar mark, QChar minus) {
    if (d.count == 0) return QStringLiteral("0");
    QString out;
    out.reserve(d.count + (plain ? std::abs(d.exponent) : 6) + 4);
    if (negative) out += minus;
    const auto digits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out += QChar(i < d.count ? d.digits[i] : '0');
    };
    if (!plain) {
        digits(0, 1);
        if (d.count > 1) {
            out += mark;
            digits(1, d.count);
        }
        out += QChar('E');
        out += QString::number(d.exponent);
    } else if (d.exponent < 0) {
        out += QChar('0');
        out += mark;
        for (int i = d.exponent + 1; i < 0; ++i)
            out += QChar('0');
        digits(0, d.count);
    } else {
        digits(0, d.exponent + 1);
        if (d.count > d.exponent + 1) {
            out += mark;
            digits(d.exponent + 1, d.count);
        }
    }
    return out;
}

} // namespace platform
