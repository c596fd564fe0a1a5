#include "audio/mono_decode.h"

#include <algorithm>

#include "audio/open_input.h"

namespace vokora {

MonoDecoder::MonoDecoder(const WaveFormat& format) : layout_(sampleLayoutOf(format)) {}

void MonoDecoder::decode(const std::uint8_t* frames, std::size_t count, float* out) const {
    const int channels = layout_.channels;
    const double scale = 1.0 / channels;
    for (std::size_t i = 0; i < count; ++i, frames += layout_.blockAlign) {
        double sum = 0.0;
        const std::uint8_t* sample = frames;
        for (int c = 0; c < channels; ++c, sample += layout_.stride) {
            sum += layout_.eightBit ? (sample[0] - 128) / 128.0
                                    : top32Bits(sample, layout_.bytesPerSample) / 2147483648.0;
        }
        out[i] = static_cast<float>(sum * scale);
    }
}

std::vector<float> readMono(const AcceptedInput& accepted, ByteSource& samples,
                            std::uint64_t expectedFrames) {
    const MonoDecoder decoder(accepted.format);
    const std::size_t frameBytes = decoder.frameBytes();
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(1, 65536 / frameBytes) * frameBytes);
    // Sized once for the frames promised (growing a long sound's vector step by step costs
    // more than decoding it), trimmed to those that came.
    std::vector<float> out(
        static_cast<std::size_t>(std::min<std::uint64_t>(expectedFrames, 1ull << 32)));
    std::size_t count = 0;
    std::uint64_t left = accepted.dataLimit;
    std::size_t held = 0;  // bytes of a partial frame kept at the buffer's start
    while (left != 0) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - held, left));
        const std::size_t got = samples.read(buffer.data() + held, want);
        left -= got;
        held += got;
        const std::size_t frames = held / frameBytes;
        if (out.size() < count + frames) out.resize(std::max(count + frames, 2 * out.size()));
        decoder.decode(buffer.data(), frames, out.data() + count);
        count += frames;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes),
                  buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin());
        held -= frames * frameBytes;
        if (got < want) break;
    }
    out.resize(count);
    return out;
}

MonoInput readMonoInput(const std::string& path) {
    MonoInput out;
    const std::unique_ptr<OpenedInputFile> input = OpenedInputFile::open(path, out.refusal);
    if (!input) return out;
    const OpenedInput& opened = input->opened;
    out.rate = opened.accepted.format.sampleRate;
    out.samples = readMono(opened.accepted, *opened.samples, opened.expectedFrames);
    return out;
}

}  // namespace vokora
