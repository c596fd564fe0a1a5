#include "tracks/sound.h"

#include <cmath>

namespace vokora::tracks {

double peakOf(std::span<const float> samples) {
    double peak = 0.0;
    for (float v : samples)
        peak = std::max(peak, static_cast<double>(std::abs(v)));
    return peak;
}

int fftSize(int atLeast) {
    for (int n = std::max(atLeast, 1);; ++n) {
        int m = n;
        for (int p : {2, 3, 5, 7})
            while (m % p == 0)
                m /= p;
        if (m == 1) return n;
    }
}

}  // namespace vokora::tracks
