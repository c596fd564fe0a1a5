#pragma once

// The view that `picture` and `levels` render: the viewer's controls and picture area given on
// the command line, and the same steps as the viewer takes to show them.

#include <optional>
#include <string>
#include <vector>

#include "audio/stream_reader.h"
#include "view/form_design.h"
#include "view/viewer_state.h"

namespace vokora::tools {

// Paint box and control settings; the defaults are the viewer's at its design size.
struct ViewSettings {
    int width = form::kPaintBox.width, height = form::kPaintBox.height;
    int brightness = 0, contrast = 0;  // -kDisplayBarMax .. kDisplayBarMax
    int window = 0, tempo = 0;         // -kGeometryBarMax .. kGeometryBarMax
    int position = 0;                  // first visible column
    bool fine = false;
};

// Reads the options from args[first] on into `settings`; `extra` names flags the command takes
// besides (set in `flags`, in the same order). Returns "" or what is wrong, naming the argument.
std::string parseViewOptions(const std::vector<std::string>& args, std::size_t first,
                             ViewSettings& settings, const std::vector<std::string>& extra = {},
                             std::vector<bool>* flags = nullptr);

// The view options in the usage text.
extern const char* const kViewOptionsUsage;

// The view of `settings` over the stream of `reader`, as the viewer shows it: start-up, first
// layout, time position, tone mode, columns computed.
void prepareView(ViewerState& view, StreamReader reader, const ViewSettings& settings);

// A command that renders a view: IN OUT [view options] [extra flags].
struct ViewCommand {
    std::string input, output;
    ViewSettings settings;
    std::vector<bool> flags;  // the extra flags given, in their order
};
// Reads the command's arguments; 0, or the exit code after saying what is wrong. `name` is
// the command's and `output` what it writes ("OUT.png").
int parseViewCommand(const std::vector<std::string>& args, const std::string& name,
                     const std::string& output, const std::vector<std::string>& extra,
                     ViewCommand& command);
// Converts the input and prepares its view (OUT "-" is standard output and not checked); 0, or
// the exit code after saying what failed.
int renderView(const ViewCommand& command, ViewerState& view);

}  // namespace vokora::tools
