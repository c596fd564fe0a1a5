#pragma once

#include <string>
#include <vector>

#include "app/vokora.h"

namespace vokora::app {

// Creates the main window on `arguments` (the command line after the program name), runs the
// event loop, and returns the process exit code: 0 after a normal close or a cancelled dialog,
// 1 when the input could not be opened, shown or converted.
int runViewer(std::vector<std::string> arguments, DesktopHooks hooks);

}  // namespace vokora::app
