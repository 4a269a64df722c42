// The helper's bytes: counts and sizes as base-128 varints, each whole number as its length in
// bytes (times two, plus one when negative) and its magnitude's bytes, least significant first.
// A typed decimal such as 3.14 takes five bytes.

#include "wire.h"

#include <gmp.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace exact::wire {
namespace {

class Writer {
public:
    std::string bytes;

    void word(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<char>(v));
    }
    void integer(const fmpz* x) {
        if (!COEFF_IS_MPZ(*x)) {
            const slong v = *x;
            std::uint64_t m =
                v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            std::size_t count = 0;
            for (std::uint64_t t = m; t; t >>= 8)
                ++count;
            word(count << 1 | (v < 0 ? 1u : 0u));
            for (; count; --count, m >>= 8)
                bytes.push_back(static_cast<char>(m & 0xff));
            return;
        }
        const __mpz_struct* z = COEFF_TO_PTR(*x);
        const int sign = mpz_sgn(z);
        const std::size_t count = (mpz_sizeinbase(z, 2) + 7) / 8;
        word(count << 1 | (sign < 0 ? 1u : 0u));
        const std::size_t at = bytes.size();
        bytes.resize(at + count);
        std::size_t written = 0;
        mpz_export(bytes.data() + at, &written, -1, 1, 0, 0, z);
        if (written != count) std::abort();
    }
    void rational(const fmpq* x) {
        integer(fmpq_numref(x));
        integer(fmpq_denref(x));
    }
    void matrix(const RationalMatrix& m) {
        word(m.rows());
        word(m.cols());
        for (std::size_t i = 0; i < m.rows(); ++i)
            for (std::size_t j = 0; j < m.cols(); ++j)
                rational(m.at(i, j));
    }
    void indices(const std::vector<std::size_t>& v) {
        word(v.size());
        for (std::size_t x : v)
            word(x);
    }
    void text(const std::string& t) {
        word(t.size());
        bytes += t;
    }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : s_(bytes) {}

    std::uint64_t word() {
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (at_ == s_.size() || shift > 63) throw Malformed{};
            const auto b = static_cast<unsigned char>(s_[at_++]);
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
    }
    // A count of things of at least `bytesEach` bytes each, checked against what is left.
    std::size_t count(std::size_t bytesEach) {
        const std::uint64_t v = word();
        if (bytesEach && v > left() / bytesEach) throw Malformed{};
        return static_cast<std::size_t>(v);
    }
    void integer(fmpz* x) {
        const std::uint64_t head = word();
        const bool negative = head & 1;
        const std::uint64_t n = head >> 1;
        if (n > left()) throw Malformed{};
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data() + at_);
        if (n <= 8) {
            std::uint64_t m = 0;
            for (std::size_t k = n; k-- > 0;)
                m = m << 8 | p[k];
            fmpz_set_ui(x, m);
        } else {
            mpz_t z;
            mpz_init(z);
            mpz_import(z, n, -1, 1, 0, 0, p);
            fmpz_set_mpz(x, z);
            mpz_clear(z);
        }
        at_ += n;
        if (negative) fmpz_neg(x, x);
    }
    void rational(fmpq* x) {
        integer(fmpq_numref(x));
        integer(fmpq_denref(x));
        // The sender keeps lowest terms; a gcd here would cost as much as the rounding.
        if (fmpz_sgn(fmpq_denref(x)) <= 0) throw Malformed{};
    }
    RationalMatrix rationalMatrix() {
        const std::size_t r = count(0), c = count(0);
        // A rational takes at least three bytes (two lengths and a denominator's byte).
        if (c && r > left() / 3 / c) throw Malformed{};
        RationalMatrix m(r, c);
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t j = 0; j < c; ++j)
                rational(m.at(i, j));
        return m;
    }
    std::vector<std::size_t> indices() {
        std::vector<std::size_t> v(count(1));
        for (auto& x : v)
            x = static_cast<std::size_t>(word());
        return v;
    }
    std::string text() {
        const std::size_t n = count(1);
        std::string t(s_.substr(at_, n));
        at_ += n;
        return t;
    }
    void end() const {
        if (at_ != s_.size()) throw Malformed{};
    }

private:
    std::size_t left() const { return s_.size() - at_; }
    std::string_view s_;
    std::size_t at_ = 0;
};

} // namespace

std::string EncodeRequest(const System& system, const Options& options) {
    Writer w;
    const std::size_t n = system.a.rows(), m = system.b.cols();
    w.bytes.reserve(64 + 6 * n * (n + m));
    w.matrix(system.a);
    w.matrix(system.b);
    w.word(options.memoryBudget);
    w.word(options.determinant);
    w.word(options.maxDependences);
    return std::move(w.bytes);
}

void DecodeRequest(std::string_view bytes, System& system, Work& work) {
    Reader r(bytes);
    system.a = r.rationalMatrix();
    system.b = r.rationalMatrix();
    work.memoryBudget = static_cast<std::size_t>(r.word());
    work.determinant = r.word() != 0;
    work.maxDependences = static_cast<std::size_t>(r.word());
    r.end();
}

std::string EncodeAnswer(const Answer& a) {
    Writer w;
    std::size_t size = 256;
    for (std::size_t i = 0; i < a.x.rows(); ++i)
        for (std::size_t c = 0; c < a.x.cols(); ++c)
            size += 4 + fmpz_sizeinbase(fmpq_numref(a.x.at(i, c)), 2) / 8 +
                    fmpz_sizeinbase(fmpq_denref(a.x.at(i, c)), 2) / 8;
    w.bytes.reserve(size);
    w.word(static_cast<std::uint64_t>(a.outcome));
    w.word(a.rankA);
    w.word(a.rankAB);
    w.matrix(a.x);
    w.integer(a.denominator.get());
    w.indices(a.general.basic);
    w.indices(a.general.free);
    w.matrix(a.general.particular);
    w.matrix(a.general.directions);
    w.word(a.dependences.size());
    for (const Dependence& d : a.dependences) {
        w.word(d.row);
        w.word(d.holdsInB);
        w.word(d.terms.size());
        for (const Dependence::Term& t : d.terms) {
            w.word(t.row);
            w.rational(t.coefficient.get());
        }
    }
    w.word(a.determinantKnown);
    w.rational(a.determinant.get());
    w.word(a.workBytes);
    w.text(a.failure);
    return std::move(w.bytes);
}

Answer DecodeAnswer(std::string_view bytes) {
    Reader r(bytes);
    Answer a;
    const std::uint64_t outcome = r.word();
    if (outcome > static_cast<std::uint64_t>(Outcome::Failed)) throw Malformed{};
    a.outcome = static_cast<Outcome>(outcome);
    a.rankA = static_cast<std::size_t>(r.word());
    a.rankAB = static_cast<std::size_t>(r.word());
    a.x = r.rationalMatrix();
    r.integer(a.denominator.get());
    a.general.basic = r.indices();
    a.general.free = r.indices();
    a.general.particular = r.rationalMatrix();
    a.general.directions = r.rationalMatrix();
    // A dependence takes at least three bytes, a term four.
    a.dependences.resize(r.count(3));
    for (Dependence& d : a.dependences) {
        d.row = static_cast<std::size_t>(r.word());
        d.holdsInB = r.word() != 0;
        d.terms.resize(r.count(4));
        for (Dependence::Term& t : d.terms) {
            t.row = static_cast<std::size_t>(r.word());
            r.rational(t.coefficient.get());
        }
    }
    a.determinantKnown = r.word() != 0;
    r.rational(a.determinant.get());
    a.workBytes = static_cast<std::size_t>(r.word());
    a.failure = r.text();
    r.end();
    return a;
}

} // namespace exact::wire

namespace exact {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVIK_EXACT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVIK_EXACT_SANITIZED 1
#endif
#endif

bool AddressSpaceLimited() {
#ifdef LORVIK_EXACT_SANITIZED
    return false;
#else
    return true;
#endif
}

} // namespace exact
