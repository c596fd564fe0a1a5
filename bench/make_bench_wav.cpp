// Writes a speech-like test signal as 16-bit PCM, frame by frame (nothing of the file is held
// in memory), for the conversion benchmarks:
//   make-bench-wav OUT.wav RATE CHANNELS SECONDS
// A voiced tone with a gliding pitch and three formants, in syllables of about 200 ms, with
// breath noise between them; about -18 dBFS RMS, peaks near -3 dBFS. Deterministic.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/generator_args.h"

namespace {

double formantGain(double f) {
    double g = 0.05;
    for (const double centre : {600.0, 1400.0, 2500.0}) {
        const double d = (f - centre) / 150.0;
        g += std::exp(-0.5 * d * d);
    }
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    vokora::bench::GeneratedWav wav;
    if (const int code = vokora::bench::openGeneratedWav(argc, argv, "make-bench-wav", wav);
        code != 0) {
        return code;
    }
    const auto [out, rate, channels, frames] = wav;

    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double phase = 0.0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch =
            150.0 + 60.0 * std::sin(kTwoPi * 0.37 * t) + 20.0 * std::sin(kTwoPi * 3.1 * t);
        phase += kTwoPi * pitch / rate;
        if (phase > kTwoPi) phase -= kTwoPi;
        const double syllable = 0.5 - 0.5 * std::cos(kTwoPi * 2.5 * t);
        const double voiced = syllable * syllable;
        double v = 0.0;
        for (int k = 1; k * pitch < std::min(3800.0, rate / 2.0); ++k) {
            v += formantGain(k * pitch) * std::sin(k * phase) / std::sqrt(k);
        }
        v = 0.16 * voiced * v + 0.02 * (1.0 - voiced) * noise(random);
        for (int c = 0; c < channels; ++c) {
            const double s = std::clamp(v * (1.0 - 0.1 * c), -1.0, 1.0);
            const auto v = static_cast<std::uint16_t>(std::lround(s * 32767.0));
            std::fputc(v & 0xFF, out);
            std::fputc(v >> 8, out);
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
