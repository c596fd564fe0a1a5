#pragma once

// The subcommands of vokora-export. Each takes the arguments after its name and returns the
// process exit code: 0 done, 1 the input could not be converted or the output written,
// 2 a missing or bad argument.

#include <string>
#include <vector>

namespace vokora::tools {

int runStreamCommand(const std::vector<std::string>& args);
int runPictureCommand(const std::vector<std::string>& args);

// Prints the usage text to standard error and returns 2.
int usage();

}  // namespace vokora::tools
