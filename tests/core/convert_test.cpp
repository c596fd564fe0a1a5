#include "audio/convert.h"
#include "memory_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace vokora {
namespace {

using test::Bytes;
using test::FormatBody;

struct Converted {
    ConversionResult result;
    Bytes stream;
    std::vector<std::int16_t> samples;  // from the header length H on
};

Converted convertBytes(const Bytes& wav) {
    MemorySource in(wav);
    MemorySink out;
    Converted c;
    c.result = convertInput(in, out);
    c.stream = out.bytes();
    if (c.result.status == ConversionStatus::converted) {
        for (std::size_t at = c.result.headerLength; at + 1 < c.stream.size(); at += 2) {
            c.samples.push_back(static_cast<std::int16_t>(c.stream[at] | (c.stream[at + 1] << 8)));
        }
        EXPECT_EQ(static_cast<std::int64_t>(c.samples.size()), c.result.samplesWritten);
        EXPECT_EQ(c.stream.size() - c.result.headerLength, 2 * c.samples.size());
    }
    return c;
}

Bytes frameOf(std::initializer_list<std::int64_t> samples, int bytesPerSample) {
    Bytes frame;
    for (std::int64_t s : samples)
        test::putInt(frame, s, bytesPerSample);
    return frame;
}

Bytes withFormatBody(const Bytes& body, const Bytes& samples) {
    return test::RiffBuilder().chunk("fmt ", body).chunk("data", samples).bytes();
}

void expectSettlesAt(const std::vector<std::int16_t>& samples, int value, std::size_t last) {
    ASSERT_GE(samples.size(), last);
    for (std::size_t i = samples.size() - last; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], value) << "sample " << i << " of " << samples.size();
    }
}

// Constant inputs: the transformer doubles the constant x, the filters' gain is 1 - 1.4e-9 and
// the level is restored, so a steady x ends at trunc(2x * (1 - 1.4e-9)) = 2x - 1.
struct ConstantCase {
    const char* name;
    Bytes wav;
    std::size_t expectedCount;
    int settle;
};

// Test names carry the case; gtest prints only the name.
void PrintTo(const ConstantCase& c, std::ostream* os) {
    *os << c.name;
}

class ConstantInput : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantInput, SettlesAtTheStatedValue) {
    const ConstantCase& c = GetParam();
    const Converted out = convertBytes(c.wav);
    ASSERT_EQ(out.result.status, ConversionStatus::converted) << out.result.reason;
    EXPECT_EQ(out.samples.size(), c.expectedCount);
    expectSettlesAt(out.samples, c.settle, 500);
}

Bytes constantWav(FormatBody f, const Bytes& frame, std::size_t frames) {
    return test::pcmWav(f, test::repeatFrame(frame, frames));
}

const FormatBody kMono16{.sampleRate = 8000};
const FormatBody kMono8{.sampleRate = 8000, .bitsPerSample = 8};

INSTANTIATE_TEST_SUITE_P(
    StatedFigures, ConstantInput,
    testing::Values(
        ConstantCase{"Mono16At8000", constantWav(kMono16, frameOf({4000}, 2), 2000), 12000, 1999},
        ConstantCase{"Mono16At48000", constantWav({.sampleRate = 48000}, frameOf({4000}, 2), 2000),
                     2000, 1999},
        ConstantCase{
            "Stereo16At8000",
            constantWav({.channels = 2, .sampleRate = 8000}, frameOf({4000, 4000}, 2), 2000), 12000,
            1999},
        ConstantCase{"Byte128", constantWav(kMono8, {128}, 2000), 12000, 0},
        ConstantCase{"Byte200", constantWav(kMono8, {200}, 2000), 12000, 23039},
        ConstantCase{"Byte255Clips", constantWav(kMono8, {255}, 2000), 12000, 32767},
        // No zeros inserted at 96000 Hz: one sample per frame, the filter output times 0.5.
        ConstantCase{"Mono16At96000", constantWav({.sampleRate = 96000}, frameOf({4000}, 2), 3000),
                     3000, 999}),
    [](const testing::TestParamInfo<ConstantCase>& info) { return info.param.name; });

// Layouts beyond 8-bit and 16-bit mono or stereo: channels are mixed to one value on the mono
// scale, wider samples keep the top 16 bits of their container, extensible PCM is PCM, frames
// that divide evenly hold one container per channel.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConstantInput,
    testing::Values(
        ConstantCase{
            "StereoUnequal",
            constantWav({.channels = 2, .sampleRate = 8000}, frameOf({3000, 5000}, 2), 2000), 12000,
            1999},
        ConstantCase{
            "ThreeChannels16",
            constantWav({.channels = 3, .sampleRate = 8000}, frameOf({3000, 4000, 5000}, 2), 2000),
            12000, 1999},
        ConstantCase{"ThreeChannels8",
                     constantWav({.channels = 3, .sampleRate = 8000, .bitsPerSample = 8},
                                 {200, 200, 200}, 2000),
                     12000, 23039},
        ConstantCase{"Mono24",
                     constantWav({.sampleRate = 8000, .bitsPerSample = 24},
                                 frameOf({4000 * 256 + 0x7F}, 3), 2000),
                     12000, 1999},
        ConstantCase{"Mono24Negative",
                     constantWav({.sampleRate = 8000, .bitsPerSample = 24},
                                 frameOf({-4000 * 256 + 0x80}, 3), 2000),
                     12000, -1999},
        ConstantCase{"Stereo32",
                     constantWav({.channels = 2, .sampleRate = 8000, .bitsPerSample = 32},
                                 frameOf({4000 * 65536 + 0x7FFF, 4000 * 65536}, 4), 2000),
                     12000, 1999},
        ConstantCase{
            "PaddedFrames",
            constantWav({.sampleRate = 8000, .blockAlign = 4}, frameOf({4000, -1}, 2), 2000), 12000,
            1999},
        // 24-bit samples in 4-byte containers, each in the low three bytes of its own.
        ConstantCase{
            "Stereo24In4ByteContainers",
            constantWav({.channels = 2, .sampleRate = 8000, .bitsPerSample = 24, .blockAlign = 8},
                        frameOf({3000 * 256 + 0x7F, 5000 * 256}, 4), 2000),
            12000, 1999},
        ConstantCase{
            "ThreeChannels24In4ByteContainersNegative",
            constantWav({.channels = 3, .sampleRate = 8000, .bitsPerSample = 24, .blockAlign = 12},
                        frameOf({-3000 * 256, -4000 * 256, -5000 * 256}, 4), 2000),
            12000, -1999},
        ConstantCase{"ExtensibleMono16",
                     withFormatBody(test::extensibleFormatBytes(1, 8000, 16, 1),
                                    test::repeatFrame(frameOf({4000}, 2), 2000)),
                     12000, 1999},
        ConstantCase{"ExtensibleStereo24",
                     withFormatBody(test::extensibleFormatBytes(2, 8000, 24, 1),
                                    test::repeatFrame(frameOf({4000 * 256, 4000 * 256}, 3), 2000)),
                     12000, 1999}),
    [](const testing::TestParamInfo<ConstantCase>& info) { return info.param.name; });

TEST(Conversion, SampleCountsFollowTheRateRatio) {
    // ceil(3000 * 48000 / 44100) = 3266.
    EXPECT_EQ(
        convertBytes(constantWav({.sampleRate = 44100}, frameOf({4000}, 2), 3000)).samples.size(),
        3266u);
    // One frame at 8000 Hz: six samples, all 0 (the transformer's first output is 0).
    EXPECT_EQ(convertBytes(constantWav(kMono16, frameOf({4000}, 2), 1)).samples,
              std::vector<std::int16_t>(6, 0));
    // At the lowest rate taken, 100 Hz, the transformer's length is 1 and each frame gives 480.
    EXPECT_EQ(convertBytes(constantWav({.sampleRate = 100}, frameOf({4000}, 2), 2)).samples,
              std::vector<std::int16_t>(960, 0));
    // A trailing partial frame is dropped: ten stereo frames and two bytes give 60 samples.
    Bytes tenAndAHalf = test::repeatFrame(frameOf({4000, 4000}, 2), 10);
    tenAndAHalf.insert(tenAndAHalf.end(), {0x12, 0x34});
    EXPECT_EQ(
        convertBytes(test::pcmWav({.channels = 2, .sampleRate = 8000}, tenAndAHalf)).samples.size(),
        60u);
}

TEST(Conversion, ASineOf1000HzComesOutWithThePassBandGain) {
    Bytes samples;
    for (int i = 0; i < 8000; ++i) {
        test::putInt(samples, std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * i / 8.0)), 2);
    }
    const Converted out = convertBytes(test::pcmWav(kMono16, samples));
    ASSERT_EQ(out.samples.size(), 48000u);
    // x amplitude 4000, +0.89 dB of pass-band gain at 1000 Hz.
    const auto [lo, hi] = std::minmax_element(out.samples.begin() + 4800, out.samples.end());
    EXPECT_NEAR(*hi, 4430, 10);
    EXPECT_NEAR(*lo, -4430, 10);
}

// The canonical stream for 2000 frames of 4000 at 8000 Hz, to compare others with.
const Bytes kCanonicalFrames = test::repeatFrame(frameOf({4000}, 2), 2000);
const Bytes kCanonicalWav = test::pcmWav(kMono16, kCanonicalFrames);

TEST(Conversion, TheStreamHeaderRepeatsTheInputsAndCarriesTheConvertedDataSize) {
    const Converted out = convertBytes(kCanonicalWav);
    ASSERT_EQ(out.result.headerLength, 44);
    Bytes expected = {'R', 'I', 'F', 'F'};
    test::putU32(expected, 4000 + 36);
    for (char ch : std::string("WAVEfmt "))
        expected.push_back(static_cast<std::uint8_t>(ch));
    test::putU32(expected, 16);
    for (std::uint8_t b : {0x01, 0x00, 0x01, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00,
                           0x02, 0x00, 0x10, 0x00}) {
        expected.push_back(b);
    }
    for (char ch : std::string("data"))
        expected.push_back(static_cast<std::uint8_t>(ch));
    test::putU32(expected, 24000);  // 4000 * 6 * 2 / 2
    EXPECT_EQ(Bytes(out.stream.begin(), out.stream.begin() + 44), expected);
}

// Inputs whose samples are kCanonicalFrames, in other containers: the same samples come out,
// from the stream's true header length H.
struct ContainerCase {
    const char* name;
    Bytes wav;
    std::int64_t headerLength;
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

class SameSamples : public testing::TestWithParam<ContainerCase> {};

TEST_P(SameSamples, AsTheCanonicalInput) {
    const ContainerCase& c = GetParam();
    const Converted expected = convertBytes(kCanonicalWav);
    const Converted out = convertBytes(c.wav);
    ASSERT_EQ(out.result.status, ConversionStatus::converted) << out.result.reason;
    EXPECT_EQ(out.result.headerLength, c.headerLength);
    EXPECT_EQ(out.samples, expected.samples);
}

Bytes oddFact() {
    Bytes body(70001);
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i);
    return body;
}

Bytes withTrailer(Bytes frames, std::uint32_t dataSize) {
    return test::RiffBuilder()
        .chunk("fmt ", test::formatBytes(kMono16))
        .chunkWithSize("data", dataSize, frames)
        .chunk("LIST", Bytes(301, 0x55))
        .bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Containers, SameSamples,
    testing::Values(
        ContainerCase{"FormatChunkOf18",
                      test::RiffBuilder()
                          .chunk("fmt ",
                                 [] {
                                     Bytes b = test::formatBytes(kMono16);
                                     b.insert(b.end(), {0, 0});
                                     return b;
                                 }())
                          .chunk("data", kCanonicalFrames)
                          .bytes(),
                      46},
        // Chunks other than the first fact chunk are skipped, odd sizes with their pad byte;
        // the fact chunk is copied whole however long it is.
        ContainerCase{"SkippedChunksAndALargeFact",
                      test::RiffBuilder()
                          .chunk("fmt ", test::formatBytes(kMono16))
                          .chunk("LIST", Bytes(33, 'L'))
                          .chunk("fact", oddFact())
                          .chunk("JUNK", Bytes(8, 'J'))
                          .chunk("fact", Bytes(4, 'F'))
                          .chunk("bext", Bytes(3, 'B'))
                          .chunk("data", kCanonicalFrames)
                          .bytes(),
                      44 + 8 + 70002},
        // The data size D bounds the samples: a chunk after the data is not converted.
        ContainerCase{"ChunkAfterTheData", withTrailer(kCanonicalFrames, 4000), 44},
        // A D that runs past the end of the file reads to the end.
        ContainerCase{"DataSizePastTheEnd",
                      test::RiffBuilder()
                          .chunk("fmt ", test::formatBytes(kMono16))
                          .chunkWithSize("data", 1000000, kCanonicalFrames)
                          .bytes(),
                      44},
        // D = 0 and 0xFFFFFFFF (sizes left unknown by streaming writers): to the end of the file.
        ContainerCase{"DataSizeZero",
                      test::RiffBuilder()
                          .chunk("fmt ", test::formatBytes(kMono16))
                          .chunkWithSize("data", 0, kCanonicalFrames)
                          .bytes(),
                      44},
        ContainerCase{"DataSizeAllOnes",
                      test::RiffBuilder()
                          .chunk("fmt ", test::formatBytes(kMono16))
                          .chunkWithSize("data", 0xFFFFFFFF, kCanonicalFrames)
                          .bytes(),
                      44}),
    [](const testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

TEST(Conversion, SkippedChunksLeaveAWellFormedHeaderAndTheDataSizeSaturates) {
    const Bytes wav = test::RiffBuilder()
                          .chunk("fmt ", test::formatBytes(kMono16))
                          .chunk("LIST", Bytes(33, 'L'))
                          .chunkWithSize("data", 0xFFFFFFFF, kCanonicalFrames)
                          .bytes();
    const Converted out = convertBytes(wav);
    ASSERT_EQ(out.result.headerLength, 44);
    // ... "fmt " 16 <streamFormat> "data" <size>: the LIST chunk is not copied, and the size,
    // 0xFFFFFFFF * 6 * 2 / 2, is stored as 0xFFFFFFFF.
    EXPECT_EQ(Bytes(out.stream.begin() + 36, out.stream.begin() + 44),
              (Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Conversion, ReadingStopsAtTheDataSizeInWholeFrames) {
    // D = 5 bytes of 16-bit mono: two whole frames.
    EXPECT_EQ(convertBytes(withTrailer(kCanonicalFrames, 5)).samples.size(), 12u);
}

struct RefusalCase {
    const char* name;
    Bytes wav;
    std::string reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheReason) {
    const Converted out = convertBytes(GetParam().wav);
    EXPECT_EQ(out.result.status, ConversionStatus::unsupported);
    EXPECT_EQ(out.result.reason, GetParam().reason);
}

Bytes formatOnly(const Bytes& body) {
    return test::RiffBuilder().chunk("fmt ", body).chunk("data", frameOf({1, 2}, 2)).bytes();
}

Bytes cutAfter(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusal,
    testing::Values(
        RefusalCase{"Rifx", test::RiffBuilder().riffTag("RIFX").bytes(), "not a RIFF WAVE file"},
        RefusalCase{"NotWave",
                    {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'},
                    "not a RIFF WAVE file"},
        RefusalCase{
            "FormatNotFirst",
            test::RiffBuilder().chunk("JUNK", {}).chunk("fmt ", test::formatBytes(kMono16)).bytes(),
            "the format chunk is not the first chunk"},
        RefusalCase{"CutBeforeTheFormatBody", cutAfter(kCanonicalWav, 20),
                    "the file ends inside its header"},
        RefusalCase{"CutInsideTheFormatBody", cutAfter(kCanonicalWav, 30),
                    "the file ends inside its header"},
        RefusalCase{"ShortFormatChunk", test::RiffBuilder().chunk("fmt ", Bytes(14, 1)).bytes(),
                    "the format chunk is too short (14 bytes)"},
        RefusalCase{"NoDataChunk", cutAfter(kCanonicalWav, 36), "the file has no data chunk"},
        RefusalCase{"Float", formatOnly(test::formatBytes({.formatTag = 3, .bitsPerSample = 32})),
                    "the format is not PCM (format tag 3)"},
        RefusalCase{"ExtensibleFloat", formatOnly(test::extensibleFormatBytes(1, 8000, 32, 3)),
                    "the format is not PCM (extensible sub-format 3)"},
        RefusalCase{"RateZero", formatOnly(test::formatBytes({.sampleRate = 0})),
                    "sample rate 0 Hz is below 100 Hz"},
        RefusalCase{"Rate99", formatOnly(test::formatBytes({.sampleRate = 99})),
                    "sample rate 99 Hz is below 100 Hz"},
        RefusalCase{"RateAbsurd", formatOnly(test::formatBytes({.sampleRate = 4000000000u})),
                    "sample rate 4000000000 Hz is above 768000 Hz"},
        RefusalCase{"NoChannels", formatOnly(test::formatBytes({.channels = 0, .blockAlign = 2})),
                    "the file has 0 channels"},
        RefusalCase{"BlockAlignZero", formatOnly([] {
                        Bytes b = test::formatBytes(kMono16);
                        b[12] = b[13] = 0;
                        return b;
                    }()),
                    "the block align is 0"},
        RefusalCase{"BlockAlignTooSmall",
                    formatOnly(test::formatBytes({.channels = 2, .blockAlign = 2})),
                    "the block align 2 is too small for 2 channels of 16 bits"},
        RefusalCase{"SixtyFourBits", formatOnly(test::formatBytes({.bitsPerSample = 64})),
                    "64 bits per sample are not supported"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A sink that takes `room` bytes and then fails, like a full disk.
class FullSink final : public ByteSink {
  public:
    explicit FullSink(std::size_t room) : room_(room) {}
    bool write(const void*, std::size_t n) override {
        if (n > room_) return false;
        room_ -= n;
        return true;
    }

  private:
    std::size_t room_;
};

TEST(Conversion, AWriteErrorIsReported) {
    for (std::size_t room : {10u, 44u, 20000u}) {
        MemorySource in(kCanonicalWav);
        FullSink sink(room);
        EXPECT_EQ(convertInput(in, sink).status, ConversionStatus::writeFailed) << room;
    }
}

}  // namespace
}  // namespace vokora
