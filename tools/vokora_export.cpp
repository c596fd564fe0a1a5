// vokora-export: the viewer's AnalysisStream and picture, written to files for scripting.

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
