#pragma once
// Owning wrappers over FLINT's integers, rationals and their matrices. Only FLINT's C API is
// called, and only functions that FLINT 3 still has; no struct field is read directly.

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <cstddef>
#include <string>

namespace exact {

// A whole number of any size.
class Integer {
public:
    Integer() { fmpz_init(v_); }
    explicit Integer(long value) { fmpz_init_set_si(v_, value); }
    Integer(const Integer& other) { fmpz_init_set(v_, other.v_); }
    Integer(Integer&& other) noexcept {
        fmpz_init(v_);
        fmpz_swap(v_, other.v_);
    }
    Integer& operator=(const Integer& other) {
        fmpz_set(v_, other.v_);
        return *this;
    }
    Integer& operator=(Integer&& other) noexcept {
        fmpz_swap(v_, other.v_);
        return *this;
    }
    ~Integer() { fmpz_clear(v_); }

    fmpz* get() { return v_; }
    const fmpz* get() const { return v_; }

    bool isZero() const { return fmpz_is_zero(v_); }
    int sign() const { return fmpz_sgn(v_); }
    // Decimal digits, "-" for a negative value.
    std::string text() const;

    friend bool operator==(const Integer& a, const Integer& b) { return fmpz_equal(a.v_, b.v_); }

private:
    fmpz_t v_;
};

// A fraction, always in lowest terms with a positive denominator.
class Rational {
public:
    Rational() { fmpq_init(v_); }
    Rational(long num, unsigned long den);
    Rational(const Rational& other) {
        fmpq_init(v_);
        fmpq_set(v_, other.v_);
    }
    Rational(Rational&& other) noexcept {
        fmpq_init(v_);
        fmpq_swap(v_, other.v_);
    }
    Rational& operator=(const Rational& other) {
        fmpq_set(v_, other.v_);
        return *this;
    }
    Rational& operator=(Rational&& other) noexcept {
        fmpq_swap(v_, other.v_);
        return *this;
    }
    ~Rational() { fmpq_clear(v_); }

    fmpq* get() { return v_; }
    const fmpq* get() const { return v_; }

    bool isZero() const { return fmpq_is_zero(v_); }
    int sign() const { return fmpq_sgn(v_); }
    Integer numerator() const;
    Integer denominator() const;

    friend bool operator==(const Rational& a, const Rational& b) { return fmpq_equal(a.v_, b.v_); }

private:
    fmpq_t v_;
};

// A rows × cols matrix of whole numbers.
class IntegerMatrix {
public:
    IntegerMatrix() : IntegerMatrix(0, 0) {}
    IntegerMatrix(std::size_t rows, std::size_t cols) {
        fmpz_mat_init(m_, static_cast<slong>(rows), static_cast<slong>(cols));
    }
    IntegerMatrix(const IntegerMatrix& other) { fmpz_mat_init_set(m_, other.m_); }
    IntegerMatrix(IntegerMatrix&& other) noexcept {
        fmpz_mat_init(m_, 0, 0);
        fmpz_mat_swap(m_, other.m_);
    }
    IntegerMatrix& operator=(IntegerMatrix other) noexcept {
        fmpz_mat_swap(m_, other.m_);
        return *this;
    }
    ~IntegerMatrix() { fmpz_mat_clear(m_); }

    fmpz_mat_struct* get() { return m_; }
    const fmpz_mat_struct* get() const { return m_; }
    std::size_t rows() const { return static_cast<std::size_t>(fmpz_mat_nrows(m_)); }
    std::size_t cols() const { return static_cast<std::size_t>(fmpz_mat_ncols(m_)); }
    fmpz* at(std::size_t i, std::size_t j) {
        return fmpz_mat_entry(m_, static_cast<slong>(i), static_cast<slong>(j));
    }
    const fmpz* at(std::size_t i, std::size_t j) const {
        return fmpz_mat_entry(m_, static_cast<slong>(i), static_cast<slong>(j));
    }

    friend bool operator==(const IntegerMatrix& a, const IntegerMatrix& b) {
        return a.rows() == b.rows() && a.cols() == b.cols() && fmpz_mat_equal(a.m_, b.m_);
    }

private:
    fmpz_mat_t m_;
};

// A rows × cols matrix of fractions.
class RationalMatrix {
public:
    RationalMatrix() : RationalMatrix(0, 0) {}
    RationalMatrix(std::size_t rows, std::size_t cols) {
        fmpq_mat_init(m_, static_cast<slong>(rows), static_cast<slong>(cols));
    }
    RationalMatrix(const RationalMatrix& other) { fmpq_mat_init_set(m_, other.m_); }
    RationalMatrix(RationalMatrix&& other) noexcept {
        fmpq_mat_init(m_, 0, 0);
        fmpq_mat_swap(m_, other.m_);
    }
    RationalMatrix& operator=(RationalMatrix other) noexcept {
        fmpq_mat_swap(m_, other.m_);
        return *this;
    }
    ~RationalMatrix() { fmpq_mat_clear(m_); }

    fmpq_mat_struct* get() { return m_; }
    const fmpq_mat_struct* get() const { return m_; }
    std::size_t rows() const { return static_cast<std::size_t>(fmpq_mat_nrows(m_)); }
    std::size_t cols() const { return static_cast<std::size_t>(fmpq_mat_ncols(m_)); }
    fmpq* at(std::size_t i, std::size_t j) {
        return fmpq_mat_entry(m_, static_cast<slong>(i), static_cast<slong>(j));
    }
    const fmpq* at(std::size_t i, std::size_t j) const {
        return fmpq_mat_entry(m_, static_cast<slong>(i), static_cast<slong>(j));
    }
    Rational value(std::size_t i, std::size_t j) const;
    void set(std::size_t i, std::size_t j, const Rational& v) { fmpq_set(at(i, j), v.get()); }

    friend bool operator==(const RationalMatrix& a, const RationalMatrix& b) {
        return a.rows() == b.rows() && a.cols() == b.cols() && fmpq_mat_equal(a.m_, b.m_);
    }

private:
    fmpq_mat_t m_;
};

} // namespace exact
