#include "tools/export_commands.h"

namespace vokora::tools {

int runPictureCommand(const std::vector<std::string>&) { return usage(); }

}  // namespace vokora::tools
