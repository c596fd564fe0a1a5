#pragma once

// POLYNOM<T>: a polynomial in one variable with owned coefficients, coef[i] weighting the
// i-th power. The filter sections keep their numerator and denominator in powers of the unit
// delay and join sections by multiplying these polynomials, so the product's order of
// accumulation fixes the last bits of every filter coefficient.
//
// Arithmetic: every product and sum of coefficients is formed in extended precision (x86-64
// `long double`, 64-bit significand) and rounded to T only where it is stored into a
// coefficient. The explicit long double operands below are those rounding points; g++ would
// otherwise form double expressions in SSE double precision and round once instead of twice.

#include <algorithm>
#include <type_traits>

namespace vokora {

template <typename S>
concept PolynomScalar = std::is_arithmetic_v<S>;

template <typename T>
class POLYNOM {
  public:
    POLYNOM() = default;
    POLYNOM(int n, const T* src) {
        resizeStorage(n);
        std::copy(src, src + n, coef);
    }
    POLYNOM(const POLYNOM& other) {
        resizeStorage(other.count);
        std::copy(other.coef, other.coef + other.count, coef);
    }
    POLYNOM& operator=(const POLYNOM& other) {
        if (this != &other) {
            resize(other.count);
            std::copy(other.coef, other.coef + other.count, coef);
        }
        return *this;
    }

    // The three virtual operations, in the order of their slots.

    // Multiplies in place by x^k (k >= 0): k zero coefficients below the old ones.
    virtual void shift(int k) {
        const POLYNOM kept(*this);
        resize(k + kept.count);
        std::fill(coef, coef + k, T(0));
        std::copy(kept.coef, kept.coef + kept.count, coef + k);
    }
    virtual ~POLYNOM() { delete[] coef; }
    // Changes count. The same count keeps the values; any other leaves them unset, and every
    // caller overwrites all of them.
    virtual void resize(int n) {
        if (n == count) return;
        resizeStorage(n);
    }

    POLYNOM& operator*=(const POLYNOM& q) {
        if (q.count == 0) {
            resize(0);
            return *this;
        }
        const POLYNOM orig(*this);
        *this *= q.coef[0];
        // Coefficient k is the sum over i of orig[k - i] * q[i], in ascending i; each term is
        // rounded to T before it is added, each partial sum is rounded to T.
        for (int i = 1; i < q.count; ++i)
            *this += shifted(orig, i) * q.coef[i];
        return *this;
    }

    template <PolynomScalar S>
    POLYNOM& operator*=(const S& s) {
        for (int i = 0; i < count; ++i) {
            coef[i] =
                static_cast<T>(static_cast<long double>(coef[i]) * static_cast<long double>(s));
        }
        return *this;
    }

    POLYNOM& operator+=(const POLYNOM& q) {
        if (q.count < count) {
            for (int i = 0; i < q.count; ++i) {
                coef[i] = static_cast<T>(static_cast<long double>(q.coef[i]) +
                                         static_cast<long double>(coef[i]));
            }
            return *this;
        }
        const POLYNOM kept(*this);
        resize(q.count);
        for (int i = 0; i < kept.count; ++i) {
            coef[i] = static_cast<T>(static_cast<long double>(kept.coef[i]) +
                                     static_cast<long double>(q.coef[i]));
        }
        std::copy(q.coef + kept.count, q.coef + q.count, coef + kept.count);
        return *this;
    }

    friend POLYNOM shifted(const POLYNOM& p, int k) {
        POLYNOM r(p);
        r.shift(k);
        return r;
    }
    friend POLYNOM operator+(const POLYNOM& p, const POLYNOM& q) {
        POLYNOM r(p);
        r += q;
        return r;
    }
    friend POLYNOM operator*(const POLYNOM& p, const POLYNOM& q) {
        POLYNOM r(p);
        r *= q;
        return r;
    }
    template <PolynomScalar S>
    friend POLYNOM operator*(const POLYNOM& p, const S& s) {
        POLYNOM r(p);
        r *= s;
        return r;
    }
    // Both orders compute coef[i] * s.
    template <PolynomScalar S>
    friend POLYNOM operator*(const S& s, const POLYNOM& p) {
        return p * s;
    }

    T* coef = nullptr;  // coef[i]: coefficient of the i-th power
    int count = 0;      // number of coefficients; the degree is count - 1

  private:
    void resizeStorage(int n) {
        T* fresh = n > 0 ? new T[n] : nullptr;  // may throw; the old array stays valid
        delete[] coef;
        coef = fresh;
        count = n;
    }
};

}  // namespace vokora
