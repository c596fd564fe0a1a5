#pragma once

// The sound the tracks are computed from: an input's own samples, mixed to mono, at its own
// rate.

#include <cstdint>
#include <span>

namespace vokora::tracks {

struct Sound {
    std::span<const float> samples;  // the whole input, full scale 1.0
    std::uint32_t rate = 0;          // samples per second
    // The largest magnitude over the whole input (peakOf), to which the pitch's silence
    // threshold is relative; the same for every span asked of one input.
    double peak = 0.0;

    // Sample n, or 0 outside the sound.
    double at(std::int64_t n) const {
        return n >= 0 && n < static_cast<std::int64_t>(samples.size())
                   ? samples[static_cast<std::size_t>(n)]
                   : 0.0;
    }
};

double peakOf(std::span<const float> samples);

// The smallest length n >= at_least whose only prime factors are 2, 3, 5 and 7: FFTW's fast
// sizes.
int fftSize(int atLeast);

}  // namespace vokora::tracks
