#pragma once

// The command line the input generators share: OUT.wav RATE CHANNELS SECONDS.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/wav_header.h"

namespace vokora::bench {

struct GeneratedWav {
    std::FILE* out = nullptr;
    std::uint32_t rate = 0;
    int channels = 0;
    std::uint64_t frames = 0;
};

// Parses the arguments, opens OUT.wav and writes its 16-bit PCM header. Returns 0, or the exit
// code after a message on standard error: 2 for bad arguments, 1 when OUT cannot be opened.
inline int openGeneratedWav(int argc, char** argv, const char* name, GeneratedWav& wav) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.wav RATE CHANNELS SECONDS\n", name);
        return 2;
    }
    const long rate = std::atol(argv[2]);
    wav.channels = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    // Rates the conversion accepts.
    if (rate < 100 || rate > 768000 || wav.channels < 1 || wav.channels > 8 || seconds <= 0) {
        std::fprintf(stderr, "%s: bad arguments\n", name);
        return 2;
    }
    wav.rate = static_cast<std::uint32_t>(rate);
    wav.out = std::fopen(argv[1], "wb");
    if (!wav.out) {
        std::perror(argv[1]);
        return 1;
    }
    wav.frames = static_cast<std::uint64_t>(seconds * wav.rate);
    const auto header =
        canonicalPcm16Header(wav.rate, static_cast<unsigned>(wav.channels), wav.frames);
    std::fwrite(header.data(), 1, header.size(), wav.out);
    return 0;
}

}  // namespace vokora::bench
