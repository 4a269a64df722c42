#include "platform/SysUtils.h"

#include <QLocale>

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

bool parseDecimal(std::string_view s, double& out) {
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Check the shape: digits, at most one mark, at least one digit, optional exponent.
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
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j == s.size()) return false;
        for (; j < s.size(); ++j)
            if (!isDigit(s[j])) return false;
    }

    // from_chars wants '.' as the mark and no '+' in the exponent's place it does accept.
    std::string slow;
    char buf[kShortText];
    char* text = buf;
    if (s.size() > kShortText) {
        slow.assign(s);
        text = slow.data();
    } else {
        s.copy(buf, s.size());
    }
    if (mark != std::string_view::npos) text[mark] = '.';

    double value = 0;
    const auto [end, ec] = std::from_chars(text, text + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small to be told from zero reads as zero; too large does not convert.
        const std::string_view rest(text, s.size());
        const auto e = rest.find_first_of("eE");
        if (e == std::string_view::npos || rest[e + 1] != '-') return false;
        value = 0;
    } else if (ec != std::errc() || end != text + s.size()) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    out = negative ? -value : value;
    return true;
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
        throw EConvertError(QStringLiteral("«%1» не является целым числом.").arg(text));
    return static_cast<int>(value);
}

double StrToFloatDef(std::string_view utf8, double def) {
    double value;
    return parseDecimal(utf8, value) ? value : def;
}

double StrToFloatDef(const QString& text, double def) {
    const QByteArray utf8 = text.toUtf8();
    return StrToFloatDef(std::string_view(utf8.constData(), utf8.size()), def);
}

QString FloatToStr(double value) {
    if (value == 0) return QStringLiteral("0");
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, ec == std::errc() ? end - buf : 0);
    if (FormatSettings.DecimalSeparator != QChar('.'))
        text.replace(QChar('.'), FormatSettings.DecimalSeparator);
    return text;
}
