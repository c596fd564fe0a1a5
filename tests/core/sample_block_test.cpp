#include "analysis/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stream_fixture.h"

namespace vokora {
namespace {

constexpr std::int16_t kGuard = 0x7777;  // around the block, must survive every read

// Stream sample s holds a value that names it: 1000 + s (never 0, never the guard).
std::vector<std::int16_t> namedSamples(int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s)
        samples[s] = static_cast<std::int16_t>(1000 + s);
    return samples;
}

// What entry k must hold: stream sample trunc(P) - W + k, or 0 outside the stream.
std::int16_t expectedEntry(double position, int margin, long long k, long long count) {
    const long long s = static_cast<long long>(std::trunc(position)) - margin + k;
    return s >= 0 && s < count ? static_cast<std::int16_t>(1000 + s) : 0;
}

struct Case {
    const char* name;
    double position;  // P
    int margin;       // W
    int span;         // the block holds 2W + span entries
    int firstSample;  // entry that holds stream sample 0, -1 when none does
};

// A 500-sample stream.
const Case kCases[] = {
    {"P = 0, W = 8192: entries 0..8191 are 0, entry 8192 is sample 0", 0.0, 8192, 0, 8192},
    {"P = 100.5, W = 1000: entries 0..899 are 0", 100.5, 1000, 300, 900},
    // trunc(P - W) would be 0 here and start the block a sample early.
    {"W - 1 < P < W", 999.5, 1000, 0, 1},
    {"P = W - 1", 999.0, 1000, 0, 1},
    {"P = W", 1000.0, 1000, 0, 0},
    {"P just above W", 1000.75, 1000, 0, 0},
    {"block inside the stream", 250.9, 100, 40, -1},
    {"tail past the end of the stream", 400.0, 100, 150, -1},
    {"position at the end of the stream", 500.0, 100, 0, -1},
    {"position far past the end", 1e9, 100, 10, -1},
    {"negative position", -20.7, 50, 30, 70},
    {"the longest margin on a short stream", 0.0, 60531, 1000, 60531},
    {"no margin", 10.0, 0, 5, -1},
    {"a single entry", 3.0, 0, 1, -1},
};

TEST(SampleBlock, EntryKHoldsStreamSampleTruncPMinusWPlusKOrZero) {
    test::ScratchDir dir;
    const int count = 500;
    const StreamReader stream = test::openStream(dir, namedSamples(count));
    ASSERT_EQ(stream.sampleCount(), count);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<std::size_t>(2 * c.margin + c.span);
        std::vector<std::int16_t> memory(size + 2, kGuard);
        const std::span<std::int16_t> block(memory.data() + 1, size);
        fillSampleBlock(stream, c.position, c.margin, block);
        ASSERT_EQ(memory.front(), kGuard);
        ASSERT_EQ(memory.back(), kGuard);
        for (std::size_t k = 0; k < size; ++k) {
            ASSERT_EQ(block[k], expectedEntry(c.position, c.margin, k, count)) << "entry " << k;
        }
        if (c.firstSample >= 0) {
            EXPECT_EQ(block[c.firstSample], 1000);
            if (c.firstSample > 0) {
                EXPECT_EQ(block[c.firstSample - 1], 0);
            }
        }
    }
}

TEST(SampleBlock, ReadsFromTheStreamsTrueHeaderLengthAndKeepsNoStaleEntries) {
    test::ScratchDir dir;
    const StreamReader stream = test::openStream(dir, namedSamples(300), 58);
    ASSERT_EQ(stream.sampleCount(), 300);
    std::vector<std::int16_t> block(120, kGuard);  // stale contents of an earlier view
    fillSampleBlock(stream, 250.0, 50, block);
    EXPECT_EQ(block[0], 1200);
    EXPECT_EQ(block[99], 1299);
    EXPECT_EQ(block[100], 0);
    EXPECT_EQ(block[119], 0);
}

TEST(SampleBlock, ReadsSilenceWhereThereIsNothingToRead) {
    test::ScratchDir dir;
    const StreamReader empty = test::openStream(dir, {}, 44, "empty");
    const StreamReader closed;
    const StreamReader stream = test::openStream(dir, namedSamples(10), 44, "short");
    struct Case {
        const char* name;
        const StreamReader& stream;
        double position;
    };
    const Case cases[] = {
        {"empty stream", empty, 0.0},
        {"closed stream", closed, 0.0},
        {"not a number", stream, std::numeric_limits<double>::quiet_NaN()},
        {"infinite", stream, std::numeric_limits<double>::infinity()},
        {"far before the start", stream, -1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> block(40, kGuard);
        fillSampleBlock(c.stream, c.position, 20, block);
        for (std::int16_t v : block)
            ASSERT_EQ(v, 0);
    }
    std::vector<std::int16_t> none;
    fillSampleBlock(stream, 0.0, 0, none);  // an empty block reads nothing
}

}  // namespace
}  // namespace vokora
