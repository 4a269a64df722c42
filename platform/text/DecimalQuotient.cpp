#include "text/DecimalQuotient.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Digits past this many only decide the rounding through a sticky digit.
constexpr std::size_t kMaxDigits = 800;

// Unsigned big integer, 32-bit limbs, least significant first.
class Big {
public:
    void mulAdd(std::uint32_t mul, std::uint32_t add) {
        std::uint64_t carry = add;
        for (auto& limb : limbs_) {
            const std::uint64_t t = std::uint64_t{limb} * mul + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    void mulPow10(std::int64_t k) {
        for (; k >= 9; k -= 9)
            mulAdd(1000000000u, 0);
        for (; k > 0; --k)
            mulAdd(10, 0);
    }
    void shiftLeft(std::size_t bits) {
        if (limbs_.empty()) return;
        const std::size_t words = bits / 32, rest = bits % 32;
        limbs_.insert(limbs_.begin(), words, 0);
        if (rest) {
            std::uint32_t carry = 0;
            for (std::size_t i = words; i < limbs_.size(); ++i) {
                const std::uint32_t next = limbs_[i] >> (32 - rest);
                limbs_[i] = (limbs_[i] << rest) | carry;
                carry = next;
            }
            if (carry) limbs_.push_back(carry);
        }
    }
    std::size_t bitLength() const {
        if (limbs_.empty()) return 0;
        return 32 * (limbs_.size() - 1) +
               (32 - static_cast<std::size_t>(__builtin_clz(limbs_.back())));
    }
    bool isZero() const { return limbs_.empty(); }
    // *this >= other
    bool notLess(const Big& other) const {
        if (limbs_.size() != other.limbs_.size()) return limbs_.size() > other.limbs_.size();
        for (std::size_t i = limbs_.size(); i-- > 0;)
            if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
        return true;
    }
    // *this -= other, with *this >= other
    void subtract(const Big& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t t = std::int64_t{limbs_[i]} - borrow -
                             (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
            borrow = t < 0;
            limbs_[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }
    void shiftRightOne() {
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            limbs_[i] >>= 1;
            if (i + 1 < limbs_.size()) limbs_[i] |= limbs_[i + 1] << 31;
        }
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

private:
    std::vector<std::uint32_t> limbs_;
};

// Significant digits and exponent, with long mantissas cut to kMaxDigits plus a sticky digit.
struct Mantissa {
    std::string digits;
    std::int64_t exponent;
};

Mantissa significant(const Decimal& d) {
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) return {"", 0};
    const auto last = d.digits.find_last_not_of('0');
    Mantissa m{d.digits.substr(first, last + 1 - first),
               d.exponent + static_cast<std::int64_t>(d.digits.size() - 1 - last)};
    if (m.digits.size() > kMaxDigits) {
        // Everything dropped is non-zero somewhere (the last digit is), so a 1 stands for it.
        m.exponent += static_cast<std::int64_t>(m.digits.size() - kMaxDigits);
        m.digits.resize(kMaxDigits - 1);
        m.digits.push_back('1');
    }
    return m;
}

Big fromDigits(const std::string& digits) {
    Big b;
    std::size_t i = 0;
    const std::size_t head = digits.size() % 9;
    auto chunk = [&](std::size_t len) {
        std::uint32_t v = 0, scale = 1;
        for (std::size_t k = 0; k < len; ++k, ++i) {
            v = v * 10 + static_cast<std::uint32_t>(digits[i] - '0');
            scale *= 10;
        }
        b.mulAdd(scale, v);
    };
    if (head) chunk(head);
    while (i < digits.size())
        chunk(9);
    return b;
}

} // namespace

bool DecimalQuotient(const Decimal& p, const Decimal& q, double& out) {
    const Mantissa mp = significant(p), mq = significant(q);
    if (mq.digits.empty()) return false;
    const bool negative = p.negative != q.negative;
    if (mp.digits.empty()) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    // The quotient lies in [10^(m-1), 10^(m+1)) for this m.
    const std::int64_t e10 = mp.exponent - mq.exponent;
    const std::int64_t m = e10 + static_cast<std::int64_t>(mp.digits.size()) -
                           static_cast<std::int64_t>(mq.digits.size());
    if (m > 310) return false;
    if (m < -330) {
        out = negative ? -0.0 : 0.0;
        return true;
    }

    Big num = fromDigits(mp.digits), den = fromDigits(mq.digits);
    if (e10 > 0)
        num.mulPow10(e10);
    else
        den.mulPow10(-e10);

    // Scale so that the integer quotient has 56 or 57 bits: enough for 53 and a rounding bit.
    const std::int64_t s = 56 - (static_cast<std::int64_t>(num.bitLength()) -
                                 static_cast<std::int64_t>(den.bitLength()));
    if (s > 0)
        num.shiftLeft(static_cast<std::size_t>(s));
    else
        den.shiftLeft(static_cast<std::size_t>(-s));
    Big d = den;
    d.shiftLeft(58);
    std::uint64_t quotient = 0;
    for (int bit = 58; bit >= 0; --bit) {
        if (num.notLess(d)) {
            num.subtract(d);
            quotient |= std::uint64_t{1} << bit;
        }
        d.shiftRightOne();
    }
    const bool sticky = !num.isZero();

    // value = quotient × 2^-s; keep 53 bits, fewer below the normal range.
    const int qBits = 64 - __builtin_clzll(quotient);
    const std::int64_t exponent = qBits - 1 - s;
    std::int64_t drop = qBits - 53;
    if (exponent < -1022) drop += -1022 - exponent;
    std::uint64_t mant = 0;
    if (drop <= 0) {
        mant = quotient << -drop;
    } else if (drop < 64) {
        mant = quotient >> drop;
        const std::uint64_t rest = quotient & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        if (rest > half || (rest == half && (sticky || (mant & 1)))) ++mant;
    }
    const double value = std::ldexp(static_cast<double>(mant), static_cast<int>(drop - s));
    if (!std::isfinite(value)) return false;
    out = negative ? -value : value;
    return true;
}

} // namespace platform
