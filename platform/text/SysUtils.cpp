#include "text/SysUtils.h"

#include "text/NumberFormat.h"
#include "text/NumberGrammar.h"
#include "text/Texts.h"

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

TFormatSettings FormatSettings{localeDecimalMark()};

int StrToInt(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string_view s =
        platform::TrimNumberBlanks(std::string_view(utf8.constData(), utf8.size()));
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
    return platform::ParseNumber(utf8, value) ? value : def;
}

double StrToFloatDef(const QString& text, double def) {
    const QByteArray utf8 = text.toUtf8();
    return StrToFloatDef(std::string_view(utf8.constData(), utf8.size()), def);
}

bool IsDigitGroupSpace(QStringView text, qsizetype at) {
    const auto digit = [&](qsizetype i) {
        return i >= 0 && i < text.size() && text[i] >= u'0' && text[i] <= u'9';
    };
    return at >= 0 && at < text.size() && platform::IsNoBreakSpace(text[at].unicode()) &&
           digit(at - 1) && digit(at + 1) && digit(at + 2) && digit(at + 3) && !digit(at + 4);
}

namespace {

// The general format: plain notation for decimal exponents from -4 up to plainBelow - 1, else
// one digit before the mark and "E" with the exponent ("1,5E-7", "2E20").
QString generalFormat(double value, int precision, int plainBelow = 15) {
    if (value == 0) return QStringLiteral("0");
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // A normal double holds 15 digits, so rounding to 15 gives its exact digits whenever they
    // are that few. Below the normal range it holds fewer, and rounding to 15 would write
    // more than it has: there the exact digits are the text when they are few enough.
    const double magnitude = std::fabs(value);
    const bool normal = magnitude >= std::numeric_limits<double>::min();
    platform::DecimalDigits d = platform::SignificantDigits(magnitude, normal ? precision : 0);
    if (!normal && precision > 0 && d.count > precision)
        d = platform::SignificantDigits(magnitude, precision);
    // The few largest doubles round up past the largest one, to a text that would read as an
    // overflow; they are written rounded down instead, so that every text reads back.
    constexpr std::string_view kLargest = "179769313486231";
    if (precision == 15 && d.exponent == 308 && std::string_view(d.digits, d.count) > kLargest) {
        kLargest.copy(d.digits, kLargest.size());
        d.count = static_cast<int>(kLargest.size());
    }

    return platform::LayOutDigits(value < 0, d, platform::PlainNotation(d.exponent, plainBelow),
                                  FormatSettings.DecimalSeparator);
}

} // namespace

QString FloatToStr(double value) {
    return generalFormat(value, 15);
}

QString FloatToStrExact(double value) {
    return generalFormat(value, 0);
}

QString FloatToStrF(double value, int precision) {
    // A figure of a few digits turns to the exponent form as soon as plain notation would
    // need zeros it does not hold ("1,2E5", not "120000").
    precision = std::clamp(precision, 1, 17);
    return generalFormat(value, precision, precision);
}
