// Any bytes through the text-number conversions: no crash; what converts is written back and
// read again as promised; the typeset minus, digit groups and long zeros change
// nothing but what they should; the exact reader takes the same texts as numbers.
#include "text/NumberGrammar.h"
#include "text/SysUtils.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A NaN default can come from nowhere else: any other NaN would be a conversion fault.
const double kDef = std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beefULL});

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void check(bool ok) {
    if (!ok) std::abort();
}

double read(std::string_view text) {
    return StrToFloatDef(text, kDef);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The significant digits of a text in the general format, and the decimal exponent of the
// first of them.
void digitsOf(const QString& text, int& count, int& exponent) {
    const QString mantissa = text.section('E', 0, 0);
    const int e = text.contains('E') ? text.section('E', 1).toInt() : 0;
    int first = -1, last = -1, point = -1, position = 0;
    for (QChar c : mantissa) {
        if (c == FormatSettings.DecimalSeparator) {
            point = position;
            continue;
        }
        if (!c.isDigit()) continue;
        if (c != '0') {
            if (first < 0) first = position;
            last = position;
        }
        ++position;
    }
    if (point < 0) point = position;
    count = first < 0 ? 0 : last - first + 1;
    exponent = first < 0 ? 0 : e + point - first - 1;
}

// FloatToStrExact reads back bit for bit; FloatToStr reads back bit for bit exactly when the
// value has at most 15 significant digits, and otherwise within half a unit of its 15th digit
// (plus the half unit in the last place that reading rounds by), writing the same text again.
void checkWritten(double v) {
    const double want = v == 0 ? 0.0 : v; // both zeros are written "0"
    for (QChar mark : {QChar('.'), QChar(',')}) {
        FormatSettings.DecimalSeparator = mark;
        const QString exact = FloatToStrExact(v);
        check(same(StrToFloatDef(exact, kDef), want));
        const QString text = FloatToStr(v);
        const double back = StrToFloatDef(text, kDef);
        check(std::isfinite(back));
        int exactDigits = 0, digits = 0, exponent = 0, unused = 0;
        digitsOf(exact, exactDigits, unused);
        digitsOf(text, digits, exponent);
        check(digits <= 15);
        check(text.contains('E') == (v != 0 && (exponent < -4 || exponent >= 15)));
        if (exactDigits <= 15) {
            check(same(back, want));
            check(text == exact);
            continue;
        }
        check(FloatToStr(back) == text);
        // The largest doubles are written rounded down, a whole unit at most. Below a power of
        // two the spacing of doubles halves, so twice the spacing toward zero bounds it.
        const long double units = std::fabs(v) > 1.797693134862315e308 ? 1.0L : 0.5L;
        const long double unit = std::pow(10.0L, exponent - 14);
        const long double ulp = 2 * std::fabs(std::nextafter(v, 0.0) - v);
        check(std::fabs(static_cast<long double>(back) - v) <=
              (units * unit + ulp / 2) * (1 + 1e-9L));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const double v = read(text);
    if (!same(v, kDef)) {
        check(std::isfinite(v));
        checkWritten(v);
    }
    // The exact reader takes the same texts as numbers, and the double is its value rounded
    // once to nearest (a zero keeps the text's sign, which a rational has not).
    exact::Rational exactValue;
    switch (platform::ReadExactNumber(text, exactValue)) {
    case exact::ReadStatus::NotANumber:
        check(same(v, kDef) && exactValue.isZero());
        break;
    case exact::ReadStatus::TooLong:
        check(v == 0);
        break;
    case exact::ReadStatus::Number: {
        double rounded = 0;
        check(exact::ToDouble(exactValue, rounded));
        check(rounded == 0 ? v == 0 : same(rounded, v));
        break;
    }
    }

    // The same bytes through the QString path must agree whenever they are valid UTF-8.
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(size));
    if (q.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(size)))
        check(same(StrToFloatDef(q, kDef), v));

    // U+2212 stands wherever '-' may: the same reading, converting or not.
    std::string typeset;
    for (char c : text)
        typeset += c == '-' ? std::string_view("\xE2\x88\x92") : std::string_view(&c, 1);
    check(same(read(typeset), v));

    const bool startsNumber = size > 0 && (isDigit(text[0]) || text[0] == '.' || text[0] == ',');
    if (startsNumber && !same(v, kDef)) {
        // A minus before a number negates it; leading zeros change nothing.
        check(same(read("\xE2\x88\x92" + std::string(text)), -v));
        check(same(read(std::string(size % 400, '0') + std::string(text)), v));
    }

    // Reading a decimal straight and as a quotient by 1 are two ways to the same double,
    // underflow to zero and overflow to no number included.
    if (text.find('/') == std::string_view::npos) check(same(read(std::string(text) + "/1"), v));

    // Digit groups: the first run of four or more digits, split into groups of three by
    // no-break or plain spaces, reads as before; so does a run right before its decimal mark,
    // grouped by the other mark ("1234.5" as "1,234.5", "1234,5" as "1.234,5").
    std::size_t run = 0;
    while (run < size && !isDigit(text[run]))
        ++run;
    std::size_t end = run;
    while (end < size && isDigit(text[end]))
        ++end;
    if (end - run >= 4) {
        const std::string_view space = size % 2 ? "\xC2\xA0" : "\xE2\x80\xAF";
        std::string grouped(text.substr(0, run)), spaced(grouped);
        for (std::size_t i = run; i < end; ++i) {
            if (i > run && (end - i) % 3 == 0) {
                grouped += space;
                spaced += ' ';
            }
            grouped += text[i];
            spaced += text[i];
        }
        grouped += text.substr(end);
        spaced += text.substr(end);
        check(same(read(grouped), v));
        check(same(read(spaced), v));
        const char mark = end < size ? text[end] : 0;
        const char other = mark == '.' ? ',' : '.';
        if ((mark == '.' || mark == ',') && text.find(other) == std::string_view::npos &&
            text.substr(0, run).find(mark) == std::string_view::npos) {
            std::string marked(text.substr(0, run));
            for (std::size_t i = run; i < end; ++i) {
                if (i > run && (end - i) % 3 == 0) marked += other;
                marked += text[i];
            }
            marked += text.substr(end);
            check(same(read(marked), v));
        }
    }

    try {
        const int n = StrToInt(q);
        check(StrToInt(QString::number(n)) == n);
    } catch (const EConvertError&) {
    }

    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d)) checkWritten(d);
    }
    return 0;
}
