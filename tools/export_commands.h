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

// Why an existing `path` must not be replaced by the finished output (both commands write a
// temporary file and rename it onto the output): "is a directory", or "is not a regular file"
// for a device, a FIFO or a socket, which the rename would turn into a plain file, or "is the
// input file" (open as `inputFd`), which would be lost. "" when the path does not exist or is
// another regular file.
std::string outputRefusal(const std::string& path, int inputFd);

}  // namespace vokora::tools
