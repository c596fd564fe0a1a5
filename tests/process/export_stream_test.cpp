// vokora-export stream as a process: exit codes, messages, and no OUT or temporary file left
// behind on failure.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/convert.h"
#include "memory_io.h"
#include "process_support.h"
#include "test_support.h"

namespace vokora {
namespace {

using test::Bytes;

struct RunOptions {
    std::uint64_t fileSizeLimit = 0;  // for the child, 0 = none
    // Called with the child's pid while it runs; the child is then waited for.
    std::function<void(pid_t)> whileRunning;
};

test::Ended runExport(const std::vector<std::string>& args, const test::ScratchDir& dir,
                      const RunOptions& options = {}) {
    std::vector<std::string> all{"stream"};
    all.insert(all.end(), args.begin(), args.end());
    test::ChildLimits limits;
    limits.fileSize = options.fileSizeLimit;
    test::Child child(VOKORA_EXPORT_PATH, all, dir.path(), {}, limits);
    if (options.whileRunning) options.whileRunning(child.pid());
    return child.wait();
}

Bytes speechWav(std::size_t frames, std::uint32_t rate = 8000) {
    Bytes samples;
    for (std::size_t i = 0; i < frames; ++i) {
        test::putInt(samples, static_cast<std::int64_t>((i * 7919) % 20000) - 10000, 2);
    }
    return test::pcmWav({.sampleRate = rate}, samples);
}

// The stream being written: without a name, or where the file system has no files without a
// name, named "TMP" plus six characters beside the output.
bool hasTemporaryFile(const test::ScratchDir& dir, pid_t pid) {
    for (const std::string& name : dir.entries()) {
        if (name.rfind("TMP", 0) == 0) return true;
    }
    return !test::unnamedFiles(pid).empty();
}

TEST(ExportStream, WritesTheStreamOfConvertInput) {
    test::ScratchDir dir;
    const Bytes wav = speechWav(4000);
    const auto in = dir.write("in.wav", wav);
    const std::string out = (dir.path() / "out.stream").string();
    const test::Ended run = runExport({in.string(), out}, dir);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    MemorySource source(wav);
    MemorySink expected;
    ASSERT_EQ(convertInput(source, expected).status, ConversionStatus::converted);
    EXPECT_EQ(test::readFile(out), expected.bytes());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "out.stream"}));
}

struct FailureCase {
    const char* name;
    Bytes input;               // written as in.wav unless empty
    std::string inName;        // the input argument, relative to the scratch directory
    std::string outName;       // the output argument, relative to the scratch directory
    std::string message;       // the whole stderr line after "vokora-export: "
    bool aboutOutput = false;  // the line names the output, not the input
};

// Test names carry the case; gtest prints only the name.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailure, ExitsWithOneAndLeavesNoFile) {
    const FailureCase& c = GetParam();
    test::ScratchDir dir;
    if (!c.input.empty()) dir.write("in.wav", c.input);
    ::mkdir((dir.path() / "a-directory").c_str(), 0700);
    ::mkfifo((dir.path() / "a-fifo").c_str(), 0600);
    dir.write("out.stream", Bytes{'o', 'l', 'd'});
    const std::vector<std::string> before = dir.entries();

    const std::string in = (dir.path() / c.inName).string();
    const std::string out = (dir.path() / c.outName).string();
    const test::Ended run = runExport({in, out}, dir);
    EXPECT_EQ(run.exitCode, 1);
    const std::string& named = c.aboutOutput ? out : in;
    EXPECT_EQ(run.errorOutput, "vokora-export: " + named + ": " + c.message + "\n");
    EXPECT_EQ(dir.entries(), before);
    // Nothing was put in their place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a-directory"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "a-fifo"));
    EXPECT_EQ(test::readFile(dir.path() / "out.stream"), (Bytes{'o', 'l', 'd'}));
    if (!c.input.empty()) {
        EXPECT_EQ(test::readFile(dir.path() / "in.wav"), c.input);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportFailure,
    testing::Values(
        FailureCase{"Missing",
                    {},
                    "missing.wav",
                    "out.stream",
                    "Cannot open input file. (No such file or directory)"},
        FailureCase{"Directory",
                    {},
                    "a-directory",
                    "out.stream",
                    "Cannot open input file. (is a directory)"},
        FailureCase{
            "Fifo", {}, "a-fifo", "out.stream", "Cannot open input file. (is not a regular file)"},
        FailureCase{"NotWav", Bytes(100, 'x'), "in.wav", "out.stream", "not a RIFF WAVE file"},
        FailureCase{"Float", test::pcmWav({.formatTag = 3, .bitsPerSample = 32}, Bytes(64, 0)),
                    "in.wav", "out.stream", "the format is not PCM (format tag 3)"},
        // Renaming the finished stream onto these would put a plain file in their place.
        FailureCase{"OutputIsADirectory", speechWav(100), "in.wav", "a-directory", "is a directory",
                    true},
        FailureCase{"OutputIsAFifo", speechWav(100), "in.wav", "a-fifo", "is not a regular file",
                    true},
        // The rename would replace the input with its own stream.
        FailureCase{"OutputIsTheInput", speechWav(100), "in.wav", "in.wav", "is the input file",
                    true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Under a file-size limit the kernel raises SIGXFSZ, whose default action would end the process
// without a word; the program takes the failed write instead.
TEST(ExportStream, AWriteErrorLeavesNoFile) {
    test::ScratchDir dir;
    const auto in = dir.write("in.wav", speechWav(40000));
    const std::string out = (dir.path() / "out.stream").string();
    RunOptions options;
    options.fileSizeLimit = 100000;  // the stream needs 480044 bytes
    const test::Ended run = runExport({in.string(), out}, dir, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errorOutput,
              "vokora-export: " + out + ": cannot write the analysis stream: File too large\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"});
}

TEST(ExportStream, AnOutputDirectoryThatDoesNotExistIsReported) {
    test::ScratchDir dir;
    const auto in = dir.write("in.wav", speechWav(100));
    const test::Ended run = runExport({in.string(), (dir.path() / "no" / "out").string()}, dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errorOutput.find("cannot create the temporary analysis file"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"});
}

TEST(ExportStream, SigtermRemovesTheTemporaryFile) {
    test::ScratchDir dir;
    // Long enough that the conversion is still running when the signal arrives.
    const auto in = dir.write("in.wav", speechWav(48000 * 60, 48000));
    const std::string out = (dir.path() / "out.stream").string();
    bool sawTemporary = false;
    RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(sawTemporary = hasTemporaryFile(dir, pid)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGTERM);
    };
    const test::Ended run = runExport({in.string(), out}, dir, options);
    ASSERT_TRUE(sawTemporary);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.wav"});
}

TEST(ExportStream, BadArgumentsExitWithTwo) {
    test::ScratchDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"only-one"}, {"a", "b", "c"}, {"", "out"}}) {
        const test::Ended run = runExport(args, dir);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errorOutput.rfind("vokora-export: ", 0), 0u) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("Try 'vokora-export --help'."), std::string::npos);
    }
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace vokora
