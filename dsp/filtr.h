#pragma once

// FILTR<T>: a recursive filter of any order in direct form I. num and den hold the
// feed-forward and feedback coefficients in powers of the unit delay; a cascade multiplies
// them and runs as one high-order filter (the sections it was made from are not run).
//
// process() forms each coefficient * history product in extended precision (x86-64
// `long double`), adds or subtracts it from acc in extended precision and rounds acc to T
// after every single term. These rounding points fix the last bits of the stream, so they
// are spelled out with explicit casts.

#include <algorithm>
#include <memory>

#include "dsp/polynom.h"

namespace vokora {

template <typename T>
class FILTR {
  public:
    // A second-order section: num = [b0, b1, b2], den = [a0, a1, a2]. a0 is taken to be 1 and
    // never read by process().
    FILTR(const T& b0, const T& b1, const T& b2, const T& a0, const T& a1, const T& a2) {
        const T b[3] = {b0, b1, b2};
        const T a[3] = {a0, a1, a2};
        num = POLYNOM<T>(3, b);
        den = POLYNOM<T>(3, a);
        clearHistory();
    }
    FILTR(const FILTR& other)
        : num(other.num),
          den(other.den),
          xhist(new T[other.num.count]),
          yhist(new T[other.den.count]) {
        std::copy(other.xhist.get(), other.xhist.get() + num.count, xhist.get());
        std::copy(other.yhist.get(), other.yhist.get() + den.count, yhist.get());
    }
    FILTR& operator=(const FILTR& other) {
        if (this != &other) {
            std::unique_ptr<T[]> x(new T[other.num.count]);
            std::unique_ptr<T[]> y(new T[other.den.count]);
            std::copy(other.xhist.get(), other.xhist.get() + other.num.count, x.get());
            std::copy(other.yhist.get(), other.yhist.get() + other.den.count, y.get());
            num = other.num;
            den = other.den;
            xhist = std::move(x);
            yhist = std::move(y);
        }
        return *this;
    }

    // One filter whose polynomials are the products f1.num * f2.num and f1.den * f2.den (f1's
    // polynomial the left operand); its histories start at zero.
    friend FILTR cascade(const FILTR& f1, const FILTR& f2) {
        return FILTR(f1.num * f2.num, f1.den * f2.den);
    }

    // y[n] = sum b_i x[n-i] - sum_{j>=1} a_j y[n-j]: feed-forward terms from the oldest input
    // to the newest, then feedback terms from the oldest output to the newest.
    T process(T x) {
        T acc = +0.0;
        for (int i = num.count - 1; i >= 1; --i) {
            xhist[i] = xhist[i - 1];
            acc = static_cast<T>(static_cast<long double>(acc) +
                                 static_cast<long double>(num.coef[i]) *
                                     static_cast<long double>(xhist[i]));
        }
        xhist[0] = x;
        acc =
            static_cast<T>(static_cast<long double>(acc) + static_cast<long double>(num.coef[0]) *
                                                               static_cast<long double>(xhist[0]));
        for (int j = den.count - 1; j >= 1; --j) {
            yhist[j] = yhist[j - 1];
            acc = static_cast<T>(static_cast<long double>(acc) -
                                 static_cast<long double>(den.coef[j]) *
                                     static_cast<long double>(yhist[j]));
        }
        yhist[0] = acc;
        return yhist[0];
    }

    POLYNOM<T> num;              // feed-forward coefficients; num.coef[i] weights x[n-i]
    POLYNOM<T> den;              // feedback coefficients; den.coef[0] is never read
    std::unique_ptr<T[]> xhist;  // the last num.count inputs, xhist[0] the newest
    std::unique_ptr<T[]> yhist;  // the last den.count outputs, yhist[0] the newest

  private:
    FILTR(const POLYNOM<T>& n, const POLYNOM<T>& d) : num(n), den(d) { clearHistory(); }
    void clearHistory() {
        xhist.reset(new T[num.count]());
        yhist.reset(new T[den.count]());
    }
};

}  // namespace vokora
