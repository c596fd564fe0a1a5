#pragma once

// Conversion of a PCM WAV input into the AnalysisStream: a WAV-shaped header followed by
// int16 little-endian mono samples at 48000 per second, low-passed with its pass band
// ending at 2900 Hz.

#include <cstdint>
#include <string>

#include "audio/byte_io.h"
#include "audio/fast/instruction_sets.h"

namespace vokora {

enum class ConversionStatus {
    converted = 0,    // the stream is complete
    unsupported = 2,  // the input is not a WAV file this program can show; `reason` says why
    writeFailed = 3,  // the stream could not be written completely (a full disk)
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
};

// Reads the whole input and writes the whole stream. Throws nothing of its own.
ConversionResult convertInput(ByteSource& input, ByteSink& stream,
                              const ConversionOptions& options = {});

// The same conversion with every stage run one sample at a time exactly as specified (Hilbert
// and FILTR<double>, no shortcuts): the reference the fast path is checked against. Slow.
ConversionResult convertInputLiteral(ByteSource& input, ByteSink& stream);

}  // namespace vokora
