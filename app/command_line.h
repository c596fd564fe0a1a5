#pragma once

// The viewer's command line, after Qt has taken its own options (-platform, -style, ...).

#include <string>
#include <vector>

namespace vokora::app {

struct ViewerCommandLine {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    std::vector<std::string> files;  // at most one is used; any other number asks in a dialog
    bool guiErrors = false;          // start failures also in a message box (no terminal)
    std::string error;               // with refuse: what is wrong, naming the argument
};

ViewerCommandLine parseViewerCommandLine(const std::vector<std::string>& arguments);
// The text of --help.
std::string viewerUsage();

}  // namespace vokora::app
