// The input's own frames as mono samples: every layout the WAV reader takes, read as the
// conversion reads it (samples at the start of wider containers, padding after the last
// channel), channels averaged, full scale 1.0; whole frames only, up to the data limit.

#include "audio/mono_decode.h"

#include <gtest/gtest.h>

#include <vector>

#include "memory_io.h"
#include "test_support.h"

namespace vokora {
namespace {

using test::Bytes;

TEST(MonoDecode, EveryLayoutToTheMeanOfItsChannels) {
    struct Case {
        const char* name;
        WaveFormat format;
        Bytes frame;
        double value;
    } cases[] = {
        {"8-bit mono, unsigned", {1, 1, 8000, 0, 1, 8}, {0xC0}, 0.5},
        {"8-bit mono, lowest", {1, 1, 8000, 0, 1, 8}, {0x00}, -1.0},
        {"8-bit stereo", {1, 2, 8000, 0, 2, 8}, {0xFF, 0x80}, 127.0 / 256.0},
        {"16-bit mono", {1, 1, 8000, 0, 2, 16}, {0x00, 0xC0}, -0.5},
        {"16-bit stereo", {1, 2, 8000, 0, 4, 16}, {0x00, 0x40, 0x00, 0x20}, 0.375},
        {"24-bit mono", {1, 1, 8000, 0, 3, 24}, {0x01, 0x00, 0x80}, -1.0 + 1.0 / 8388608.0},
        {"24-bit in 32-bit containers, stereo",
         {1, 2, 8000, 0, 8, 24},
         {0x00, 0x00, 0x40, 0x99, 0x00, 0x00, 0xE0, 0x99},
         0.125},
        {"32-bit mono", {1, 1, 8000, 0, 4, 32}, {0x00, 0x00, 0x00, 0x80}, -1.0},
        {"12-bit in 16, mono", {1, 1, 8000, 0, 2, 12}, {0x10, 0x08}, 2064.0 / 32768.0},
        {"16-bit, three channels, padded frame",
         {1, 3, 8000, 0, 7, 16},
         {0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0x55},
         0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonoDecoder decoder(c.format);
        ASSERT_EQ(decoder.frameBytes(), c.frame.size());
        Bytes two = c.frame;
        two.insert(two.end(), c.frame.begin(), c.frame.end());
        float out[3] = {9.0f, 9.0f, 9.0f};
        decoder.decode(two.data(), 2, out);
        EXPECT_EQ(out[0], static_cast<float>(c.value));
        EXPECT_EQ(out[1], static_cast<float>(c.value));
        EXPECT_EQ(out[2], 9.0f);  // nothing beyond the frames asked for
    }
}

// Whole frames up to the data limit or the end of the bytes, whichever comes first; a
// trailing partial frame is dropped; the count promised only sizes the result.
TEST(MonoDecode, ReadsWholeFramesUpToTheLimit) {
    AcceptedInput accepted;
    accepted.format = {1, 2, 8000, 0, 4, 16};
    Bytes bytes;
    for (int i = 0; i < 70000; ++i)
        test::putInt(bytes, i % 2 == 0 ? 0x4000 : -0x4000, 2);  // L = 0.5, R = -0.5
    bytes.resize(bytes.size() - 1);                             // 17499 whole frames, then 3 bytes
    for (const auto& [limit, promised, frames] :
         {std::tuple{std::uint64_t{1} << 40, std::uint64_t{0}, std::size_t{34999}},
          std::tuple{std::uint64_t{4001}, std::uint64_t{20000}, std::size_t{1000}},
          std::tuple{std::uint64_t{1} << 40, std::uint64_t{5}, std::size_t{34999}}}) {
        accepted.dataLimit = limit;
        MemorySource source(bytes);
        const std::vector<float> mono = readMono(accepted, source, promised);
        ASSERT_EQ(mono.size(), frames);
        for (float v : mono)
            ASSERT_EQ(v, 0.0);
    }
}

}  // namespace
}  // namespace vokora
