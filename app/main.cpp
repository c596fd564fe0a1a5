// Vokora: a speech-band spectrogram viewer. One argument names the WAV file; otherwise an open
// dialog asks for it.

#include <csignal>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/run_viewer.h"

int main(int argc, char** argv) {
    // A file-size limit then fails the write (reported, exit code 1) instead of killing the
    // process. The stream has no name, so no way out leaves it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    vokora::app::VokoraApplication application(argc, argv);
    // argv without the options Qt took for itself.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return vokora::app::runViewer(std::move(arguments), vokora::app::desktopHooks());
}
