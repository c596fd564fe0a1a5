#include "tracks/pitch_candidates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracks/frame_grid.h"

namespace vokora::tracks {
namespace {

constexpr double kPi = std::numbers::pi;
// Taps on each side of the sinc that places a candidate between lags.
constexpr int kSincDepth = 24;
// The candidates interpolated by sinc: the strongest few; the others keep the parabola's
// estimate, which is close enough for the path to pass them over.
constexpr int kRefined = 2;
// The window: two and a half periods of the lowest pitch (42 ms). Three (50 ms) averaged the
// F0 of a vibrato or a glide over more of its course: on the synthetic vowels the 95th
// percentile of men's errors was a cent worse than with the usual 40 ms (a 75 Hz floor); a 62 Hz
// voice still comes out within 0.2 cents.
constexpr double kPeriods = 2.5;

// Replaces the half-complex spectrum by its power (imaginary parts zero): the inverse
// transform then gives the autocorrelation.
void toPower(double* x, int n) {
    x[0] *= x[0];
    for (int k = 1; k < (n + 1) / 2; ++k) {
        x[k] = x[k] * x[k] + x[n - k] * x[n - k];
        x[n - k] = 0.0;
    }
    if (n % 2 == 0) x[n / 2] *= x[n / 2];
}

// The Hann window 0.5 - 0.5 cos(2 pi t / width) at t = start, start + 1, ...: the angle
// turned by a rotation each step instead of a cosine each sample.
class HannSteps {
  public:
    HannSteps(double start, double width)
        : c_(std::cos(2.0 * kPi * start / width)),
          s_(std::sin(2.0 * kPi * start / width)),
          stepC_(std::cos(2.0 * kPi / width)),
          stepS_(std::sin(2.0 * kPi / width)) {}
    double value() const { return 0.5 - 0.5 * c_; }
    void next() {
        const double c = c_ * stepC_ - s_ * stepS_;
        s_ = s_ * stepC_ + c_ * stepS_;
        c_ = c;
    }

  private:
    double c_, s_, stepC_, stepS_;
};

// The largest f near x: the vertex of a parabola through f at x and x +- 0.25, then again
// through the vertex and +- 0.02 (f is smooth at this scale: a windowed autocorrelation).
template <typename F>
double argMax(F f, double x, double lo, double hi) {
    for (double h : {0.25, 0.02}) {
        const double left = f(x - h), middle = f(x), right = f(x + h);
        const double curvature = left - 2.0 * middle + right;
        if (!(curvature < 0.0)) break;
        x = std::clamp(x + 0.5 * h * (left - right) / curvature, std::max(lo, x - h),
                       std::min(hi, x + h));
    }
    return x;
}

}  // namespace

PitchCandidates::PitchCandidates(std::uint32_t rate)
    : rate_(rate),
      halfWindow_(kPeriods / 2.0 * rate / kPitchFloor),
      minLag_(std::max(2.0, rate / kPitchCeiling)),
      maxLag_(rate / kPitchFloor) {
    // The window, then room for the longest lag and the sinc's taps without wrapping round.
    const int window = static_cast<int>(2.0 * halfWindow_) + 2;
    size_ = fftSize(window + static_cast<int>(maxLag_) + kSincDepth + 2);
    forward_ = FftPlan(size_, FFTW_R2HC);
    inverse_ = FftPlan(size_, FFTW_HC2R);
    windowLags_.resize(static_cast<std::size_t>(maxLag_) + 3);
    for (std::size_t j = 0; j < windowLags_.size(); ++j)
        windowLags_[j] = windowLagFactor(static_cast<double>(j));
}

PitchCandidates::Work PitchCandidates::work() const {
    const auto n = static_cast<std::size_t>(size_);
    return {FftwArray(n), FftwArray(n), FftwArray(n), FftwArray(n)};
}

double PitchCandidates::windowLagFactor(double tau) const {
    // The continuous Hann window's autocorrelation, normalised: the sampled window's differs
    // from it by far less than the values matter.
    const double u = std::abs(tau) / (2.0 * halfWindow_);
    if (u >= 1.0) return 0.0;
    return (1.0 - u) * (2.0 / 3.0 + std::cos(2.0 * kPi * u) / 3.0) +
           std::sin(2.0 * kPi * u) / (2.0 * kPi);
}

double PitchCandidates::interpolate(const double* lags, double tau) const {
    const auto base = static_cast<int>(std::floor(tau));
    const int first = base - kSincDepth + 1;
    double x = tau - first;  // from kSincDepth down to 1 - kSincDepth ... in steps of 1
    if (x == std::floor(x)) return lags[std::abs(static_cast<int>(tau))];
    // sin(pi x) changes sign each step; the taper's angle pi x / depth turns by pi / depth.
    double s = std::sin(kPi * x);
    const double step = kPi / kSincDepth;
    double cosA = std::cos(step * x), sinA = std::sin(step * x);
    const double cosStep = std::cos(step), sinStep = std::sin(step);
    double sum = 0.0;
    for (int j = first; j <= base + kSincDepth; ++j) {
        const double taper = 0.5 + 0.5 * cosA;
        sum += lags[std::abs(j)] * s / (kPi * x) * taper;
        s = -s;
        x -= 1.0;
        const double c = cosA * cosStep + sinA * sinStep;  // cos(a - step)
        sinA = sinA * cosStep - cosA * sinStep;
        cosA = c;
    }
    return sum;
}

int PitchCandidates::frame(const Sound& sound, std::int64_t k, Work& work, PitchCandidate* out,
                           double& lean) const {
    const double centre = frameCentre(k, rate_);
    const auto n0 = static_cast<std::int64_t>(std::ceil(centre - halfWindow_));
    const auto n1 = static_cast<std::int64_t>(std::floor(centre + halfWindow_));
    const auto count = static_cast<std::int64_t>(sound.samples.size());
    const std::int64_t a = std::max<std::int64_t>(n0, 0);
    const std::int64_t b = std::min(n1, count - 1);

    double mean = 0.0;
    for (std::int64_t n = a; n <= b; ++n)
        mean += sound.samples[static_cast<std::size_t>(n)];
    if (b >= a) mean /= static_cast<double>(b - a + 1);
    double* frame = work.frame.data();
    std::fill(frame, frame + size_, 0.0);
    double localPeak = 0.0;
    double energy = 0.0, moment = 0.0;
    HannSteps hann(a - centre + halfWindow_, 2.0 * halfWindow_);
    for (std::int64_t n = a; n <= b; ++n, hann.next()) {
        const double v = sound.samples[static_cast<std::size_t>(n)] - mean;
        frame[n - n0] = v * hann.value();
        const double e = frame[n - n0] * frame[n - n0];
        energy += e;
        moment += e * (static_cast<double>(n) - centre);
        // Measured through the window, so that a sound that starts or ends near the window's
        // edge, or its echo, does not count as much as one at the frame's centre.
        localPeak = std::max(localPeak, std::abs(frame[n - n0]));
    }
    lean = energy > 0.0 ? moment / energy / rate_ : 0.0;
    const double relative = sound.peak > 0.0 ? localPeak / sound.peak : 0.0;
    out[0] = {0.0, kVoicingThreshold + std::max(0.0, 2.0 - relative / (kSilenceThreshold /
                                                                       (1.0 + kVoicingThreshold)))};
    if (localPeak == 0.0) return 1;

    double* spectrum = work.spectrum.data();
    double* lags = work.lags.data();
    forward_.execute(frame, spectrum);
    toPower(spectrum, size_);
    inverse_.execute(spectrum, lags);
    const double r0 = lags[0];
    if (!(r0 > 0.0)) return 1;

    // A window cut by the sound's start or end: its own autocorrelation, from the same
    // transform.
    const bool cut = n0 < 0 || n1 >= count;
    double* windowLags = work.windowLags.data();
    if (cut) {
        std::fill(frame, frame + size_, 0.0);
        HannSteps window(a - centre + halfWindow_, 2.0 * halfWindow_);
        for (std::int64_t n = a; n <= b; ++n, window.next())
            frame[n - n0] = window.value();
        forward_.execute(frame, spectrum);
        toPower(spectrum, size_);
        inverse_.execute(spectrum, windowLags);
    }
    const auto windowFactor = [&](double tau) {
        if (!cut) {
            const auto j = static_cast<std::size_t>(tau);
            return j == tau ? windowLags_[j] : windowLagFactor(tau);
        }
        const auto j = static_cast<int>(tau);
        const double f = tau - j;
        return ((1.0 - f) * windowLags[j] + f * windowLags[j + 1]) / windowLags[0];
    };
    const auto correlation = [&](double value, double tau) {
        const double factor = windowFactor(tau);
        if (!(factor > 0.0)) return 0.0;
        return value / (r0 * factor);
    };

    // Local maxima between the highest and the lowest pitch's lags.
    struct Peak {
        double lag, r, strength;
    };
    Peak peaks[64];
    int found = 0;
    const int first = static_cast<int>(std::floor(minLag_));
    const int last = static_cast<int>(std::ceil(maxLag_));
    double before = correlation(lags[first - 1], first - 1);
    double here = correlation(lags[first], first);
    for (int j = first; j <= last; ++j) {
        const double after = correlation(lags[j + 1], j + 1);
        if (here > 0.0 && here >= before && here > after) {
            const double curvature = before - 2.0 * here + after;
            const double shift = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
            const double lag = j + shift;
            const double r = here - 0.25 * (before - after) * shift;
            if (lag >= minLag_ && lag <= maxLag_) {
                if (found < 64) {
                    peaks[found++] = {lag, r, 0.0};
                } else {
                    // Keep the strongest 64.
                    Peak* weakest = std::min_element(peaks, peaks + found,
                                                     [](auto& x, auto& y) { return x.r < y.r; });
                    if (r > weakest->r) *weakest = {lag, r, 0.0};
                }
            }
        }
        before = here;
        here = after;
    }
    const auto strength = [&](double lag, double r) {
        // Beyond 1 the division by a small window factor has blown noise up: fold it back.
        if (r > 1.0) r = 1.0 / r;
        return r + kOctaveCost * std::log2(rate_ / lag / kPitchFloor);
    };
    for (int i = 0; i < found; ++i)
        peaks[i].strength = strength(peaks[i].lag, peaks[i].r);
    std::sort(peaks, peaks + found,
              [](const Peak& x, const Peak& y) { return x.strength > y.strength; });
    found = std::min(found, kMaxCandidates - 1);
    for (int i = 0; i < std::min(found, kRefined); ++i) {
        Peak& p = peaks[i];
        const auto value = [&](double tau) { return correlation(interpolate(lags, tau), tau); };
        const double lag = argMax(value, p.lag, minLag_, maxLag_);
        const double r = value(lag);
        p = {lag, r, strength(lag, r)};
    }
    int n = 1;
    for (int i = 0; i < found; ++i)
        out[n++] = {rate_ / peaks[i].lag, peaks[i].strength};
    std::sort(out + 1, out + n, [](const PitchCandidate& x, const PitchCandidate& y) {
        return x.strength > y.strength;
    });
    return n;
}

}  // namespace vokora::tracks
