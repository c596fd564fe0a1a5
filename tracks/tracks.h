#pragma once

// Pitch and formant tracks of a sound: F0 every 10 ms with a voiced/unvoiced decision
// (60 .. 800 Hz), and on voiced frames F1 .. F3 with their bandwidths, the formant ceiling
// chosen per run of voiced frames unless one is given. Computed for any range of frames of
// the sound: the tracks of a range equal the whole sound's at the same frames wherever the
// whole sound's tracks are unvoiced at the range's first and last frames (a view asks for
// what it shows and a margin around it).

#include <array>
#include <cstdint>
#include <vector>

#include "tracks/formants.h"
#include "tracks/frame_grid.h"
#include "tracks/pitch_candidates.h"
#include "tracks/sound.h"

namespace vokora::tracks {

struct TrackFrame {
    double seconds = 0.0;  // the frame's centre, input time
    double f0 = 0.0;       // Hz; NaN where unvoiced
    FormantValues formants;
};

struct TrackOptions {
    // The formant ceiling in Hz (at most the input's Nyquist frequency), or 0: chosen per run
    // of voiced frames.
    double ceiling = 0.0;
    // Threads to spread the frames over (1: the caller's alone).
    int threads = 1;
};

class TrackAnalyser {
  public:
    // For sounds at `rate` samples per second; plans the transforms (FFTW's planner is not
    // thread-safe: make this where plans are made).
    explicit TrackAnalyser(std::uint32_t rate);

    // The tracks of frames `range` (clipped to the sound's frames). Thread-safe.
    std::vector<TrackFrame> compute(const Sound& sound, FrameRange range,
                                    const TrackOptions& options = {}) const;

    std::uint32_t rate() const { return rate_; }

  private:
    std::uint32_t rate_;
    PitchCandidates pitch_;
    FormantAnalyser formants_;
};

// The whole sound's tracks.
std::vector<TrackFrame> computeTracks(std::span<const float> samples, std::uint32_t rate,
                                      const TrackOptions& options = {});

}  // namespace vokora::tracks
