// Every broken input of the table, through the path the viewer and the exporter take (an
// InputFile and convertToStreamFile into a directory of its own): a valid stream, the same as
// the literal conversion's, or the table's one-line reason; never a file left behind.

#include <gtest/gtest.h>

#include "audio/convert.h"
#include "audio/convert_file.h"
#include "broken_inputs.h"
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
        const InputFile input(path.string());
        if (c.kind != test::BrokenInput::Kind::file) {
            EXPECT_LT(input.fd(), 0);
            EXPECT_EQ(input.describeError(), c.error);
            continue;
        }
        ASSERT_GE(input.fd(), 0);
        StreamFile stream = convertToStreamFile(input.fd(), work.string());
        EXPECT_EQ(stream.createError, "");
        if (c.error.empty()) {
            ASSERT_TRUE(stream.file.has_value()) << stream.conversion.reason;
            EXPECT_EQ(stream.conversion.status, ConversionStatus::converted);
            MemorySource source(c.bytes);
            MemorySink literal;
            const ConversionResult expected = convertInputLiteral(source, literal);
            const test::Bytes written = test::readFile(stream.file->path());
            EXPECT_EQ(written, literal.bytes());
            EXPECT_EQ(stream.conversion.headerLength, expected.headerLength);
            EXPECT_EQ(static_cast<std::int64_t>(written.size()),
                      expected.headerLength + 2 * expected.samplesWritten);
        } else {
            EXPECT_FALSE(stream.file.has_value());
            EXPECT_EQ(stream.conversion.status, ConversionStatus::unsupported);
            EXPECT_EQ(stream.conversion.reason, c.error);
        }
        stream.file.reset();
        EXPECT_TRUE(std::filesystem::is_empty(work));
    }
}

}  // namespace
}  // namespace vokora
