#pragma once

// Sound files of other formats, written with libsndfile in the test (FLAC, AIFF, W64, Ogg, MP3,
// float WAV, ...), so that no fixture is stored.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "test_support.h"

namespace vokora::test {

struct SoundFormat {
    const char* name;  // for test names and seeds: letters, digits and dashes
    int format;        // libsndfile's SF_FORMAT_* container | sub-format
    const char* extension;
};

// Writes `samples` (interleaved, full scale 1.0) as a `format` file of `channels` at `rate`.
// Returns "" or why it could not (a format this libsndfile cannot write).
std::string writeSoundFile(const std::filesystem::path& path, int format, int rate, int channels,
                           std::span<const double> samples);
// The same with 16-bit samples, written exactly as they are (16-bit sub-formats) or as
// sample / 32768 (float ones).
std::string writeSoundFile(const std::filesystem::path& path, int format, int rate, int channels,
                           std::span<const std::int16_t> samples);

// The bytes of such a file, written in `dir`.
struct SoundBytes {
    Bytes bytes;
    std::string error;  // "" when written
};
SoundBytes soundFileBytes(const std::filesystem::path& dir, int format, int rate, int channels,
                          std::span<const std::int16_t> samples);

}  // namespace vokora::test
