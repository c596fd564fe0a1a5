// vokora-export stream IN.wav OUT: the AnalysisStream of IN, written to OUT without a window.
// OUT appears only when the whole stream has been written: the stream goes into a temporary
// file beside OUT, which is renamed onto OUT at the end and removed on every failure, and by
// SIGINT, SIGTERM and SIGHUP. An existing OUT that is not a regular file (a directory, a device,
// a FIFO) is refused rather than replaced.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/convert_file.h"
#include "tools/export_commands.h"

namespace vokora::tools {
namespace {

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "vokora-export: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int runStreamCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].empty() || args[1].empty()) return usage();
    installTempStreamCleanup();
    const std::string& inPath = args[0];
    const std::string& outPath = args[1];

    const InputFile input(inPath);
    if (input.fd() < 0) {
        return fail(inPath, "Cannot open input file. (" + input.describeError() + ")");
    }
    if (const std::string refusal = outputRefusal(outPath, input.fd()); !refusal.empty()) {
        return fail(outPath, refusal);
    }
    // Beside OUT, so that the final rename stays within one file system.
    const std::string directory = std::filesystem::path(outPath).parent_path().string();
    StreamFile stream = convertToStreamFile(input.fd(), directory);
    if (!stream.createError.empty()) return fail(outPath, stream.createError);
    if (stream.conversion.status == ConversionStatus::unsupported) {
        return fail(inPath, stream.conversion.reason);
    }
    if (!stream.file) return fail(outPath, stream.conversion.reason);
    TempStream& temp = *stream.file;
    // mkstemp made the file private; OUT gets the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.path().c_str(), 0666 & ~mask);
    if (!temp.keepAs(outPath)) {
        return fail(outPath, std::string("cannot replace the file: ") + std::strerror(errno));
    }
    return 0;
}

}  // namespace vokora::tools
