#pragma once

// Candidates for a frame's F0 by Boersma's autocorrelation method (1993): the frame's samples,
// less their mean, through a Hann window 2.5 periods of the lowest pitch long; their
// autocorrelation (by FFT) normalised and divided by the window's own, whose local maxima
// between the lags of the highest and the lowest pitch are the voiced candidates, placed
// between samples by parabolic and then windowed-sinc interpolation. Each has a strength (its
// autocorrelation plus a small bonus per octave up), and one unvoiced candidate has a strength
// that grows as the frame's peak falls towards silence.

#include <cstdint>
#include <vector>

#include "analysis/fft_plan.h"
#include "tracks/sound.h"

namespace vokora::tracks {

inline constexpr double kPitchFloor = 60.0;     // Hz
inline constexpr double kPitchCeiling = 800.0;  // Hz
inline constexpr int kMaxCandidates = 15;       // per frame, the unvoiced one included

// Boersma's costs and thresholds, relative to the largest possible autocorrelation.
inline constexpr double kSilenceThreshold = 0.03;  // of the sound's peak
inline constexpr double kVoicingThreshold = 0.45;
inline constexpr double kOctaveCost = 0.01;  // per octave, favouring the higher candidates
inline constexpr double kOctaveJumpCost = 0.35;
inline constexpr double kVoicedUnvoicedCost = 0.14;

struct PitchCandidate {
    double hz = 0.0;  // 0: unvoiced
    double strength = 0.0;
};

class PitchCandidates {
  public:
    // Plans the transforms (FFTW's planner is not thread-safe: make this where plans are made).
    explicit PitchCandidates(std::uint32_t rate);

    // Work arrays of one thread.
    struct Work {
        FftwArray frame, spectrum, lags, windowLags;
    };
    Work work() const;

    // Frame k's candidates into out[0 .. kMaxCandidates): out[0] is the unvoiced one, the
    // voiced ones follow, strongest first. Returns how many there are. Thread-safe.
    // lean: where the windowed frame's energy lies, in seconds from the frame's centre (the
    // time its candidates measure; off centre where a voice starts or stops in the window).
    int frame(const Sound& sound, std::int64_t k, Work& work, PitchCandidate* out,
              double& lean) const;

    double windowSeconds() const { return 2.0 * halfWindow_ / rate_; }

  private:
    // The window's normalised autocorrelation at lag tau (samples), for a window inside the
    // sound.
    double windowLagFactor(double tau) const;
    // r_xw interpolated at tau by a Hann-tapered sinc.
    double interpolate(const double* lags, double tau) const;

    std::uint32_t rate_;
    double halfWindow_;       // samples
    double minLag_, maxLag_;  // samples: the highest and the lowest pitch
    int size_;                // transform length
    FftPlan forward_, inverse_;
    std::vector<double> windowLags_;  // windowLagFactor at whole lags
};

}  // namespace vokora::tracks
