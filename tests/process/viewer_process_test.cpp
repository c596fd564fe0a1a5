// The viewer as a whole process: start-up failures end with one clear line and exit code 1,
// and no way out leaves the temporary analysis file behind.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "process_support.h"
#include "test_support.h"

namespace vokora::test {
namespace {

const std::string kViewer = VOKORA_VIEWER;
const std::string kExample = VOKORA_SOURCE_DIR "/examples/example.wav";

std::vector<std::string> offscreen(const ScratchDir& dir) {
    return offscreenEnvironment(dir.path());
}

int lineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(ViewerProcess, InputsThatCannotBeShownEndWithOneLineAndExitCode1) {
    ScratchDir dir;
    const auto text = dir.write("text.wav", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    std::filesystem::create_directory(dir.path() / "folder.wav");
    const auto fifo = dir.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string name, input, expected;
    } cases[] = {
        {"missing", (dir.path() / "absent.wav").string(), "Cannot open input file.\n"},
        {"not a WAV file", text.string(), "vokora: " + text.string() + ": "},
        {"directory", (dir.path() / "folder.wav").string(), "is a directory"},
        {"FIFO", fifo.string(), "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = run(kViewer, {c.input}, dir.path(), offscreen(dir));
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_NE(ended.errorOutput.find(c.expected), std::string::npos) << ended.errorOutput;
        EXPECT_EQ(lineCount(ended.errorOutput), 1) << ended.errorOutput;
        EXPECT_TRUE(streamFiles(dir.path()).empty());
    }
}

TEST(ViewerProcess, AWorkingDirectoryThatIsNotWritableIsNamedAsTheCause) {
    ScratchDir dir;
    std::filesystem::path cwd = dir.path() / "locked";
    std::filesystem::create_directory(cwd);
    std::filesystem::permissions(
        cwd, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root may write anywhere; /proc refuses new files even to root.
    if (::geteuid() == 0) cwd = "/proc";
    const Ended ended = run(kViewer, {kExample}, cwd, offscreen(dir));
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_NE(ended.errorOutput.find("working directory"), std::string::npos) << ended.errorOutput;
    EXPECT_EQ(lineCount(ended.errorOutput), 1) << ended.errorOutput;
}

TEST(ViewerProcess, SignalsWhileTheWindowIsShownRemoveTheStreamFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        ScratchDir dir;
        Child viewer(kViewer, {kExample}, dir.path(), offscreen(dir));
        // The stream file appears during the conversion; once its size stays put the window
        // is up.
        std::uintmax_t lastSize = 0;
        int steady = 0;
        ASSERT_TRUE(eventually([&] {
            const auto files = streamFiles(dir.path());
            if (files.size() != 1) return false;
            std::error_code ec;
            const auto size = std::filesystem::file_size(dir.path() / files[0], ec);
            steady = (!ec && size == lastSize && size > 44) ? steady + 1 : 0;
            lastSize = size;
            return steady >= 10;
        }));
        viewer.kill(sig);
        const Ended ended = viewer.wait();
        EXPECT_EQ(ended.signal, sig);
        EXPECT_TRUE(streamFiles(dir.path()).empty());
    }
}

}  // namespace
}  // namespace vokora::test
