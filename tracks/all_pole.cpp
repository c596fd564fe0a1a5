#include "tracks/all_pole.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vokora::tracks {
namespace {

using Complex = std::complex<double>;

constexpr int kMaxOrder = 15;

// The Cholesky factor of a symmetric positive definite Toeplitz matrix (first row r), to
// solve several systems with it.
class ToeplitzFactor {
  public:
    // False when the matrix is not positive definite.
    bool factor(std::span<const double> r) {
        n_ = r.size();
        for (std::size_t i = 0; i < n_; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                double sum = r[i - j];
                for (std::size_t k = 0; k < j; ++k)
                    sum -= l_[i][k] * l_[j][k];
                if (i == j) {
                    if (!(sum > 0.0)) return false;
                    l_[i][i] = std::sqrt(sum);
                } else {
                    l_[i][j] = sum / l_[j][j];
                }
            }
        }
        return true;
    }
    // Solves for y in place.
    void solve(std::span<double> y) const {
        for (std::size_t i = 0; i < n_; ++i) {
            double sum = y[i];
            for (std::size_t k = 0; k < i; ++k)
                sum -= l_[i][k] * y[k];
            y[i] = sum / l_[i][i];
        }
        for (std::size_t i = n_; i-- > 0;) {
            double sum = y[i];
            for (std::size_t k = i + 1; k < n_; ++k)
                sum -= l_[k][i] * y[k];
            y[i] = sum / l_[i][i];
        }
    }

  private:
    std::size_t n_ = 0;
    std::array<std::array<double, kMaxOrder + 1>, kMaxOrder + 1> l_{};
};

// Linear prediction from an autocorrelation (Levinson-Durbin): a[0] = 1; the prediction
// error goes to *error. Empty when r[0] is not positive.
Polynomial levinson(std::span<const double> r, int order, double* error) {
    if (!(r[0] > 0.0)) return {};
    Polynomial a(static_cast<std::size_t>(order) + 1, 0.0), previous;
    a[0] = 1.0;
    double e = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[static_cast<std::size_t>(i)];
        for (int j = 1; j < i; ++j)
            acc += a[static_cast<std::size_t>(j)] * r[static_cast<std::size_t>(i - j)];
        const double k = -acc / e;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[static_cast<std::size_t>(j)] += k * previous[static_cast<std::size_t>(i - j)];
        a[static_cast<std::size_t>(i)] = k;
        e *= 1.0 - k * k;
        if (!(e > 0.0)) break;
    }
    *error = e;
    return a;
}

// x / y, written out: the library's complex division also handles infinities and NaN, at
// several times the cost, and none arise here.
Complex divide(Complex x, Complex y) {
    const double d = y.real() * y.real() + y.imag() * y.imag();
    return {(x.real() * y.real() + x.imag() * y.imag()) / d,
            (x.imag() * y.real() - x.real() * y.imag()) / d};
}

}  // namespace

Polynomial discreteAllPole(const SpectralSamples& s, int order, int iterations) {
    const std::size_t m = s.omega.size();
    const auto p = static_cast<std::size_t>(order);
    if (m == 0 || order < 1 || order > kMaxOrder) return {};
    // cos(i w) and sin(i w) of every sample, lag by lag, and the same sample by sample: each
    // loop of the iterations below then runs along contiguous values, and vectorises. Without
    // iterations (a low voice) only the autocorrelation is needed, and no tables.
    const std::size_t table = iterations > 0 ? (p + 1) * m : 0;
    std::vector<double> cosines(table), sines(table), cosinesBySample(table), sinesBySample(table);
    std::vector<double> r(p + 1, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        const double c1 = std::cos(s.omega[j]), s1 = std::sin(s.omega[j]);
        double c = 1.0, sn = 0.0;
        for (std::size_t i = 0; i <= p; ++i) {
            r[i] += s.power[j] * c;
            if (table > 0) {
                cosines[i * m + j] = cosinesBySample[j * (p + 1) + i] = c;
                sines[i * m + j] = sinesBySample[j * (p + 1) + i] = sn;
            }
            const double next = c * c1 - sn * s1;
            sn = sn * c1 + c * s1;
            c = next;
        }
    }
    for (double& v : r)
        v /= static_cast<double>(m);
    double error = 0.0;
    Polynomial a = levinson(r, order, &error);
    ToeplitzFactor matrix;
    if (a.empty() || !(error > 0.0) || !matrix.factor(r)) return a;
    // Scaled so that 1 / |A|^2 carries the power: the continuous case's fixed point.
    for (double& v : a)
        v /= std::sqrt(error);

    std::vector<double> h(p + 1), hr(m), hi(m);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // 1 / A at every sample (loops in this order vectorise over the samples).
        std::fill(hr.begin(), hr.end(), 0.0);
        std::fill(hi.begin(), hi.end(), 0.0);
        for (std::size_t k = 0; k <= p; ++k) {
            const double* c = &cosines[k * m];
            const double* sn = &sines[k * m];
            for (std::size_t j = 0; j < m; ++j) {
                hr[j] += a[k] * c[j];
                hi[j] += a[k] * sn[j];  // minus the imaginary part of A
            }
        }
        for (std::size_t j = 0; j < m; ++j) {
            const double norm = hr[j] * hr[j] + hi[j] * hi[j];
            hr[j] /= norm;
            hi[j] /= norm;
        }
        // The model's impulse response as the samples alias it, at lags 0 .. -p; the next
        // model matches the samples' autocorrelation to it.
        std::fill(h.begin(), h.end(), 0.0);
        for (std::size_t j = 0; j < m; ++j) {
            const double* c = &cosinesBySample[j * (p + 1)];
            const double* sn = &sinesBySample[j * (p + 1)];
            for (std::size_t i = 0; i <= p; ++i)
                h[i] += c[i] * hr[j] + sn[i] * hi[j];
        }
        for (double& v : h)
            v /= static_cast<double>(m);
        matrix.solve(h);
        a.assign(h.begin(), h.end());
    }
    return a;
}

void polynomialRoots(const Polynomial& a, Roots& z) {
    std::size_t n = a.size();
    while (n > 1 && a[n - 1] == 0.0)
        --n;  // roots at zero are of no interest
    if (n < 2 || a[0] == 0.0) {
        z.clear();
        return;
    }
    const std::size_t degree = n - 1;
    bool distinct = z.size() == degree;
    for (std::size_t k = 0; distinct && k < degree; ++k) {
        for (std::size_t j = 0; j < k; ++j)
            distinct = distinct && std::norm(z[k] - z[j]) > 1e-20 && std::isfinite(z[k].real());
    }
    if (!distinct) {
        // Start on a circle of the roots' geometric mean radius, off the real axis.
        const double radius =
            std::pow(std::abs(a[degree] / a[0]), 1.0 / static_cast<double>(degree));
        z.resize(degree);
        for (std::size_t k = 0; k < degree; ++k) {
            z[k] = std::polar(radius, 2.0 * std::numbers::pi * (static_cast<double>(k) + 0.25) /
                                          static_cast<double>(degree));
        }
    }
    for (int iteration = 0; iteration < 500; ++iteration) {
        double largest = 0.0;
        for (std::size_t k = 0; k < degree; ++k) {
            Complex value = a[0], slope = 0.0;
            for (std::size_t i = 1; i < n; ++i) {
                slope = slope * z[k] + value;
                value = value * z[k] + a[i];
            }
            if (value == 0.0) continue;
            const Complex ratio = divide(value, slope);
            Complex repulsion = 0.0;
            for (std::size_t j = 0; j < degree; ++j)
                if (j != k) repulsion += divide(1.0, z[k] - z[j]);
            const Complex step = divide(ratio, 1.0 - ratio * repulsion);
            z[k] -= step;
            largest = std::max(largest, std::norm(step) / std::max(1.0, std::norm(z[k])));
        }
        if (largest < 1e-24) break;  // 1e-12 of the roots' size
    }
}

std::vector<Resonance> resonances(const Polynomial& a, double rate, Roots& roots) {
    std::vector<Resonance> out;
    polynomialRoots(a, roots);
    for (Complex z : roots) {
        if (!(z.imag() > 0.0)) continue;
        double r = std::abs(z);
        if (r > 1.0) r = 1.0 / r;
        const double hz = std::arg(z) * rate / (2.0 * std::numbers::pi);
        if (!(hz > 0.0) || !(hz < 0.5 * rate)) continue;
        out.push_back({hz, -std::log(r) * rate / std::numbers::pi});
    }
    std::sort(out.begin(), out.end(),
              [](const Resonance& x, const Resonance& y) { return x.hz < y.hz; });
    return out;
}

}  // namespace vokora::tracks
