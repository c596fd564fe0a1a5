// Every broken input of the table, through the path the viewer and the exporter take
// (openAnalysisStream into a directory of its own): a valid stream, the same as the literal
// conversion's and read from its first sample, or the table's one-line reason; never a file
// left behind.

#include <gtest/gtest.h>

#include "audio/analysis_stream.h"
#include "audio/convert.h"
#include "broken_inputs.h"
#include "memory_io.h"
#include "test_support.h"

namespace vokora {
namespace {

TEST(BrokenInputs, GiveAValidStreamOrTheirReasonAndLeaveNoFile) {
    test::ScratchDir dir;
    const auto work = dir.path() / "work";
    std::filesystem::create_directory(work);
    for (const test::BrokenInput& c : test::brokenInputs()) {
        SCOPED_TRACE(c.name);
        const auto path = test::makeBrokenInput(dir.path(), c.name, c);
        OpenedStream opened = openAnalysisStream(path.string(), work.string());
        if (c.kind != test::BrokenInput::Kind::file) {
            EXPECT_FALSE(opened.stream.has_value());
            EXPECT_EQ(opened.refusal.kind, StreamRefusal::Kind::notRegular);
            EXPECT_EQ(opened.refusal.reason, c.error);
        } else if (c.error.empty()) {
            ASSERT_TRUE(opened.stream.has_value()) << opened.refusal.reason;
            MemorySource source(c.bytes);
            MemorySink literal;
            const ConversionResult expected = convertInputLiteral(source, literal);
            const test::Bytes written = test::readAll(opened.stream->file.fd());
            EXPECT_EQ(written, literal.bytes());
            // The reader starts at the first sample, after a header of any length.
            const StreamReader& reader = opened.stream->reader;
            EXPECT_EQ(reader.sampleCount(), expected.samplesWritten);
            if (reader.sampleCount() > 0) {
                std::int16_t first = 0;
                ASSERT_EQ(reader.read(0, std::span(&first, 1)), 1u);
                const std::size_t at = static_cast<std::size_t>(expected.headerLength);
                EXPECT_EQ(first, static_cast<std::int16_t>(written[at] | (written[at + 1] << 8)));
            }
        } else {
            EXPECT_FALSE(opened.stream.has_value());
            EXPECT_EQ(opened.refusal.kind, StreamRefusal::Kind::unsupported);
            EXPECT_EQ(opened.refusal.reason, c.error);
        }
        opened.stream.reset();
        EXPECT_TRUE(std::filesystem::is_empty(work));
    }
}

}  // namespace
}  // namespace vokora
