// vokora-export stream IN.wav OUT: the AnalysisStream of IN, written to OUT without a window.
// OUT appears only when the whole stream has been written: the stream goes into a temporary
// file beside OUT, which is renamed onto OUT at the end and removed on every failure, and by
// SIGINT, SIGTERM and SIGHUP. An existing OUT that is not a regular file (a directory, a device,
// a FIFO) is refused rather than replaced.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/export_commands.h"

namespace vokora::tools {

int runStreamCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].empty() || args[1].empty()) return usage();
    installTempStreamCleanup();
    const std::string& inPath = args[0];
    const std::string& outPath = args[1];

    if (const std::string refusal = outputRefusal(outPath, inPath); !refusal.empty()) {
        return fail(outPath, refusal);
    }
    // Beside OUT, so that the final rename stays within one file system.
    const std::string directory = std::filesystem::path(outPath).parent_path().string();
    OpenedStream opened = openAnalysisStream(inPath, directory);
    if (!opened.stream) return failOpen(opened.refusal, inPath, outPath);
    TempStream& temp = opened.stream->file;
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
