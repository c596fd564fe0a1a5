#pragma once

// The RIFF/WAVE header of the input and its copy at the head of the AnalysisStream.

#include <array>
#include <cstdint>
#include <string>

#include "audio/byte_io.h"

namespace vokora {

// The 16-byte body of a format chunk, little-endian in the file.
struct WaveFormat {
    std::uint16_t formatTag = 0;  // 1 = PCM, 0xFFFE = extensible
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;      // frames per second
    std::uint32_t bytesPerSecond = 0;  // not used
    std::uint16_t blockAlign = 0;      // bytes per frame
    std::uint16_t bitsPerSample = 0;
};

// The AnalysisStream's own format body: mono, 16 bits, 48000 per second.
inline constexpr WaveFormat streamFormat{1, 1, 48000, 96000, 2, 16};

WaveFormat decodeWaveFormat(const std::uint8_t* body16);
std::array<std::uint8_t, 16> encodeWaveFormat(const WaveFormat& f);

// Walks the input's header chunk by chunk, writing every field to `output` as soon as it is
// read (the format body replaced by F bytes of streamFormat, zero-filled beyond 16) and checking
// tags without regard to case after the write. `format` receives the first 16 bytes of the
// input's format body (fields it does not reach are 0). Results:
//   0  the data chunk's tag was reached, directly after the format chunk or after one fact
//      chunk; the input is at the data chunk's size field
//   1  the first tag is not "RIFF", or the tag after a fact chunk is not "data"
//   2  the 8 bytes after the RIFF size are not "WAVEfmt "
//   3  the chunk after the format chunk is neither "data" nor "fact"
// An input that ends inside the header: a field that arrives short is not written (of a fact
// body, what arrived is) and the walk stops with the result of the check that field belongs
// to (1 up to the RIFF size and in the fact chunk and its following tag, 2 for the form type,
// 3 from the format chunk to the tag after it). A fact body of any size passes through a small
// buffer.
int copyWavHeader(WaveFormat& format, ByteSource& input, ByteSink& output);

// What the conversion takes from the input's header (see readStreamHeader).
struct InputHeader {
    WaveFormat format;
    std::uint32_t formatChunkSize = 0;  // F
    // Bytes 16 .. 39 of the format body when F >= 40 (extensible formats), else zeros.
    std::array<std::uint8_t, 24> formatExtension{};
    std::uint32_t dataSize = 0;     // D, the data chunk's size field
    std::int64_t headerLength = 0;  // H: bytes written to the stream, the data size field included
};

// The conversion's header walk: copyWavHeader's field-by-field copy, with these differences.
//  - Only RIFF/WAVE inputs whose first chunk is "fmt " are taken.
//  - Chunks other than the first "fact" between the format chunk and the data chunk (LIST,
//    JUNK, bext, ...) are skipped by the RIFF rules (a pad byte after an odd size) and do not
//    appear in the stream; the stream's header goes on with the next chunk's tag.
//  - Odd-sized format and fact chunks are followed by their pad byte, in the input and in the
//    stream.
//  - The format body is checked by `accept` as soon as it has been read, before the walk goes
//    on; a non-empty answer is the refusal.
//  - The walk stops after the data chunk's tag and size have been read; it writes the tag but
//    not the size: the caller writes its own value, and H counts those 4 bytes.
// Returns "" on success, else a one-line reason (no trailing period).
using FormatCheck = std::string (*)(const InputHeader& header);
std::string readStreamHeader(ByteSource& input, ByteSink& output, FormatCheck accept,
                             InputHeader& header);

}  // namespace vokora
