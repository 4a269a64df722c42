#include "exact/flint.h"

#include <cstring>

namespace exact {

std::string Integer::text() const {
    std::string s(fmpz_sizeinbase(v_, 10) + 2, '\0');
    fmpz_get_str(s.data(), 10, v_);
    s.resize(std::strlen(s.c_str()));
    return s;
}

Rational::Rational(long num, unsigned long den) {
    fmpq_init(v_);
    fmpq_set_si(v_, num, den);
}

Integer Rational::numerator() const {
    Integer n;
    fmpz_set(n.get(), fmpq_numref(v_));
    return n;
}

Integer Rational::denominator() const {
    Integer d;
    fmpz_set(d.get(), fmpq_denref(v_));
    return d;
}

Rational RationalMatrix::value(std::size_t i, std::size_t j) const {
    Rational r;
    fmpq_set(r.get(), at(i, j));
    return r;
}

} // namespace exact
