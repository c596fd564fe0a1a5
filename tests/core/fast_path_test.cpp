// The fast conversion path against the literal one: byte-identical streams on varied inputs.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "audio/convert.h"
#include "test_support.h"

namespace vokora {
namespace {

using test::Bytes;

enum class Signal { loudNoise, quietSine, speechLike, fullScaleSquare, silenceThenClicks };

struct PathCase {
    const char* name;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    Signal signal;
    double seconds;
};

// Deterministic test signals on the full scale of the sample width.
Bytes makeSamples(const PathCase& c) {
    std::mt19937 random(c.rate * 31 + c.channels * 7 + c.bits + static_cast<int>(c.signal));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto frames = static_cast<std::size_t>(c.rate * c.seconds);
    const double full = c.bits <= 8 ? 127.0 : std::ldexp(1.0, c.bits - 1) - 1.0;
    Bytes out;
    double pitch = 120.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / c.rate;
        for (int ch = 0; ch < c.channels; ++ch) {
            double v = 0.0;
            switch (c.signal) {
                case Signal::loudNoise:
                    v = uniform(random);
                    break;
                case Signal::quietSine:
                    v = 0.01 * std::sin(2 * std::numbers::pi * 440 * t + ch);
                    break;
                case Signal::speechLike:
                    pitch = 120.0 + 40.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
                    for (int k = 1; k <= 20; ++k) {
                        v += std::sin(2 * std::numbers::pi * pitch * k * t) / (k * 4.0);
                    }
                    v += 0.05 * uniform(random);
                    break;
                case Signal::fullScaleSquare:
                    v = std::sin(2 * std::numbers::pi * 97 * t) >= 0 ? 1 : -1;
                    break;
                case Signal::silenceThenClicks:
                    v = (i % 997 == 500) ? (i % 2 ? 1.0 : -1.0) : 0.0;
                    break;
            }
            v = std::clamp(v, -1.0, 1.0);
            const auto q = static_cast<std::int64_t>(std::lround(v * full));
            if (c.bits <= 8) {
                out.push_back(static_cast<std::uint8_t>(q + 128));
            } else {
                test::putInt(out, q, (c.bits + 7) / 8);
            }
        }
    }
    return out;
}

class FastPath : public testing::TestWithParam<PathCase> {};

TEST_P(FastPath, GivesTheLiteralStream) {
    const PathCase& c = GetParam();
    const Bytes wav = test::pcmWav(
        {.channels = c.channels, .sampleRate = c.rate, .bitsPerSample = c.bits}, makeSamples(c));
    MemorySource literalIn(wav), fastIn(wav);
    MemorySink literalOut, fastOut;
    const ConversionResult literal = convertInputLiteral(literalIn, literalOut);
    const ConversionResult fast = convertInput(fastIn, fastOut);
    ASSERT_EQ(literal.status, ConversionStatus::converted) << literal.reason;
    ASSERT_EQ(fast.status, ConversionStatus::converted) << fast.reason;
    EXPECT_EQ(fast.samplesWritten, literal.samplesWritten);
    ASSERT_EQ(fastOut.bytes().size(), literalOut.bytes().size());
    const Bytes& a = literalOut.bytes();
    const Bytes& b = fastOut.bytes();
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_TRUE(mismatch.first == a.end())
        << "first difference at byte " << (mismatch.first - a.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FastPath,
    testing::Values(PathCase{"Noise8000Mono16", 8000, 1, 16, Signal::loudNoise, 1.0},
                    PathCase{"Speech8000Mono8", 8000, 1, 8, Signal::speechLike, 1.0},
                    PathCase{"Noise11025Mono8", 11025, 1, 8, Signal::loudNoise, 0.5},
                    PathCase{"Square16000Stereo16", 16000, 2, 16, Signal::fullScaleSquare, 0.5},
                    PathCase{"Speech22050Mono16", 22050, 1, 16, Signal::speechLike, 0.5},
                    PathCase{"Sine44100Stereo16", 44100, 2, 16, Signal::quietSine, 0.3},
                    PathCase{"Noise44100Stereo16", 44100, 2, 16, Signal::loudNoise, 0.3},
                    PathCase{"Square44100Mono8", 44100, 1, 8, Signal::fullScaleSquare, 0.3},
                    PathCase{"Clicks48000Mono24", 48000, 1, 24, Signal::silenceThenClicks, 0.3},
                    PathCase{"Noise48000Mono8", 48000, 1, 8, Signal::loudNoise, 0.3},
                    PathCase{"Speech96000Stereo16", 96000, 2, 16, Signal::speechLike, 0.2},
                    PathCase{"Noise7350Mono16", 7350, 1, 16, Signal::loudNoise, 0.5},
                    PathCase{"Square100Mono16", 100, 1, 16, Signal::fullScaleSquare, 2.0}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vokora
