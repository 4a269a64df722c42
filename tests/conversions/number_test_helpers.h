#pragma once
// What the tests of the program's numbers share: the decimal mark set for a scope, and a
// double's bits for comparing values exactly.

#include "text/SysUtils.h"

#include <QChar>

#include <bit>
#include <cstdint>

namespace testsupport {

// FormatSettings' decimal mark as given, for as long as the guard lives.
class DecimalMark {
public:
    explicit DecimalMark(QChar mark) : saved_(FormatSettings.DecimalSeparator) {
        FormatSettings.DecimalSeparator = mark;
    }
    ~DecimalMark() { FormatSettings.DecimalSeparator = saved_; }
    DecimalMark(const DecimalMark&) = delete;
    DecimalMark& operator=(const DecimalMark&) = delete;

private:
    QChar saved_;
};

inline std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

} // namespace testsupport
