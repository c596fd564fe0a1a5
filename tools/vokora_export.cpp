// vokora-export: the viewer's AnalysisStream and picture, written to files for scripting.

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/export_commands.h"

namespace vokora::tools {

int usage() {
    std::fputs(
        "usage: vokora-export stream IN.wav OUT\n"
        "       vokora-export picture IN.wav OUT.png [--width W --height H --brightness P1\n"
        "                     --contrast P2 --window P3 --tempo P4 --position COLUMNS --fine]\n",
        stderr);
    return 2;
}

std::string outputRefusal(const std::string& path, const std::string& inputPath) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";  // absent; the write says why if it fails
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    struct stat in {};
    if (::stat(inputPath.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
        return "is the input file";
    }
    return "";
}

int fail(const std::string& name, const std::string& reason) {
    if (name.empty()) {
        std::fprintf(stderr, "vokora-export: %s\n", reason.c_str());
    } else {
        std::fprintf(stderr, "vokora-export: %s: %s\n", name.c_str(), reason.c_str());
    }
    return 1;
}

int failOpen(const StreamRefusal& refusal, const std::string& input,
             const std::string& streamName) {
    using Kind = StreamRefusal::Kind;
    switch (refusal.kind) {
        case Kind::cannotOpen:
        case Kind::notRegular:
            return fail(input, "Cannot open input file. (" + refusal.reason + ")");
        case Kind::unsupported:
            return fail(input, refusal.reason);
        case Kind::none:
        case Kind::cannotCreate:
        case Kind::writeFailed:
        case Kind::cannotReopen:
            break;
    }
    return fail(streamName, refusal.reason);
}

}  // namespace vokora::tools

int main(int argc, char** argv) {
    using namespace vokora::tools;
    // A file-size limit then fails the write (reported, exit code 1) instead of killing the
    // process; the stream has no name until it is complete, so no way out leaves a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "stream") return runStreamCommand(args);
        if (command == "picture") return runPictureCommand(args);
    } catch (const std::bad_alloc&) {
        return fail("", "out of memory");
    } catch (const std::exception& e) {
        return fail("", e.what());
    }
    return usage();
}
