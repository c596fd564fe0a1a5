#pragma once

// AnalysisStream files for the analysis tests: a header of any length followed by int16
// little-endian samples, opened with StreamReader.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/stream_reader.h"
#include "test_support.h"

namespace vokora::test {

inline StreamReader openStream(const ScratchDir& dir, const std::vector<std::int16_t>& samples,
                               int headerLength = 44, const std::string& name = "stream") {
    Bytes bytes(static_cast<std::size_t>(headerLength), 0xA5);  // a header the reader skips
    const Bytes body = int16Samples(samples);
    bytes.insert(bytes.end(), body.begin(), body.end());
    StreamReader reader;
    if (!reader.open(dir.write(name, bytes).string(), headerLength)) return StreamReader();
    return reader;
}

// `count` stream samples of amplitude * sin(2 pi frequency t) at 48000 per second, rounded.
inline std::vector<std::int16_t> sine(double frequency, double amplitude, int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        samples[k] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * k / 48000.0)));
    }
    return samples;
}

}  // namespace vokora::test
