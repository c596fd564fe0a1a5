#pragma once

// Pieces of the conversion shared by its two sample loops: the literal one, which runs
// Hilbert and FILTR<double> exactly as defined one sample at a time, and the fast one, which
// gives the identical stream (audio/fast/).

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "audio/byte_io.h"
#include "dsp/filtr.h"

namespace vokora::detail {

// How the bytes of one input frame become the mono value x.
struct SampleLayout {
    int channels = 1;
    int bytesPerSample = 2;  // container size: (bitsPerSample + 7) / 8, 1 .. 4
    int blockAlign = 2;      // bytes per frame, at least channels * bytesPerSample
    int stride = 2;          // bytes from one channel's sample to the next's, >= bytesPerSample
    bool eightBit = false;   // bitsPerSample <= 8: unsigned bytes
};

// Reads whole frames (blockAlign bytes) up to `limit` bytes of sample data or the end of the
// input, whichever comes first; a trailing partial frame is dropped.
class FrameReader {
  public:
    static constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
    FrameReader(ByteSource& input, std::uint64_t limit, const SampleLayout& layout);
    // Up to `max` scaled values x, one per frame; 0 at the end.
    std::size_t next(std::int32_t* values, std::size_t max);

  private:
    void decodeFrames(const std::uint8_t* bytes, std::size_t count, std::int32_t* values) const;

    ByteSource& input_;
    std::uint64_t left_;
    SampleLayout layout_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
};

// x for one frame, whose channels' samples start `stride` bytes apart. 8-bit:
// trunc(sum(u * 160 - 20480) / c). Wider: each sample keeps the top 16 bits of its first
// bytesPerSample bytes, then trunc(S * 0.25 / c) with S the sum of the c samples, which is the
// integer division S / (4c): S * 0.25 / c is the exact rational S / (4c), and no rounding of it
// can reach a whole number it does not equal.
std::int32_t frameValue(const std::uint8_t* frame, const SampleLayout& layout);

// Buffered appender of stream samples; write errors stick and are reported by ok(). Publishes
// its count through `progress` (see ConversionOptions) after flushing it to the sink.
class StreamWriter {
  public:
    explicit StreamWriter(ByteSink& sink, std::function<void(std::int64_t)> progress = {})
        : sink_(sink), progress_(std::move(progress)) {
        buffer_.reserve(kBufferSamples * 2);
    }
    // Clips to -32768 .. 32767 and appends a little-endian int16.
    void writeStreamSample(int value) {
        if (value < -32768) value = -32768;
        if (value > 32767) value = 32767;
        const auto u = static_cast<std::uint16_t>(value);
        buffer_.push_back(static_cast<std::uint8_t>(u));
        buffer_.push_back(static_cast<std::uint8_t>(u >> 8));
        ++count_;
        if (buffer_.size() >= kBufferSamples * 2) flush();
    }
    // Appends n samples already clipped.
    void writeClipped(const std::int16_t* samples, std::size_t n);
    bool flush();
    // After a chunk: publishes the count when one is due.
    void chunkDone();
    // At the end: flushes and publishes the final count; false when a write failed.
    bool finish();
    bool ok() const { return ok_; }
    std::int64_t count() const { return count_; }

  private:
    static constexpr std::size_t kBufferSamples = 32768;
    void publish();

    ByteSink& sink_;
    std::function<void(std::int64_t)> progress_;
    std::chrono::steady_clock::time_point published_{};
    std::vector<std::uint8_t> buffer_;
    std::int64_t count_ = 0;
    bool ok_ = true;
};

// trunc(v) as an int, saturated beyond the int range so that no out-of-range conversion
// happens; within -32769 .. 32768 (all that the clipping can tell apart) it is exact.
inline int truncToInt(long double v) {
    if (v >= 2147483647.0L) return 2147483647;
    if (v <= -2147483648.0L) return -2147483647 - 1;
    return static_cast<int>(v);
}

// The two cascaded low-pass filters, built from the literal second-order sections:
// lowpassA = cascade(cascade(cascade(A1, A2), A3), A4), lowpassB = cascade(cascade(B1, B2), B3).
FILTR<double> makeLowpassA();
FILTR<double> makeLowpassB();

struct ConversionSetup {
    std::uint32_t sampleRate = 0;
    double rateRatio = 0.0;  // 48000 / sampleRate, rounded to double
};

// The frame loop, literally: returns false when a write failed. The fast one, which writes
// the same stream, is fast::runFastLoop.
bool runLiteralLoop(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup);

// What a frame loop ended with.
enum class LoopEnd { done, writeFailed, cancelled };

}  // namespace vokora::detail
