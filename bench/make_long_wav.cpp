// make-long-wav OUT.wav RATE CHANNELS SECONDS: a long 16-bit PCM input made quickly, for the
// memory figures of long conversions (an hour of 44.1 kHz stereo is 635 MB and takes seconds).
// Three gliding tones and a little noise from table look-ups, written in large blocks; only one
// block is held in memory. Deterministic.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench/generator_args.h"

int main(int argc, char** argv) {
    vokora::bench::GeneratedWav wav;
    if (const int code = vokora::bench::openGeneratedWav(argc, argv, "make-long-wav", wav);
        code != 0) {
        return code;
    }
    const auto [out, rate, channels, frames] = wav;

    // One period of a sine in 2^16 steps; phases are 32-bit fixed-point turns.
    static std::array<std::int16_t, 1 << 16> sine;
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<std::int16_t>(
            std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * i / sine.size())));
    }
    // Tones above the input's band fold to lower ones at low rates.
    const auto step = [rate = rate](double hz) {
        return static_cast<std::uint32_t>(std::fmod(hz / rate, 0.5) * 4294967296.0);
    };
    std::uint32_t phase[3] = {0, 0, 0};
    std::uint32_t noise = 12345;
    std::vector<std::uint8_t> block;
    block.reserve(1 << 20);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // Pitches glide over a few seconds.
        const double glide = static_cast<double>(i % (5 * rate)) / (5 * rate);
        phase[0] += step(150.0 + 100.0 * glide);
        phase[1] += step(700.0 + 500.0 * glide);
        phase[2] += step(2400.0 - 800.0 * glide);
        noise = noise * 1664525u + 1013904223u;
        const int v = sine[phase[0] >> 16] + sine[phase[1] >> 16] / 2 + sine[phase[2] >> 16] / 4 +
                      static_cast<int>(noise >> 24) - 128;
        for (int c = 0; c < channels; ++c) {
            block.push_back(static_cast<std::uint8_t>(v));
            block.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> 8));
        }
        if (block.size() >= (1 << 20)) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), out);
    if (std::ferror(out) || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
