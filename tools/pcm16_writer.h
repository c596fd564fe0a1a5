#pragma once

// Writing a canonical 16-bit PCM WAV to a stdio stream, for the generators of example and
// benchmark inputs.

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vokora::tools {

inline void putU16(std::FILE* f, unsigned v) {
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}

inline void putU32(std::FILE* f, std::uint32_t v) {
    putU16(f, v & 0xFFFF);
    putU16(f, v >> 16);
}

// The 44-byte header of `frames` frames of `channels` 16-bit samples at `rate`; sizes beyond
// 32 bits are saturated.
inline void writePcm16Header(std::FILE* f, std::uint32_t rate, unsigned channels,
                             std::uint64_t frames) {
    const std::uint64_t dataSize = frames * channels * 2;
    std::fwrite("RIFF", 1, 4, f);
    putU32(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(36 + dataSize, 0xFFFFFFFF)));
    std::fwrite("WAVEfmt ", 1, 8, f);
    putU32(f, 16);
    putU16(f, 1);  // PCM
    putU16(f, channels);
    putU32(f, rate);
    putU32(f, rate * channels * 2);  // bytes per second
    putU16(f, channels * 2);         // block align
    putU16(f, 16);                   // bits per sample
    std::fwrite("data", 1, 4, f);
    putU32(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(dataSize, 0xFFFFFFFF)));
}

inline void putSample(std::FILE* f, std::int16_t s) {
    putU16(f, static_cast<std::uint16_t>(s));
}

}  // namespace vokora::tools
