// Small fuzzed systems through the core and through the literal elimination: the same outcome
// and the same bits of x, on one thread and on several.
#include "linear_system.h"
#include "reference_solver.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint64_t word() {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i)
            w = (w << 8) | byte();
        return w;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

// Entries as the grids can give them: finite doubles. Any bits, small integers (many equal
// magnitudes), or huge and tiny values that overflow or underflow on the way.
double entry(Bytes& in, std::uint8_t mode) {
    switch (mode % 4) {
    case 0: {
        const double d = std::bit_cast<double>(in.word());
        return std::isfinite(d) ? d : 1.0;
    }
    case 1:
        return static_cast<double>(static_cast<int>(in.byte() % 9) - 4);
    case 2:
        return std::ldexp(static_cast<double>(static_cast<std::int8_t>(in.byte())),
                          static_cast<int>(in.byte() % 64) * 32 - 1074);
    default:
        return static_cast<double>(static_cast<std::int16_t>(in.word())) / 16.0;
    }
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::size_t n = 1 + in.byte() % 24;
    const std::uint8_t mode = in.byte();
    std::vector<double> a(n * n), b(n);
    for (auto& v : a)
        v = entry(in, mode);
    for (auto& v : b)
        v = entry(in, mode >> 2);

    const reference::Result want = reference::solve(n, a, b);
    for (unsigned threads : {1u, 3u}) {
        std::vector<double> wa = a, wb = b, x(n, 0.0);
        if (solver::solve(n, wa.data(), wb.data(), x.data(), threads) != want.outcome) std::abort();
        if (want.outcome != solver::Outcome::Solved) continue;
        for (std::size_t i = 0; i < n; ++i)
            if (!same(x[i], want.x[i])) std::abort();
    }
    return 0;
}
