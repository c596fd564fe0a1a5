#pragma once

// What the viewer and the exporter share between a path and a finished AnalysisStream file:
// opening the input safely and converting it into a new temporary file.

#include <optional>
#include <string>

#include "audio/convert.h"
#include "audio/temp_stream.h"

namespace vokora {

// An input opened for reading. Only regular files are accepted; the open does not wait for a
// FIFO's writer. Owns its descriptor.
class InputFile {
  public:
    enum class Error { none, cannotOpen, directory, notRegularFile };

    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    int fd() const { return fd_; }
    Error error() const { return error_; }
    // "is a directory", "is not a regular file", or the system's text for a failed open.
    std::string describeError() const;

  private:
    int fd_ = -1;
    Error error_ = Error::none;
    int openErrno_ = 0;
};

struct StreamFile {
    // The finished stream, closed for writing; empty on any failure (nothing is left behind).
    std::optional<TempStream> file;
    // Why the temporary file could not be created; empty otherwise.
    std::string createError;
    // The conversion's outcome; a failed write or close counts as writeFailed, its reason
    // names the system's error.
    ConversionResult conversion;
};

// Converts the input read from `inputFd` into a new temporary file in `directory` ("" = the
// working directory).
StreamFile convertToStreamFile(int inputFd, const std::string& directory);

}  // namespace vokora
