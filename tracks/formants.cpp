#include "tracks/formants.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tracks/formant_median.h"
#include "tracks/spread.h"

namespace vokora::tracks {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEdgeHz = 50.0;
constexpr int kResonances = 5;  // the model's, below the ceiling
// Steps of the discrete all-pole iteration for a high voice. Run to convergence, the model can
// place a resonance of almost no bandwidth between two harmonics, where nothing holds it;
// stopped after a few steps it has moved the resonances off the harmonics but stays smooth.
// Chosen on the synthetic vowels of bench/tracks_vs_praat.sh: 3 and 4 leave more of the
// children's F1 on harmonics; 5 and 8 do as well as each other; 20 and 60 lose F1 of men.
constexpr int kAllPoleSteps = 5;

// Frames of a run whose fits at every candidate ceiling choose the ceiling: every second. In
// noise the choice is only as good as the frames it weighs: against every fourth, on the
// synthetic vowels at 10 dB SNR children's F3 went from 60 to 64 % of frames within 10 % and
// women's F2 from 61 to 66 %; on single vowels with other noise at 10 dB, every voice's F2 or
// F3 gained 3 to 9 points. Clean, no share within 10 % moved by more than half a point. It
// costs an eighth more time.
constexpr std::size_t kChoiceStride = 2;
// The cost of an undefined formant where the choice compares two (as if an octave apart).
constexpr double kMissing = 1.0;
// Bandwidths beyond this are not a formant's (Hz), and their weight in the choice beside the
// jumps and disagreements: without it a child's /a/ went to 5500 Hz, where two neighbouring
// ceilings agree on a steady F2 a kilohertz wide; with it the synthetic set's scores moved by
// less than a point.
constexpr double kBroadestFormant = 600.0;
constexpr double kBreadthWeight = 0.5;
// Broader than this (Hz), a resonance is the spectrum's slope, not a formant. On the synthetic
// vowels, passing over those broader than 1500 Hz lost men's F3 at 10 dB SNR, over those
// broader than 3000 Hz kept fewer of women's at 30 dB.
constexpr double kSlopeBandwidth = 2000.0;

// Runs whose median F0 is below this (Hz: men's voices, not women's or children's) take F1 from
// the lowest candidate ceiling, whatever the choice for F2 and F3. Under harmonics this dense,
// the fewest resonances per kilohertz fit F1 best; in noise the choice often goes higher for a
// man, where a resonance to spare splits or drags F1 (at 10 dB SNR men's F1 was within 10 % on
// 81 % of frames, 91 % from the lowest ceiling). Women's F1 at that ceiling is often F1 and F2
// merged: on the synthetic vowels it went wrong on runs with a median F0 from 200 Hz up.
constexpr double kLowVoiceHz = 165.0;
// Runs of higher voices take F3 from a ceiling of at least this (Hz) when the choice went lower.
// Their F3 lies near 3 kHz or above; below this ceiling the model has too few resonances above
// F2 to part F3 from the band under it, and where noise fills that band (the choice goes lower
// in noise) F3 comes out a tenth or more too low. On the synthetic vowels at 10 dB SNR this
// took women's F3 within 10 % from 65 to 72 % of frames and children's from 39 to 52 % (on
// single vowels with other noise, children's from 39 to 65 %); from 5000 Hz it did less for
// children, from 6100 Hz it lost women's F3 at 20 and 30 dB.
constexpr double kHighVoiceF3Hz = 5500.0;
// Where the choice went higher, frames whose F3 is narrower by this factor at that ceiling take
// it from there: in noise a high ceiling's model can merge F3 with a resonance beside it into
// one a kilohertz wide (a child's /e/ at 10 dB SNR: near 4000 Hz against 3300). On the synthetic
// vowels at 10 dB this took children's F3 within 10 % from 63 to 66 % of frames (on single
// vowels with other noise from 70 to 75 %, women's from 80 to 79 %); clean, nothing moved.
// Taking every frame's F3 from there lost clean children's F3, which the high ceilings fit.
constexpr double kNarrowerF3 = 1.5;
// Frames each side of the running median over a run's tracks (5 frames, 40 ms: shorter than
// a formant's glide between vowels, longer than its jumps in noise). On the synthetic vowels
// at 10 and 20 dB SNR it took up to 4 % more frames within 10 %; clean, half a point at most.
constexpr int kMedianReach = 2;

// |ln(x / y)| for two formants, kMissing when either is undefined.
double logDistance(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) ? std::abs(std::log(x / y)) : kMissing;
}

// The candidate whose tracks (fits[c][frame]) change least from frame to frame, differ least
// from the nearer-agreeing of its neighbouring candidates, and hold the fewest resonances too
// broad to be formants (at a ceiling with too few resonances for the voice, the model spends
// one on the spectrum's slope: a "formant" a kilohertz wide).
std::size_t steadiestCeiling(const std::vector<std::vector<CeilingFit>>& fits) {
    std::size_t best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    const std::size_t frames = fits.front().size();
    for (std::size_t c = 0; c < fits.size(); ++c) {
        double jumps = 0.0, disagreement = 0.0, breadth = 0.0;
        for (std::size_t f = 0; f < frames; ++f) {
            for (int n = 0; n < kFormants; ++n) {
                const double here = fits[c][f].lowest.hz[n];
                if (f + 1 < frames) jumps += logDistance(here, fits[c][f + 1].lowest.hz[n]);
                double nearest = std::numeric_limits<double>::infinity();
                if (c > 0) nearest = logDistance(here, fits[c - 1][f].lowest.hz[n]);
                if (c + 1 < fits.size())
                    nearest = std::min(nearest, logDistance(here, fits[c + 1][f].lowest.hz[n]));
                if (std::isfinite(nearest)) disagreement += nearest;
                const double bandwidth = fits[c][f].lowest.bandwidth[n];
                breadth += std::isfinite(bandwidth)
                               ? std::max(0.0, std::log(bandwidth / kBroadestFormant))
                               : kMissing;
            }
        }
        const double cost = (frames > 1 ? jumps / static_cast<double>(frames - 1) : 0.0) +
                            (disagreement + kBreadthWeight * breadth) / static_cast<double>(frames);
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

}  // namespace

FormantValues undefinedFormants() {
    FormantValues v;
    v.hz.fill(kNaN);
    v.bandwidth.fill(kNaN);
    return v;
}

Ceiling ceilingAt(double ceiling, std::uint32_t rate) {
    Ceiling c;
    c.band = std::min(ceiling, 0.5 * rate);
    c.resonances = std::max(1, static_cast<int>(std::lround(kResonances * c.band / ceiling)));
    return c;
}

CeilingFit fitAtCeiling(const Harmonics& harmonics, const Ceiling& ceiling, Roots& roots) {
    CeilingFit fit{undefinedFormants(), undefinedFormants()};
    // Harmonics closer than the formants' bandwidths sample the envelope well enough for
    // linear prediction, and the discrete model's steps would only sharpen its peaks between
    // them; as they thin out, more steps (none below 130 Hz, all five from 250 Hz: on the
    // synthetic vowels this kept men's F1 within 5 % twice as often as five steps throughout,
    // and children's as it was).
    const double sparseness = std::clamp((harmonics.f0 - 130.0) / (250.0 - 130.0), 0.0, 1.0);
    const auto iterations = static_cast<int>(std::lround(kAllPoleSteps * sparseness));
    const Polynomial a =
        discreteAllPole(harmonics.below(ceiling.band), 2 * ceiling.resonances, iterations);
    if (a.empty()) return fit;
    int n = 0, lowest = 0;
    for (const Resonance& r : resonances(a, 2.0 * ceiling.band, roots)) {
        if (!(r.hz > kEdgeHz && r.hz < ceiling.band - kEdgeHz)) continue;
        if (lowest < kFormants) {
            fit.lowest.hz[lowest] = r.hz;
            fit.lowest.bandwidth[lowest++] = r.bandwidth;
        }
        if (n < kFormants && r.bandwidth <= kSlopeBandwidth) {
            fit.formants.hz[n] = r.hz;
            fit.formants.bandwidth[n++] = r.bandwidth;
        }
    }
    return fit;
}

void takeFormant(FormantValues& values, const FormantValues& other, int n) {
    const double hz = other.hz[n];
    if (!std::isfinite(hz)) return;
    if (n > 0 && hz <= values.hz[n - 1]) return;
    if (n + 1 < kFormants && hz >= values.hz[n + 1]) return;
    values.hz[n] = hz;
    values.bandwidth[n] = other.bandwidth[n];
}

std::vector<Ceiling> candidateCeilings(std::uint32_t rate) {
    std::vector<Ceiling> out;
    // About a tenth apart: a finer grid (12 from 4500 to 8000 Hz) chose no better on the
    // synthetic vowels and took twice as long.
    for (double hz : {4500.0, 5000.0, 5500.0, 6100.0, 7100.0, 8000.0}) {
        const Ceiling c = ceilingAt(hz, rate);
        if (out.empty() || c.band != out.back().band || c.resonances != out.back().resonances) {
            out.push_back(c);
        }
    }
    return out;
}

FormantAnalyser::FormantAnalyser(std::uint32_t rate)
    : rate_(rate), harmonics_(rate), ceilings_(candidateCeilings(rate)) {}

std::vector<FormantValues> FormantAnalyser::track(const Sound& sound, FrameRange range,
                                                  std::span<const double> f0, double ceiling,
                                                  int threads, std::span<const char> added) const {
    const auto frames = static_cast<std::size_t>(range.size());
    std::vector<FormantValues> out(frames, undefinedFormants());
    const auto voiced = [&](std::size_t i) { return f0[i] > 0.0; };
    // Parts start on unvoiced frames, so that no run is split.
    const auto unvoicedFrom = [&](std::size_t i) {
        while (i < frames && voiced(i))
            ++i;
        return i;
    };
    spread(
        frames, threads,
        [&](std::size_t first, std::size_t last) {
            HarmonicAnalyser::Work work = harmonics_.work();
            for (std::size_t start = first; start < last;) {
                if (!voiced(start)) {
                    ++start;
                    continue;
                }
                std::size_t end = start;
                while (end < last && voiced(end))
                    ++end;
                trackRun(sound, range, f0, ceiling, start, end, work, out, added);
                start = end;
            }
        },
        unvoicedFrom);
    return out;
}

void FormantAnalyser::trackRun(const Sound& sound, FrameRange range, std::span<const double> f0,
                               double ceiling, std::size_t start, std::size_t end,
                               HarmonicAnalyser::Work& work, std::span<FormantValues> out,
                               std::span<const char> added) const {
    const Ceiling given = ceiling > 0.0 ? ceilingAt(ceiling, rate_) : Ceiling{};
    const double top = ceiling > 0.0 ? given.band : ceilings_.back().band;
    // The run's harmonics, then the fits at the ceiling or at each candidate ceiling.
    std::vector<Harmonics> run(end - start);
    for (std::size_t i = start; i < end; ++i) {
        harmonics_.frame(sound, range.first + static_cast<std::int64_t>(i), f0[i], top, work,
                         run[i - start]);
    }
    Roots roots;
    const std::span<FormantValues> values = out.subspan(start, end - start);
    if (ceiling > 0.0) {
        for (std::size_t i = 0; i < run.size(); ++i)
            values[i] = fitAtCeiling(run[i], given, roots).formants;
        medianOverRun(values, kMedianReach);
        return;
    }
    // Every candidate on the choice's frames (every kChoiceStride-th of the run less its added
    // ends); then the chosen one on the others.
    std::size_t first = 0, last = run.size();
    if (!added.empty()) {
        if (last - first > 2 && added[start]) ++first;
        if (last - first > 2 && added[end - 1]) --last;
    }
    std::vector<std::vector<CeilingFit>> fits(ceilings_.size());
    for (std::size_t c = 0; c < ceilings_.size(); ++c) {
        roots.clear();
        for (std::size_t i = first; i < last; i += kChoiceStride)
            fits[c].push_back(fitAtCeiling(run[i], ceilings_[c], roots));
    }
    const std::size_t chosen = steadiestCeiling(fits);
    std::vector<double> f0s;
    for (const Harmonics& h : run)
        f0s.push_back(h.f0);
    std::nth_element(f0s.begin(), f0s.begin() + f0s.size() / 2, f0s.end());
    const bool lowVoice = f0s[f0s.size() / 2] < kLowVoiceHz;
    const std::size_t forF1 = lowVoice ? 0 : chosen;
    // The ceiling a higher voice's F3 may come from: none at a rate too low for it.
    std::size_t forF3 = 0;
    while (forF3 + 1 < ceilings_.size() && ceilings_[forF3].band < kHighVoiceF3Hz)
        ++forF3;
    const bool otherF3 = !lowVoice && forF3 != chosen && ceilings_[forF3].band >= kHighVoiceF3Hz;
    roots.clear();
    Roots rootsForOther;
    const auto fitAt = [&](std::size_t i, std::size_t c, Roots& warm) {
        return i >= first && i < last && (i - first) % kChoiceStride == 0
                   ? fits[c][(i - first) / kChoiceStride].formants
                   : fitAtCeiling(run[i], ceilings_[c], warm).formants;
    };
    for (std::size_t i = 0; i < run.size(); ++i) {
        FormantValues& v = values[i];
        v = fitAt(i, chosen, roots);
        if (forF1 != chosen) takeFormant(v, fitAt(i, forF1, rootsForOther), 0);
        if (otherF3) {
            const FormantValues other = fitAt(i, forF3, rootsForOther);
            if (forF3 > chosen || kNarrowerF3 * other.bandwidth[2] < v.bandwidth[2])
                takeFormant(v, other, 2);
        }
    }
    medianOverRun(values, kMedianReach);
}

}  // namespace vokora::tracks
