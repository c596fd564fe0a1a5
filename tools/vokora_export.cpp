// vokora-export: the viewer's AnalysisStream and picture, written to files for scripting.

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: vokora-export stream IN.wav OUT\n"
    "       vokora-export picture IN.wav OUT.png [--width W --height H --brightness P1\n"
    "                     --contrast P2 --window P3 --tempo P4 --position COLUMNS --fine]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    (void)command;
    return usage();
}
