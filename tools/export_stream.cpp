// vokora-export stream IN.wav OUT: the AnalysisStream of IN, written to OUT without a window.
// OUT appears only when the whole stream has been written: the stream goes into a temporary
// file beside OUT, which is renamed onto OUT at the end and removed on every failure, and by
// SIGINT, SIGTERM and SIGHUP.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/byte_io.h"
#include "audio/convert.h"
#include "audio/temp_stream.h"
#include "tools/export_commands.h"

namespace vokora::tools {
namespace {

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "vokora-export: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

// Opens a regular file for reading. A directory, FIFO or device is refused without blocking:
// the open does not wait for a FIFO's writer, and fstat tells what was opened.
int openRegularFile(const std::string& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::string("Cannot open input file. (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? "Cannot open input file. (it is a directory)"
                                      : "Cannot open input file. (not a regular file)";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string writeError(int error) {
    return std::string("cannot write the stream: ") + std::strerror(error != 0 ? error : EIO);
}

}  // namespace

int runStreamCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0].empty() || args[1].empty()) return usage();
    installTempStreamCleanup();
    const std::string& inPath = args[0];
    const std::string& outPath = args[1];

    std::string reason;
    const FileDescriptor input(openRegularFile(inPath, &reason));
    if (input.get() < 0) return fail(inPath, reason);

    // Beside OUT, so that the final rename stays within one file system.
    const std::string directory = std::filesystem::path(outPath).parent_path().string();
    std::optional<TempStream> temp = TempStream::create(directory, &reason);
    if (!temp) return fail(outPath, reason);

    FdSource source(input.get());
    FdSink sink(temp->fd());
    const ConversionResult result = convertInput(source, sink);
    if (result.status == ConversionStatus::unsupported) return fail(inPath, result.reason);
    if (result.status != ConversionStatus::converted || !sink.flush()) {
        return fail(outPath, writeError(sink.error()));
    }
    // mkstemp made the file private; OUT gets the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temp->fd(), 0666 & ~mask);
    if (!temp->closeForWriting()) return fail(outPath, writeError(errno));
    if (!temp->keepAs(outPath)) {
        return fail(outPath, std::string("cannot replace the file: ") + std::strerror(errno));
    }
    return 0;
}

}  // namespace vokora::tools
