// Vokora: a speech-band spectrogram viewer. One argument names the WAV file; otherwise an open
// dialog asks for it.

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/run_viewer.h"

namespace {

using vokora::app::ViewerCommandLine;

// Help, version and refusals end the run here with its exit code; nothing when it is to run.
std::optional<int> answer(const ViewerCommandLine& line) {
    switch (line.action) {
        case ViewerCommandLine::Action::help:
            std::fputs(vokora::app::viewerUsage().c_str(), stdout);
            return 0;
        case ViewerCommandLine::Action::version:
            std::puts("vokora " VOKORA_VERSION);
            return 0;
        case ViewerCommandLine::Action::refuse:
            std::fprintf(stderr, "vokora: %s\nTry 'vokora --help'.\n", line.error.c_str());
            return 2;
        case ViewerCommandLine::Action::run:
            break;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write (reported, exit code 1) instead of killing the
    // process. The stream has no name, so no way out leaves it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // --help and --version answer without a display.
    const ViewerCommandLine early =
        vokora::app::parseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == ViewerCommandLine::Action::help ||
        early.action == ViewerCommandLine::Action::version) {
        return *answer(early);
    }
    vokora::app::VokoraApplication application(argc, argv);
    // argv without the options Qt took for itself.
    const ViewerCommandLine line =
        vokora::app::parseViewerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> code = answer(line)) return *code;
    return vokora::app::runViewer(line.files, vokora::app::desktopHooks(), line.guiErrors);
}
