// The pieces under the tracks: the cheapest pitch path with its held ends, the discrete
// all-pole model of sparse harmonics against linear prediction, the formants it gives at a
// ceiling, and polynomial roots.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "tracks/all_pole.h"
#include "tracks/formants.h"
#include "tracks/pitch_path.h"

namespace vokora::tracks {
namespace {

// Candidates for frames of {unvoiced strength, voiced Hz, voiced strength}.
struct Frame {
    double unvoiced, hz, voiced;
};
std::vector<double> path(const std::vector<Frame>& frames, bool holdFirst, bool holdLast) {
    std::vector<PitchCandidate> candidates(frames.size() * kMaxCandidates);
    std::vector<int> counts;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        candidates[f * kMaxCandidates] = {0.0, frames[f].unvoiced};
        candidates[f * kMaxCandidates + 1] = {frames[f].hz, frames[f].voiced};
        counts.push_back(2);
    }
    return cheapestPath(candidates, counts, holdFirst, holdLast);
}

// A frame whose voiced candidate beats the unvoiced one by less than two voicing changes cost
// stays unvoiced between unvoiced frames. Cut out at that frame, a span would start voiced (one
// change cheaper) unless its first frame is held unvoiced; held, it agrees with the whole.
TEST(PitchPath, HeldEndsAgreeWithTheLongerSound) {
    const Frame silent{1.0, 100.0, 0.2};
    const Frame weak{0.55, 200.0, 0.75};  // 0.2 stronger voiced: less than 2 x 0.14
    const std::vector<double> whole = path({silent, weak, silent}, false, false);
    EXPECT_EQ(whole, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(path({weak, silent}, false, false), (std::vector<double>{200.0, 0.0}));
    EXPECT_EQ(path({weak, silent}, true, false), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(path({silent, weak}, false, false), (std::vector<double>{0.0, 200.0}));
    EXPECT_EQ(path({silent, weak}, false, true), (std::vector<double>{0.0, 0.0}));
    // Between voiced frames a little stronger than it, the same frame is voiced.
    const Frame voiced{0.45, 210.0, 0.95};
    EXPECT_EQ(path({silent, voiced, weak, voiced, silent}, false, false),
              (std::vector<double>{0.0, 210.0, 200.0, 210.0, 0.0}));
}

// The power at `hz` of an all-pole envelope with `resonances` (Hz) and `bandwidths` (Hz),
// sampled at twice `band`.
double envelope(std::span<const double> resonances, std::span<const double> bandwidths, double band,
                double hz) {
    const std::complex<double> z = std::polar(1.0, -std::numbers::pi * hz / band);
    std::complex<double> a = 1.0;
    for (std::size_t i = 0; i < resonances.size(); ++i) {
        const double r = std::exp(-std::numbers::pi * bandwidths[i] / (2.0 * band));
        const double theta = std::numbers::pi * resonances[i] / band;
        a *= 1.0 - 2.0 * r * std::cos(theta) * z + r * r * z * z;
    }
    return 1.0 / std::norm(a);
}

// The all-pole envelope of five known resonances, known only at the harmonics of a 300 Hz
// voice: the discrete model finds F1 at 450 Hz, between the harmonics at 300 and 600 Hz, where
// linear prediction on the same samples pulls it towards a harmonic.
TEST(AllPole, DiscreteModelFindsAResonanceBetweenSparseHarmonics) {
    const double hz[5] = {450, 2700, 3700, 5250, 6750}, bw[5] = {80, 150, 200, 400, 440};
    const double band = 8000.0;
    SpectralSamples samples;
    for (int m = 1; m * 300.0 < 7200.0; ++m) {
        samples.omega.push_back(std::numbers::pi * m * 300.0 / band);
        samples.power.push_back(envelope(hz, bw, band, m * 300.0));
    }
    const auto f1 = [&](int iterations) {
        Roots roots;
        const std::vector<Resonance> found =
            resonances(discreteAllPole(samples, 10, iterations), 2.0 * band, roots);
        return found.empty() ? 0.0 : found.front().hz;
    };
    EXPECT_NEAR(f1(5), 450.0, 9.0);
    EXPECT_GT(std::abs(f1(0) - 450.0), 3.0 * std::abs(f1(5) - 450.0));
    EXPECT_TRUE(discreteAllPole({}, 10, 5).empty());
}

// A woman's /o/ at 30 dB SNR as the model at 4500 Hz saw it: beside F1 .. F4, a resonance
// 4 kHz wide, the spectrum's slope, which the model places just below F1. It is the lowest of
// the resonances (the choice of a ceiling weighs it as too broad), but the formants pass over
// it: F1 .. F3 are those at 530, 1020 and 2820 Hz, not one slot up.
TEST(AllPole, FormantsPassOverAResonanceAsBroadAsTheSpectrumsSlope) {
    const double hz[5] = {530, 980, 1020, 2820, 4030}, bw[5] = {60, 4000, 130, 300, 380};
    const Ceiling ceiling = ceilingAt(4500.0, 16000);
    Harmonics harmonics;
    harmonics.f0 = 210.0;
    for (int m = 1; m * harmonics.f0 < 8000.0; ++m) {
        harmonics.hz.push_back(m * harmonics.f0);
        harmonics.power.push_back(envelope(hz, bw, ceiling.band, m * harmonics.f0));
    }
    Roots roots;
    const CeilingFit fit = fitAtCeiling(harmonics, ceiling, roots);
    EXPECT_GT(fit.lowest.bandwidth[0], 2000.0);
    const double formants[3] = {530, 1020, 2820};
    for (int n = 0; n < kFormants; ++n) {
        EXPECT_NEAR(fit.formants.hz[n], formants[n], 0.05 * formants[n]) << "F" << n + 1;
        EXPECT_LT(fit.formants.bandwidth[n], 2000.0) << "B" << n + 1;
    }
}

// A formant from another ceiling's fit replaces the chosen fit's only where it is defined and
// keeps the formants in ascending order.
TEST(AllPole, FormantFromAnotherCeilingKeepsTheOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FormantValues chosen{{500.0, 1500.0, 2500.0}, {50.0, 90.0, 150.0}};
    struct Case {
        int n;
        double hz;
        bool taken;
    } cases[] = {
        {0, 450.0, true},  {0, 1500.0, false}, {0, nan, false},
        {2, 2900.0, true}, {2, 1400.0, false}, {1, 2600.0, false},
    };
    for (const Case& c : cases) {
        FormantValues other = chosen;
        other.hz[c.n] = c.hz;
        other.bandwidth[c.n] = 77.0;
        FormantValues v = chosen;
        takeFormant(v, other, c.n);
        EXPECT_EQ(v.hz[c.n], c.taken ? c.hz : chosen.hz[c.n]) << "F" << c.n + 1 << " " << c.hz;
        EXPECT_EQ(v.bandwidth[c.n], c.taken ? 77.0 : chosen.bandwidth[c.n]);
    }
    // Beside an undefined neighbour, no bound on that side.
    FormantValues v{{500.0, nan, nan}, {50.0, nan, nan}};
    takeFormant(v, {{nan, nan, 2700.0}, {nan, nan, 120.0}}, 2);
    EXPECT_EQ(v.hz[2], 2700.0);
}

// Roots of a polynomial built from known ones, from a cold start and from the roots of a
// nearby polynomial.
TEST(AllPole, RootsFromColdAndWarmStarts) {
    const std::complex<double> known[] = {
        {0.9, 0.3}, {0.9, -0.3}, {-0.5, 0.7}, {-0.5, -0.7}, {0.2, 0.0}};
    // (z - r1)(z - r2) ..., highest power first.
    std::vector<std::complex<double>> product{1.0};
    for (std::complex<double> r : known) {
        std::vector<std::complex<double>> next(product.size() + 1, 0.0);
        for (std::size_t i = 0; i < product.size(); ++i) {
            next[i] += product[i];
            next[i + 1] -= r * product[i];
        }
        product = next;
    }
    Polynomial a;
    for (std::complex<double> c : product)
        a.push_back(c.real());
    Roots roots;
    for (int start = 0; start < 2; ++start) {
        polynomialRoots(a, roots);
        ASSERT_EQ(roots.size(), 5u);
        for (std::complex<double> r : known) {
            double nearest = 1e9;
            for (std::complex<double> z : roots)
                nearest = std::min(nearest, std::abs(z - r));
            EXPECT_LT(nearest, 1e-10) << r << (start ? " warm" : " cold");
        }
        a[1] *= 1.0 + 1e-6;  // the next polynomial, a little off
        roots.assign({{0.9, 0.3}, {0.9, -0.3}, {-0.5, 0.7}, {-0.5, -0.7}, {0.2, 0.0}});
        polynomialRoots(a, roots);
        a[1] /= 1.0 + 1e-6;
    }
}

}  // namespace
}  // namespace vokora::tracks
