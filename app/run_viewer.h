#pragma once

#include <string>
#include <vector>

#include "app/vokora.h"

namespace vokora::app {

// Creates the main window on `files` (the files of the command line), runs the event loop, and
// returns the process exit code: 0 after a normal close or a cancelled dialog, 1 when the input
// could not be opened, shown or converted. With `guiErrors` a failure to start is also shown in
// a message box.
int runViewer(std::vector<std::string> files, DesktopHooks hooks, bool guiErrors = false);

}  // namespace vokora::app
