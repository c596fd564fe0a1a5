#pragma once

// Opening an input as an AnalysisStream: the one way the viewer and the exporter turn a path into
// a stream ready to read, or into one refusal with its reason.

#include <optional>
#include <string>

#include "audio/stream_reader.h"
#include "audio/temp_stream.h"

namespace vokora {

// A finished AnalysisStream: its temporary file (closed for writing) and a reader of its
// samples, from the first on.
struct AnalysisStream {
    TempStream file;
    StreamReader reader;
};

struct StreamRefusal {
    enum class Kind {
        none,
        cannotOpen,    // the input cannot be opened; reason: the system's text
        notRegular,    // "is a directory", "is not a regular file" (a FIFO, a device)
        unsupported,   // not an input this program can show; reason: why
        cannotCreate,  // the temporary file cannot be made; reason names the directory
        writeFailed,   // the stream could not be written completely; reason: the system's text
        cannotReopen,  // the finished stream cannot be opened for reading
    };
    Kind kind = Kind::none;
    std::string reason;  // one line, no trailing newline
};

struct OpenedStream {
    std::optional<AnalysisStream> stream;  // empty on a refusal; then nothing is left on disk
    StreamRefusal refusal;
};

// Opens the input at `inputPath` (regular files only; the open does not wait for a FIFO's
// writer), converts it into a new temporary file in `directory` ("" = the working directory)
// and opens that for reading.
OpenedStream openAnalysisStream(const std::string& inputPath, const std::string& directory);

}  // namespace vokora
