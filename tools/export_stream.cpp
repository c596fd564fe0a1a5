// vokora-export stream IN.wav OUT: the AnalysisStream of IN, written to OUT without a window.
// OUT appears only when the whole stream has been written: the stream goes into a file without
// a name beside OUT, which gets OUT's name at the end (see TempStream). An existing OUT that is
// not a regular file (a directory, a device, a FIFO) is refused rather than replaced.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/export_commands.h"

namespace vokora::tools {

int runStreamCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        return badArguments(args.size() > 2 ? "unknown option '" + args[2] + "'"
                                            : "stream needs IN and OUT");
    }
    const std::string& inPath = args[0];
    const std::string& outPath = args[1];

    if (const std::string refusal = outputRefusal(outPath, inPath); !refusal.empty()) {
        return fail(outPath, refusal);
    }
    // Beside OUT, so that the final rename stays within one file system.
    const std::string directory = std::filesystem::path(outPath).parent_path().string();
    OpenedStream opened = openAnalysisStream(inPath, directory, true);
    if (!opened.stream) return failOpen(opened.refusal, inPath, outPath);
    if (!opened.stream->file.keepAs(outPath)) {
        return fail(outPath, std::string("cannot replace the file: ") + std::strerror(errno));
    }
    return 0;
}

}  // namespace vokora::tools
