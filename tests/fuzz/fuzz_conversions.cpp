// Any bytes through the text-number conversions: no crash, and what converts round-trips.
#include "SysUtils.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };

    // A NaN default can come from nowhere else: any other NaN would be a conversion fault.
    const double def = std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beefULL});
    const double v = StrToFloatDef(text, def);
    if (!same(v, def)) {
        if (!std::isfinite(v)) std::abort();
        for (QChar mark : {QChar('.'), QChar(',')}) {
            FormatSettings.DecimalSeparator = mark;
            if (!same(StrToFloatDef(FloatToStr(v), def), v == 0 ? 0.0 : v)) std::abort();
        }
    }
    // The same bytes through the QString path must agree whenever they are valid UTF-8.
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(size));
    if (q.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(size)) &&
        !same(StrToFloatDef(q, def), v))
        std::abort();

    try {
        const int n = StrToInt(q);
        if (StrToInt(QString::number(n)) != n) std::abort();
    } catch (const EConvertError&) {
    }

    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d) && !same(StrToFloatDef(FloatToStr(d), def), d == 0 ? 0.0 : d))
            std::abort();
    }
    return 0;
}
