// Vokora: a speech-band spectrogram viewer. One argument names the WAV file; otherwise an open
// dialog asks for it.

#include <string>
#include <vector>

#include "app/application.h"
#include "app/run_viewer.h"
#include "audio/temp_stream.h"

int main(int argc, char** argv) {
    vokora::installTempStreamCleanup();
    vokora::app::VokoraApplication application(argc, argv);
    // argv without the options Qt took for itself.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return vokora::app::runViewer(std::move(arguments), vokora::app::desktopStartupHooks());
}
