// vokora-export picture as a process: argument checking and the size of what it writes.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "process_support.h"
#include "test_support.h"

namespace vokora::test {
namespace {

const std::string kExporter = VOKORA_EXPORT_PATH;
const std::string kExample = VOKORA_SOURCE_DIR "/examples/example.wav";

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const Bytes& png) {
    if (png.size() < 24) return {-1, -1};
    const auto u32 = [&](std::size_t at) {
        return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 |
               int(png[at + 3]);
    };
    return {u32(16), u32(20)};
}

TEST(ExportPicture, WritesThePaintBoxAtTheRequestedSize) {
    ScratchDir dir;
    const auto out = dir.path() / "p.png";
    ASSERT_EQ(run(kExporter, {"picture", kExample, out.string()}, dir.path()).exitCode, 0);
    EXPECT_EQ(pngSize(readFile(out)), std::make_pair(447, 383));
    const Ended ended = run(kExporter,
                            {"picture", kExample, out.string(), "--width", "800", "--height", "300",
                             "--window", "-1000000", "--tempo", "1000000", "--position", "99999999",
                             "--brightness", "-1000", "--contrast", "1000", "--fine"},
                            dir.path());
    EXPECT_EQ(ended.exitCode, 0) << ended.errorOutput;
    EXPECT_EQ(pngSize(readFile(out)), std::make_pair(800, 300));
}

// A missing or bad argument is named on one line, with the way to the help; exit code 2.
TEST(ExportPicture, MissingOrBadArgumentsAreNamedWithExitCode2) {
    ScratchDir dir;
    const std::string out = (dir.path() / "p.png").string();
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"picture"}, "picture needs IN and OUT.png"},
        {{"picture", kExample}, "picture needs IN and OUT.png"},
        {{"picture", kExample, out, "--width"}, "--width needs a value"},
        {{"picture", kExample, out, "--width", "0"}, "--width: '0'"},
        {{"picture", kExample, out, "--height", "12x"}, "--height: '12x'"},
        {{"picture", kExample, out, "--brightness", "1001"}, "--brightness: '1001'"},
        {{"picture", kExample, out, "--window", "-1000001"}, "--window: '-1000001'"},
        {{"picture", kExample, out, "--position", "-1"}, "--position: '-1'"},
        {{"picture", kExample, out, "--colour", "3"}, "unknown option '--colour'"},
        {{"painting", kExample, out}, "unknown command 'painting'"},
    };
    for (const auto& c : cases) {
        const Ended ended = run(kExporter, c.args, dir.path());
        EXPECT_EQ(ended.exitCode, 2) << c.named;
        EXPECT_EQ(ended.errorOutput.rfind("vokora-export: " + c.named, 0), 0u) << ended.errorOutput;
        EXPECT_NE(ended.errorOutput.find("\nTry 'vokora-export --help'.\n"), std::string::npos)
            << ended.errorOutput;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ExportPicture, AnInputThatCannotBeShownLeavesNoPicture) {
    ScratchDir dir;
    const auto text = dir.write("text.wav", Bytes{'n', 'o', 'p', 'e'});
    const auto out = dir.path() / "p.png";
    // The temporary stream goes to TMPDIR.
    const Ended ended = run(kExporter, {"picture", text.string(), out.string()}, dir.path(),
                            {"TMPDIR=" + dir.path().string()});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_NE(ended.errorOutput.find(text.string()), std::string::npos) << ended.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(streamFiles(dir.path()).empty());
}

TEST(ExportPicture, AnOutputThatIsNotARegularFileIsLeftAlone) {
    ScratchDir dir;
    const auto fifo = dir.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder.png";
    std::filesystem::create_directory(folder);
    const struct {
        std::filesystem::path out;
        std::string reason;
    } cases[] = {{fifo, "is not a regular file"}, {folder, "is a directory"}};
    for (const auto& c : cases) {
        const Ended ended = run(kExporter, {"picture", kExample, c.out.string()}, dir.path(),
                                {"TMPDIR=" + dir.path().string()});
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_EQ(ended.errorOutput, "vokora-export: " + c.out.string() + ": " + c.reason + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(streamFiles(dir.path()).empty());
}

}  // namespace
}  // namespace vokora::test
