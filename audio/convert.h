#pragma once

// Conversion of a PCM WAV input into the AnalysisStream: a WAV-shaped header followed by
// int16 little-endian mono samples at 48000 per second, low-passed with its pass band
// ending at 2900 Hz.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/byte_io.h"
#include "audio/fast/instruction_sets.h"
#include "audio/wav_header.h"

namespace vokora {

enum class ConversionStatus {
    converted = 0,    // the stream is complete
    unsupported = 2,  // the input is not a WAV file this program can show; `reason` says why
    writeFailed = 3,  // the stream could not be written completely (a full disk)
    cancelled = 4,    // stopped on request; the stream holds what was written until then
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::converted;
    std::string reason;             // one line, no trailing newline; empty on success
    std::int64_t headerLength = 0;  // H: byte offset of the first stream sample
    std::int64_t samplesWritten = 0;
};

struct ConversionOptions {
    // The fast path's kernels: at most these (the processor may have less).
    fast::InstructionSet instructionSet = fast::bestInstructionSet();
    // Input frames per chunk of the fast path's pipeline; 0 chooses. Small chunks let short
    // inputs (tests, fuzzing) cross many chunk boundaries.
    std::size_t chunkFrames = 0;
    // Told how many stream samples the sink holds, each time just after the sink was flushed:
    // after every chunk while fewer than 2^20 samples are written (a first view needs them
    // soon), then about ten times a second, and once at the end. Runs on the converting thread.
    std::function<void(std::int64_t samples)> progress;
    // Looked at between chunks; once set, the conversion stops (status cancelled).
    const std::atomic<bool>* cancel = nullptr;
};

// An input whose header has been read and accepted: what its samples need.
struct AcceptedInput {
    std::vector<std::uint8_t> streamHeader;  // the stream's first H bytes, its data size included
    WaveFormat format;
    std::uint64_t dataLimit = 0;  // bytes of sample data to read at most
};

// Reads and checks the input's header, up to its first sample. Converted (with the header
// length) and `accepted` filled, or unsupported with the reason.
ConversionResult readInputHeader(ByteSource& input, AcceptedInput& accepted);
// Whether readInputHeader's refusal `reason` is about the input's layout (another container, a
// chunk before "fmt ", samples other than PCM) rather than damage or values out of range.
bool refusedForItsLayout(const std::string& reason);
// Converts the samples that follow the header into `stream`, which already holds the header.
ConversionResult convertSamples(const AcceptedInput& accepted, ByteSource& input, ByteSink& stream,
                                const ConversionOptions& options = {});

// Reads the whole input and writes the whole stream: the two steps above. Throws nothing of
// its own.
ConversionResult convertInput(ByteSource& input, ByteSink& stream,
                              const ConversionOptions& options = {});

// The same conversion with every stage run one sample at a time exactly as specified (Hilbert
// and FILTR<double>, no shortcuts): the reference the fast path is checked against. Slow.
ConversionResult convertInputLiteral(ByteSource& input, ByteSink& stream);

}  // namespace vokora
