// Writes the bundled example: 4 s of 16-bit mono at 16000 Hz with speech-like harmonics on a
// gliding pitch, a noisy burst, and three steady tones, so that both tone modes show something.
//   make-example-wav OUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "audio/wav_header.h"

namespace {

constexpr int kRate = 16000;
constexpr double kSeconds = 4.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Vowel-like spectral envelope: three formant peaks.
double formantGain(double f, double shift) {
    const double formants[3] = {550.0 * shift, 1500.0 * shift, 2450.0};
    double g = 0.0;
    for (double fc : formants) {
        const double d = (f - fc) / 180.0;
        g += std::exp(-0.5 * d * d);
    }
    return 0.08 + g;
}

// 1 between on and off, with 30 ms raised-cosine ramps at both ends.
double gate(double t, double on, double off) {
    const double ramp = 0.03;
    if (t <= on || t >= off) return 0.0;
    const double edge = std::min(t - on, off - t);
    return edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / ramp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-example-wav OUT.wav\n", stderr);
        return 2;
    }
    const int count = static_cast<int>(kRate * kSeconds);
    std::vector<double> signal(count, 0.0);
    double phase = 0.0;
    std::uint32_t noise = 12345;
    for (int n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kRate;
        // Two "syllables" with a rising then falling glide of the pitch.
        double voiced = 0.0;
        if (t < 2.6) {
            const double f0 = t < 1.3 ? 110.0 + 90.0 * t / 1.3 : 200.0 - 70.0 * (t - 1.3) / 1.3;
            phase += kTwoPi * f0 / kRate;
            const double shift = t < 1.3 ? 1.0 : 0.8;
            const double envelope =
                std::pow(std::sin(std::numbers::pi * std::fmod(t, 1.3) / 1.3), 0.6);
            // Harmonics fade out towards 3200 Hz, so none switches on or off with a click.
            for (int k = 1; k * f0 < 3200.0; ++k) {
                const double fade = std::min(1.0, (3200.0 - k * f0) / 400.0);
                voiced += fade * formantGain(k * f0, shift) * std::sin(k * phase) / std::sqrt(k);
            }
            voiced *= envelope;
        }
        // A fricative-like burst of noise.
        double burst = 0.0;
        if (t > 2.8 && t < 3.2) {
            noise = noise * 1664525u + 1013904223u;
            burst = 0.6 * (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) *
                    std::sin(std::numbers::pi * (t - 2.8) / 0.4);
        }
        // Steady tones: thin lines in the fine mode.
        const double tones = 0.12 * gate(t, 0.3, 3.7) * std::sin(kTwoPi * 1000.0 * t) +
                             0.08 * gate(t, 1.0, 3.9) * std::sin(kTwoPi * 1850.0 * t) +
                             0.06 * gate(t, 0.1, 2.0) * std::sin(kTwoPi * 2650.0 * t);
        signal[n] = 0.35 * voiced + burst + tones;
    }
    double peak = 0.0;
    for (double v : signal)
        peak = std::max(peak, std::abs(v));
    const double scale = 0.7 * 32767.0 / peak;

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const auto header = vokora::canonicalPcm16Header(kRate, 1, static_cast<std::uint64_t>(count));
    std::fwrite(header.data(), 1, header.size(), f);
    for (double v : signal) {
        const auto s = static_cast<std::uint16_t>(std::lround(v * scale));
        std::fputc(s & 0xFF, f);
        std::fputc(s >> 8, f);
    }
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
