#include "text/NumberGrammar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Spreadsheets and web pages write no-break spaces (U+00A0, U+202F) between digit groups and
// around numbers, and typeset text writes U+2212 for the minus sign.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";
constexpr std::string_view kMinusSign = "\xE2\x88\x92";

bool isNoBreakSpace(char16_t c) {
    return c == 0x00A0 || c == 0x202F;
}

// Bytes of the no-break space that s starts with, or 0.
std::size_t noBreakSpaceAt(std::string_view s) {
    if (s.starts_with(kNoBreakSpace)) return kNoBreakSpace.size();
    if (s.starts_with(kNarrowNoBreakSpace)) return kNarrowNoBreakSpace.size();
    return 0;
}

// Bytes of the minus that s starts with, or 0.
std::size_t minusAt(std::string_view s) {
    if (s.starts_with('-')) return 1;
    if (s.starts_with(kMinusSign)) return kMinusSign.size();
    return 0;
}

std::string_view trimmed(std::string_view s) {
    for (;;) {
        if (!s.empty() && isBlank(s.front()))
            s.remove_prefix(1);
        else if (const std::size_t n = noBreakSpaceAt(s))
            s.remove_prefix(n);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && isBlank(s.back()))
            s.remove_suffix(1);
        else if (s.ends_with(kNoBreakSpace))
            s.remove_suffix(kNoBreakSpace.size());
        else if (s.ends_with(kNarrowNoBreakSpace))
            s.remove_suffix(kNarrowNoBreakSpace.size());
        else
            break;
    }
    return s;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes of a digit-group separator at s[at]: a space (plain or no-break), or `groupMark` when
// the text has one, between a digit and a group of exactly three digits. 0 when there is none.
std::size_t groupSeparatorAt(std::string_view s, std::size_t at, char groupMark) {
    if (at == 0 || !isDigit(s[at - 1])) return 0;
    const std::size_t n =
        s[at] == ' ' || (groupMark != 0 && s[at] == groupMark) ? 1 : noBreakSpaceAt(s.substr(at));
    const std::size_t group = at + n;
    if (n == 0 || s.size() < group + 3) return 0;
    for (std::size_t k = group; k < group + 3; ++k)
        if (!isDigit(s[k])) return 0;
    return group + 3 == s.size() || !isDigit(s[group + 3]) ? n : 0;
}

// A decimal number rewritten in the form from_chars reads: digits with '.' for the mark, then
// 'e', an optional '-' and digits; no sign, no group spaces. Never longer than its source, so
// short texts stay on the stack.
class Plain {
public:
    explicit Plain(std::size_t capacity) {
        if (capacity > sizeof buf_) {
            slow_.resize(capacity);
            data_ = slow_.data();
        }
    }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    // Written through a pointer of the caller's, which the compiler can keep in a register.
    char* data() { return data_; }
    void resize(std::size_t size) { size_ = size; }
    std::string_view view() const { return {data_, size_}; }

private:
    char buf_[128];
    std::string slow_;
    char* data_ = buf_;
    std::size_t size_ = 0;
};

// Exponents beyond any double's range are clamped; a text long enough to bring them back
// would not fit in memory.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;

// The parts of a decimal number.
struct Scan {
    explicit Scan(std::size_t capacity) : plain(capacity) {}
    bool negative = false;
    Plain plain;
    std::size_t mark = std::string_view::npos; // position of '.' in plain, or npos
    std::size_t exponentAt = 0;                // position of 'e' in plain, or its size

    std::string_view mantissa() const { return plain.view().substr(0, exponentAt); }
    std::int64_t exponent() const {
        const std::string_view e = plain.view().substr(exponentAt);
        std::int64_t value = 0;
        for (char c : e)
            if (isDigit(c)) value = std::min(value * 10 + (c - '0'), kExponentLimit);
        return e.find('-') != std::string_view::npos ? -value : value;
    }
};

// The mark that groups digits in a text that holds both a comma and a point ("1,234.50",
// "1.234,50"): the one that is not the last of them, which is the decimal mark. 0 otherwise.
char groupMarkOf(std::string_view s) {
    const std::size_t point = s.rfind('.'), comma = s.rfind(',');
    if (point == std::string_view::npos || comma == std::string_view::npos) return 0;
    return point > comma ? ',' : '.';
}

bool scanDecimal(std::string_view s, Scan& out) {
    s = trimmed(s);
    const char groupMark = groupMarkOf(s);
    if (s.starts_with('+')) {
        s.remove_prefix(1);
    } else if (const std::size_t n = minusAt(s)) {
        out.negative = true;
        s.remove_prefix(n);
    }
    char* const plain = out.plain.data();
    char* w = plain;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isDigit(c)) {
            *w++ = c;
            ++i;
        } else if ((c == '.' || c == ',') && c != groupMark && out.mark == std::string_view::npos) {
            out.mark = static_cast<std::size_t>(w - plain);
            *w++ = '.';
            ++i;
        } else if (const std::size_t n = out.mark == std::string_view::npos || c != groupMark
                                             ? groupSeparatorAt(s, i, groupMark)
                                             : 0) {
            i += n;
        } else {
            break;
        }
    }
    out.exponentAt = static_cast<std::size_t>(w - plain);
    if (out.exponentAt == (out.mark == std::string_view::npos ? 0 : 1)) return false; // no digit
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        *w++ = 'e';
        ++i;
        if (i < s.size() && s[i] == '+') {
            ++i;
        } else if (const std::size_t n = minusAt(s.substr(i))) {
            *w++ = '-';
            i += n;
        }
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (!isDigit(s[i])) return false;
            *w++ = s[i];
        }
    }
    out.plain.resize(static_cast<std::size_t>(w - plain));
    return true;
}

// The decimal exponent of the leading non-zero digit of the mantissa, exponent part left
// aside; false when every digit is zero.
bool leadingExponent(const Scan& scan, std::int64_t& out) {
    const std::string_view m = scan.mantissa();
    const std::size_t first = m.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    const std::size_t point = scan.mark == std::string_view::npos ? m.size() : scan.mark;
    out = first < point ? static_cast<std::int64_t>(point - first - 1)
                        : -static_cast<std::int64_t>(first - point);
    return true;
}

bool toDouble(const Scan& scan, double& out) {
    const std::string_view text = scan.plain.view();
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small to be told from zero reads as zero, however many zeros lead it; too large
        // is no number.
        std::int64_t lead = 0;
        if (leadingExponent(scan, lead) && lead + scan.exponent() >= 0) return false;
        value = 0;
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    out = scan.negative ? -value : value;
    return true;
}

Decimal toDecimal(const Scan& scan) {
    Decimal d;
    d.negative = scan.negative;
    const std::string_view mantissa = scan.mantissa();
    d.digits.reserve(mantissa.size());
    for (char c : mantissa)
        if (c != '.') d.digits.push_back(c);
    const std::int64_t fraction = scan.mark == std::string_view::npos
                                      ? 0
                                      : static_cast<std::int64_t>(mantissa.size() - scan.mark - 1);
    d.exponent = scan.exponent() - fraction;
    return d;
}

// Most cells hold short plain decimals ("-0,123456789", "7"). Their digits and the power of
// ten are exact doubles, so one division gives the correctly rounded value (Clinger's fast
// path) without the general reader. False: not such a text, left to the general reader.
bool shortPlainDecimal(std::string_view s, double& out) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    const std::size_t start = i;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1; // fraction: digits after the mark, -1 before one
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (fraction >= 0) ++fraction;
        } else if ((c == '.' || c == ',') && fraction < 0 && i > start) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || fraction == 0 || fraction > 22 || mantissa > (std::uint64_t{1} << 53))
        return false;
    double value = static_cast<double>(mantissa);
    if (fraction > 0) value /= kPowersOfTen[fraction];
    out = negative ? -value : value;
    return true;
}

bool parseNumber(std::string_view s, double& out) {
    if (shortPlainDecimal(s, out)) return true;
    const auto slash = s.find('/');
    if (slash == std::string_view::npos) {
        Scan p(s.size());
        return scanDecimal(s, p) && toDouble(p, out);
    }
    Scan p(slash), q(s.size() - slash - 1);
    if (!scanDecimal(s.substr(0, slash), p) || !scanDecimal(s.substr(slash + 1), q)) return false;
    return exact::RoundedQuotient(toDecimal(p).Parts(), toDecimal(q).Parts(), out);
}

} // namespace

std::string_view TrimNumberBlanks(std::string_view s) {
    return trimmed(s);
}

bool IsNoBreakSpace(char16_t c) {
    return isNoBreakSpace(c);
}

bool ReadDecimal(std::string_view s, Decimal& out) {
    Scan scan(s.size());
    if (!scanDecimal(s, scan)) return false;
    out = toDecimal(scan);
    return true;
}

bool ParseNumber(std::string_view s, double& out) {
    return parseNumber(s, out);
}

exact::ReadStatus ReadExactNumber(std::string_view s, exact::Rational& out) {
    out = exact::Rational();
    const auto slash = s.find('/');
    if (slash == std::string_view::npos) {
        Scan p(s.size());
        if (!scanDecimal(s, p)) return exact::ReadStatus::NotANumber;
        return exact::ReadDecimal(toDecimal(p).Parts(), out);
    }
    Scan p(slash), q(s.size() - slash - 1);
    if (!scanDecimal(s.substr(0, slash), p) || !scanDecimal(s.substr(slash + 1), q))
        return exact::ReadStatus::NotANumber;
    return exact::ReadFraction(toDecimal(p).Parts(), toDecimal(q).Parts(), out);
}

} // namespace platform
