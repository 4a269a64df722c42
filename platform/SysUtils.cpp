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
QString withDecimalMark(QString text) {
    if (FormatSettings.DecimalSeparator != QChar('.'))
        text.replace(QChar('.'), FormatSettings.DecimalSeparator);
    return text;
}
} // namespace

QString FloatToStr(double value) {
    if (value == 0) return QStringLiteral("0");
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return withDecimalMark(QString::fromLatin1(buf, ec == std::errc() ? end - buf : 0));
}

QString FloatToStrF(double value, int precision) {
    return withDecimalMark(QString::number(value, 'g', precision));
}
