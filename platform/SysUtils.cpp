#include "SysUtils.h"

#include "DecimalQuotient.h"
#include "Texts.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8().toStdString()) {}

namespace {

QChar localeDecimalMark() {
    const QString mark = QLocale::system().decimalPoint();
    return mark.size() == 1 ? mark.front() : QChar('.');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Longest text worth parsing through the stack buffer; longer ones take the slow path.
constexpr std::size_t kShortText = 128;

// The parts of a decimal number: sign, digits around one mark, exponent digits.
struct Scan {
    bool negative = false;
    std::string_view body;  // without the sign
    std::size_t mark;       // position of the mark in body, or npos
    std::size_t exponentAt; // position of 'e' in body, or body.size()
};

bool scanDecimal(std::string_view s, Scan& out) {
    s = trimmed(s);
    out = Scan{};
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        out.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t i = 0, digits = 0, mark = std::string_view::npos;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            ++digits;
        } else if ((s[i] == '.' || s[i] == ',') && mark == std::string_view::npos) {
            mark = i;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    out.body = s;
    out.mark = mark;
    out.exponentAt = i;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j == s.size()) return false;
        for (; j < s.size(); ++j)
            if (!isDigit(s[j])) return false;
    }
    return true;
}

bool toDouble(const Scan& scan, double& out) {
    const std::string_view s = scan.body;
    // from_chars wants '.' as the mark.
    std::string slow;
    char buf[kShortText];
    char* text = buf;
    if (s.size() > kShortText) {
        slow.assign(s);
        text = slow.data();
    } else {
        s.copy(buf, s.size());
    }
    if (scan.mark != std::string_view::npos) text[scan.mark] = '.';

    double value = 0;
    const auto [end, ec] = std::from_chars(text, text + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small to be told from zero reads as zero; too large does not convert.
        if (scan.exponentAt + 1 >= s.size() || s[scan.exponentAt + 1] != '-') return false;
        value = 0;
    } else if (ec != std::errc() || end != text + s.size()) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    out = scan.negative ? -value : value;
    return true;
}

platform::Decimal toDecimal(const Scan& scan) {
    platform::Decimal d;
    d.negative = scan.negative;
    const std::string_view mantissa = scan.body.substr(0, scan.exponentAt);
    std::int64_t fraction = 0;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (i == scan.mark) {
            fraction = static_cast<std::int64_t>(mantissa.size() - i - 1);
            continue;
        }
        d.digits.push_back(mantissa[i]);
    }
    // Exponents far beyond any double's range are clamped; the quotient code sees them as such.
    std::int64_t e = 0;
    bool negativeExponent = false;
    for (std::size_t i = scan.exponentAt + 1; i < scan.body.size(); ++i) {
        const char c = scan.body[i];
        if (c == '-')
            negativeExponent = true;
        else if (isDigit(c))
            e = std::min<std::int64_t>(e * 10 + (c - '0'), 1'000'000'000);
    }
    d.exponent = (negativeExponent ? -e : e) - fraction;
    return d;
}

bool parseNumber(std::string_view s, double& out) {
    const auto slash = s.find('/');
    Scan p;
    if (slash == std::string_view::npos) return scanDecimal(s, p) && toDouble(p, out);
    Scan q;
    if (!scanDecimal(s.substr(0, slash), p) || !scanDecimal(s.substr(slash + 1), q)) return false;
    return platform::DecimalQuotient(toDecimal(p), toDecimal(q), out);
}

} // namespace

TFormatSettings FormatSettings{localeDecimalMark()};

int StrToInt(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string_view s = trimmed(std::string_view(utf8.constData(), utf8.size()));
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool ok = !s.empty();
    std::int64_t value = 0;
    for (char c : s) {
        if (!isDigit(c) || value > (std::int64_t{1} << 32)) {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(texts::kNotAnInteger.arg(text));
    return static_cast<int>(value);
}

double StrToFloatDef(std::string_view utf8, double def) {
    double value;
    return parseNumber(utf8, value) ? value : def;
}

double StrToFloatDef(const QString& text, double def) {
    const QByteArray utf8 = text.toUtf8();
    return StrToFloatDef(std::string_view(utf8.constData(), utf8.size()), def);
}

namespace {

// value = ±d1.d2d3… × 10^exponent, with no trailing zeros in the digits.
struct Digits {
    char digits[32];
    int count = 0;
    int exponent = 0;
};

// precision 0: the fewest digits that read back to the same double; else at most that many,
// correctly rounded.
Digits decimalDigits(double magnitude, int precision) {
    char buf[64];
    const auto [end, ec] =
        precision > 0
            ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                            precision - 1)
            : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    Digits d;
    const char* p = buf;
    for (; p < end && *p != 'e'; ++p)
        if (isDigit(*p)) d.digits[d.count++] = *p;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
    return d;
}

// The general format: plain notation for exponents from -4 to 14, else one digit before the
// mark and "E" with the exponent ("1,5E-7", "2E20").
QString generalFormat(double value, int precision) {
    if (value == 0) return QStringLiteral("0");
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Digits d = decimalDigits(std::fabs(value), precision);
    // The few largest doubles round up past the largest one, to a text that would read as an
    // overflow; they are written rounded down instead, so that every text reads back.
    constexpr std::string_view kLargest = "179769313486231";
    if (precision == 15 && d.exponent == 308 && std::string_view(d.digits, d.count) > kLargest) {
        kLargest.copy(d.digits, kLargest.size());
        d.count = static_cast<int>(kLargest.size());
    }
    const QChar mark = FormatSettings.DecimalSeparator;
    QString out;
    out.reserve(d.count + 8);
    if (value < 0) out += '-';
    const auto digits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out += QChar(i < d.count ? d.digits[i] : '0');
    };
    if (d.exponent < -4 || d.exponent >= 15) {
        digits(0, 1);
        if (d.count > 1) {
            out += mark;
            digits(1, d.count);
        }
        out += 'E';
        out += QString::number(d.exponent);
    } else if (d.exponent < 0) {
        out += '0';
        out += mark;
        out += QString(-d.exponent - 1, QChar('0'));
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

} // namespace

QString FloatToStr(double value) {
    return generalFormat(value, 15);
}

QString FloatToStrExact(double value) {
    return generalFormat(value, 0);
}

QString FloatToStrF(double value, int precision) {
    QString text = QString::number(value, 'g', precision);
    if (FormatSettings.DecimalSeparator != QChar('.'))
        text.replace(QChar('.'), FormatSettings.DecimalSeparator);
    return text;
}
