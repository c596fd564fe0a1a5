#include "tools/export_commands.h"

namespace vokora::tools {

int runStreamCommand(const std::vector<std::string>&) {
    return usage();
}

}  // namespace vokora::tools
