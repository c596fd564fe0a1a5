// vokora-export: the viewer's AnalysisStream and picture, written to files for scripting.

#include <sys/stat.h>

#include <cstdio>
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

std::string outputRefusal(const std::string& path, int inputFd) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";  // absent; the write says why if it fails
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    struct stat in {};
    if (::fstat(inputFd, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
        return "is the input file";
    }
    return "";
}

}  // namespace vokora::tools

int main(int argc, char** argv) {
    using namespace vokora::tools;
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "stream") return runStreamCommand(args);
    if (command == "picture") return runPictureCommand(args);
    return usage();
}
