#include "audio/convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "audio/convert_internal.h"
#include "audio/fast/pipeline.h"
#include "audio/hilbert.h"
#include "audio/wav_header.h"

namespace vokora {
namespace detail {

FrameReader::FrameReader(ByteSource& input, std::uint64_t limit, const SampleLayout& layout)
    : input_(input), left_(limit), layout_(layout) {
    // Whole frames per refill, about 64 KiB.
    const std::size_t frames = std::max<std::size_t>(1, 65536 / layout.blockAlign);
    buffer_.resize(frames * layout.blockAlign);
}

std::size_t FrameReader::next(std::int32_t* values, std::size_t max) {
    const std::size_t frameSize = layout_.blockAlign;
    std::size_t produced = 0;
    while (produced < max) {
        if (end_ - begin_ < frameSize) {
            if (ended_) break;
            // Keep the partial frame, fill up behind it.
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, left_));
            const std::size_t got = want == 0 ? 0 : input_.read(buffer_.data() + end_, want);
            end_ += got;
            left_ -= got;
            if (got < want || left_ == 0) ended_ = true;
            continue;
        }
        const std::size_t count = std::min((end_ - begin_) / frameSize, max - produced);
        decodeFrames(buffer_.data() + begin_, count, values + produced);
        begin_ += count * frameSize;
        produced += count;
    }
    return produced;
}

void FrameReader::decodeFrames(const std::uint8_t* bytes, std::size_t count,
                               std::int32_t* values) const {
    const auto int16At = [](const std::uint8_t* p) {
        return static_cast<std::int16_t>(p[0] | (p[1] << 8));
    };
    // The common layouts spelled out; each gives what frameValue gives.
    if (!layout_.eightBit && layout_.bytesPerSample == 2 && layout_.channels == 1 &&
        layout_.blockAlign == 2) {
        for (std::size_t i = 0; i < count; ++i)
            values[i] = int16At(bytes + 2 * i) / 4;
    } else if (!layout_.eightBit && layout_.bytesPerSample == 2 && layout_.channels == 2 &&
               layout_.blockAlign == 4) {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = (int16At(bytes + 4 * i) + int16At(bytes + 4 * i + 2)) / 8;
        }
    } else if (layout_.eightBit && layout_.channels == 1 && layout_.blockAlign == 1) {
        for (std::size_t i = 0; i < count; ++i)
            values[i] = bytes[i] * 160 - 20480;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = frameValue(bytes + i * layout_.blockAlign, layout_);
        }
    }
}

std::int32_t frameValue(const std::uint8_t* frame, const SampleLayout& layout) {
    const int c = layout.channels;
    if (layout.eightBit) {
        std::int64_t sum = 0;
        for (int i = 0; i < c; ++i)
            sum += std::int64_t{frame[i * layout.stride]} * 160 - 20480;
        return static_cast<std::int32_t>(sum / c);
    }
    const int b = layout.bytesPerSample;
    std::int64_t sum = 0;
    for (int i = 0; i < c; ++i, frame += layout.stride) {
        // The container's bytes at the top of 32 bits; the arithmetic shift keeps its top 16.
        std::uint32_t v = 0;
        for (int k = 0; k < b; ++k)
            v |= std::uint32_t{frame[k]} << (8 * k + 32 - 8 * b);
        sum += static_cast<std::int32_t>(v) >> 16;
    }
    return static_cast<std::int32_t>(sum / (4 * std::int64_t{c}));
}

void StreamWriter::writeClipped(const std::int16_t* samples, std::size_t n) {
    count_ += static_cast<std::int64_t>(n);
    while (n != 0) {
        const std::size_t room = kBufferSamples - buffer_.size() / 2;
        const std::size_t take = std::min(n, room);
        const std::size_t at = buffer_.size();
        buffer_.resize(at + 2 * take);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(buffer_.data() + at, samples, 2 * take);
        } else {
            for (std::size_t i = 0; i < take; ++i) {
                const auto u = static_cast<std::uint16_t>(samples[i]);
                buffer_[at + 2 * i] = static_cast<std::uint8_t>(u);
                buffer_[at + 2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
            }
        }
        samples += take;
        n -= take;
        if (buffer_.size() >= kBufferSamples * 2) flush();
    }
}

bool StreamWriter::flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
}

void StreamWriter::chunkDone() {
    if (!progress_) return;
    // Every chunk while the stream is short: a first view needs its start soon. Then a few
    // updates a second are enough for a progress bar and a growing view.
    constexpr std::int64_t kEagerSamples = std::int64_t{1} << 20;
    constexpr auto kInterval = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    if (count_ >= kEagerSamples && now - published_ < kInterval) return;
    published_ = now;
    publish();
}

bool StreamWriter::finish() {
    if (progress_) {
        publish();
    } else {
        flush();
        if (ok_) ok_ = sink_.flush();
    }
    return ok_;
}

void StreamWriter::publish() {
    flush();
    if (ok_) ok_ = sink_.flush();
    // Only samples that reached the file are announced.
    if (ok_) progress_(count_);
}

FILTR<double> makeLowpassA() {
    const FILTR<double> a1(0.018008957099849, 0.036017914199697, 0.018008957099849, 1.0,
                           -1.87331207335828, 0.945347901757679);
    const FILTR<double> a2(0.025630551449239, 0.051261102898478, 0.025630551449239, 1.0,
                           -1.85639326238326, 0.958915468180215);
    const FILTR<double> a3(0.031808235403785, 0.06361647080757, 0.031808235403785, 1.0,
                           -1.84721974022177, 0.974452681836907);
    const FILTR<double> a4(0.035391194324166, 0.070782388648332, 0.035391194324166, 1.0,
                           -1.84973083449985, 0.991295611796516);
    return cascade(cascade(cascade(a1, a2), a3), a4);
}

FILTR<double> makeLowpassB() {
    const FILTR<double> b1(0.000837914758828, 0.001675829517657, 0.000837914758828, 1.0,
                           -1.9193731789144, 0.922724837949711);
    const FILTR<double> b2(0.0042544236537, 0.008508847307399, 0.0042544236537, 1.0,
                           -1.90969090831827, 0.926708602933071);
    const FILTR<double> b3(0.010388208578109, 0.020776417156217, 0.010388208578109, 1.0,
                           -1.89285658526573, 0.934409419578162);
    return cascade(cascade(b1, b2), b3);
}

bool runLiteralLoop(FrameReader& frames, StreamWriter& out, const ConversionSetup& setup) {
    // trunc(sampleRate * 0.01): the frames of 10 ms.
    Hilbert transformer(static_cast<std::int32_t>(setup.sampleRate * 0.01));
    FILTR<double> lowpassA = makeLowpassA();
    FILTR<double> lowpassB = makeLowpassB();
    const double rateRatio = setup.rateRatio;
    // Restores the level the inserted zeros take away; the product is formed in extended
    // precision and truncated without being rounded to double first.
    const auto emit = [&](double filtered) {
        out.writeStreamSample(truncToInt(static_cast<long double>(filtered) * rateRatio));
    };
    double targetCount = 0.0;
    double writtenCount = 0.0;
    std::int32_t values[4096];
    while (const std::size_t n = frames.next(values, std::size(values))) {
        for (std::size_t i = 0; i < n; ++i) {
            const int y = static_cast<int>(transformer.process(values[i]));
            // Summed in extended precision, rounded to double where it is stored.
            targetCount = static_cast<double>(static_cast<long double>(targetCount) + rateRatio);
            writtenCount = writtenCount + 1.0;
            emit(lowpassB.process(lowpassA.process(y)));
            while (writtenCount < targetCount) {
                writtenCount = writtenCount + 1.0;
                emit(lowpassB.process(lowpassA.process(0.0)));
            }
        }
        if (!out.ok()) return false;
        out.chunkDone();
    }
    return out.finish();
}

namespace {

constexpr char kNotPcm[] = "the format is not PCM";
constexpr std::uint32_t kMinSampleRate = 100;     // below it the transformer's length is 0
constexpr std::uint32_t kMaxSampleRate = 768000;  // keeps the transformer's sums far inside 64 bits

// The KSDATAFORMAT_SUBTYPE_* GUIDs after their leading format code.
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::string checkFormat(const InputHeader& header) {
    const WaveFormat& f = header.format;
    if (f.formatTag == 0xFFFE) {
        if (header.formatChunkSize < 40) return "the extensible format chunk is too short";
        const std::uint8_t* guid = header.formatExtension.data() + 8;  // body bytes 24 .. 39
        const std::uint32_t code = guid[0] | (guid[1] << 8) | (guid[2] << 16) |
                                   (static_cast<std::uint32_t>(guid[3]) << 24);
        if (std::memcmp(guid + 4, kSubFormatTail, sizeof kSubFormatTail) != 0) {
            return std::string(kNotPcm) + " (unknown extensible sub-format)";
        }
        if (code != 1) {
            return std::string(kNotPcm) + " (extensible sub-format " + std::to_string(code) + ")";
        }
    } else if (f.formatTag != 1) {
        return std::string(kNotPcm) + " (format tag " + std::to_string(f.formatTag) + ")";
    }
    if (f.sampleRate < kMinSampleRate) {
        return "sample rate " + std::to_string(f.sampleRate) + " Hz is below 100 Hz";
    }
    if (f.sampleRate > kMaxSampleRate) {
        return "sample rate " + std::to_string(f.sampleRate) + " Hz is above " +
               std::to_string(kMaxSampleRate) + " Hz";
    }
    if (f.channels == 0) return "the file has 0 channels";
    if (f.bitsPerSample == 0 || f.bitsPerSample > 32) {
        return std::to_string(f.bitsPerSample) + " bits per sample are not supported";
    }
    if (f.blockAlign == 0) return "the block align is 0";
    const int bytesPerSample = (f.bitsPerSample + 7) / 8;
    if (f.blockAlign < f.channels * bytesPerSample) {
        return "the block align " + std::to_string(f.blockAlign) + " is too small for " +
               std::to_string(f.channels) + " channels of " + std::to_string(f.bitsPerSample) +
               " bits";
    }
    return "";
}

// Tracks failed writes of the header, which goes straight to the sink.
class CheckedSink final : public ByteSink {
  public:
    explicit CheckedSink(ByteSink& sink) : sink_(sink) {}
    bool write(const void* src, std::size_t n) override {
        if (ok_) ok_ = sink_.write(src, n);
        return ok_;
    }
    bool flush() override {
        if (ok_) ok_ = sink_.flush();
        return ok_;
    }
    bool ok() const { return ok_; }

  private:
    ByteSink& sink_;
    bool ok_ = true;
};

ConversionSetup setupFor(const WaveFormat& f) {
    ConversionSetup setup;
    setup.sampleRate = f.sampleRate;
    // Formed in extended precision and rounded to double where it is stored; this differs
    // from a double division for some uncommon rates (10009 Hz, 44449 Hz, ...).
    setup.rateRatio =
        static_cast<double>(static_cast<long double>(streamFormat.sampleRate) / f.sampleRate);
    return setup;
}

ConversionResult convertSamples(const AcceptedInput& accepted, ByteSource& input, ByteSink& stream,
                                bool literal, const ConversionOptions& options) {
    ConversionResult result;
    result.headerLength = static_cast<std::int64_t>(accepted.streamHeader.size());
    const WaveFormat& f = accepted.format;
    const ConversionSetup setup = setupFor(f);
    SampleLayout layout;
    layout.channels = f.channels;
    layout.bytesPerSample = (f.bitsPerSample + 7) / 8;
    layout.blockAlign = f.blockAlign;
    // A frame that divides evenly holds one container per channel (24-bit samples in 4-byte
    // containers); otherwise the samples are packed at its start and the rest is padding.
    layout.stride =
        f.blockAlign % f.channels == 0 ? f.blockAlign / f.channels : layout.bytesPerSample;
    layout.eightBit = f.bitsPerSample <= 8;
    FrameReader frames(input, accepted.dataLimit, layout);
    CheckedSink sink(stream);
    StreamWriter out(sink, options.progress);
    const LoopEnd end =
        literal ? (runLiteralLoop(frames, out, setup) ? LoopEnd::done : LoopEnd::writeFailed)
                : fast::runFastLoop(frames, out, setup, options);
    result.samplesWritten = out.count();
    if (end == LoopEnd::cancelled) {
        result.status = ConversionStatus::cancelled;
        result.reason = "the conversion was stopped";
    } else if (end == LoopEnd::writeFailed || !sink.ok()) {
        result.status = ConversionStatus::writeFailed;
        result.reason = "the analysis stream could not be written completely";
    }
    return result;
}

ConversionResult convert(ByteSource& input, ByteSink& stream, bool literal,
                         const ConversionOptions& options) {
    AcceptedInput accepted;
    ConversionResult header = readInputHeader(input, accepted);
    if (header.status != ConversionStatus::converted) return header;
    if (!stream.write(accepted.streamHeader.data(), accepted.streamHeader.size())) {
        header.status = ConversionStatus::writeFailed;
        header.reason = "the analysis stream could not be written completely";
        return header;
    }
    return convertSamples(accepted, input, stream, literal, options);
}

}  // namespace
}  // namespace detail

ConversionResult readInputHeader(ByteSource& input, AcceptedInput& accepted) {
    ConversionResult result;
    MemorySink head;
    InputHeader header;
    if (std::string refusal = copyWavHeader(input, head, &detail::checkFormat, header);
        !refusal.empty()) {
        result.status = ConversionStatus::unsupported;
        result.reason = std::move(refusal);
        return result;
    }
    const WaveFormat& f = header.format;
    const detail::ConversionSetup setup = detail::setupFor(f);
    // trunc(D * rateRatio * 2 / blockAlign), left to right; nothing reads it, and beyond 32 bits
    // it is saturated.
    const long double size =
        static_cast<long double>(header.dataSize) * setup.rateRatio * 2.0L / f.blockAlign;
    const std::uint32_t sizeField =
        size >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    const std::uint8_t sizeBytes[4] = {
        static_cast<std::uint8_t>(sizeField), static_cast<std::uint8_t>(sizeField >> 8),
        static_cast<std::uint8_t>(sizeField >> 16), static_cast<std::uint8_t>(sizeField >> 24)};
    head.write(sizeBytes, 4);
    accepted.streamHeader = head.bytes();
    accepted.format = f;
    // Sample data runs to D, except when D says "unknown" (0 or 0xFFFFFFFF); reading stops at
    // the end of the file in any case.
    const std::uint32_t d = header.dataSize;
    accepted.dataLimit = d == 0 || d == 0xFFFFFFFFu ? detail::FrameReader::kToTheEnd : d;
    result.headerLength = header.headerLength;
    return result;
}

bool refusedForItsLayout(const std::string& reason) {
    return reason == kNotRiffWave || reason == kFormatNotFirst ||
           reason.starts_with(detail::kNotPcm);
}

ConversionResult convertSamples(const AcceptedInput& accepted, ByteSource& input, ByteSink& stream,
                                const ConversionOptions& options) {
    return detail::convertSamples(accepted, input, stream, false, options);
}

ConversionResult convertInput(ByteSource& input, ByteSink& stream,
                              const ConversionOptions& options) {
    return detail::convert(input, stream, false, options);
}

ConversionResult convertInputLiteral(ByteSource& input, ByteSink& stream) {
    return detail::convert(input, stream, true, {});
}

}  // namespace vokora
