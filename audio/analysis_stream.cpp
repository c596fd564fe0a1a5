#include "audio/analysis_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audio/byte_io.h"
#include "audio/convert.h"

namespace vokora {
namespace {

using Kind = StreamRefusal::Kind;

// An input opened for reading: only regular files; the open does not wait for a FIFO's writer.
class InputFile {
  public:
    explicit InputFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            refusal_ = {Kind::cannotOpen, std::strerror(errno)};
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            refusal_ = {Kind::notRegular,
                        S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file"};
            ::close(fd);
            return;
        }
        // Regular files ignore the flag; clear it all the same.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fd_ = fd;
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }
    const StreamRefusal& refusal() const { return refusal_; }

  private:
    int fd_ = -1;
    StreamRefusal refusal_;
};

// Converts the input into `file`; the refusal, if any.
StreamRefusal convertInto(int inputFd, TempStream& file, std::int64_t& headerLength) {
    ConversionResult conversion;
    int writeErrno = 0;
    {
        FdSource source(inputFd);
        FdSink sink(file.fd());
        conversion = convertInput(source, sink);
        if (!sink.flush() || !sink.ok()) writeErrno = sink.error();
    }
    if (!file.closeForWriting() && writeErrno == 0) writeErrno = errno;
    headerLength = conversion.headerLength;
    if (conversion.status == ConversionStatus::unsupported) {
        return {Kind::unsupported, conversion.reason};
    }
    if (conversion.status == ConversionStatus::writeFailed || writeErrno != 0) {
        return {Kind::writeFailed, std::string("cannot write the analysis stream: ") +
                                       std::strerror(writeErrno != 0 ? writeErrno : EIO)};
    }
    return {};
}

}  // namespace

OpenedStream openAnalysisStream(const std::string& inputPath, const std::string& directory) {
    OpenedStream out;
    const InputFile input(inputPath);
    if (input.fd() < 0) {
        out.refusal = input.refusal();
        return out;
    }
    std::string createError;
    std::optional<TempStream> file = TempStream::create(directory, &createError);
    if (!file) {
        out.refusal = {Kind::cannotCreate, createError};
        return out;
    }
    std::int64_t headerLength = 0;
    out.refusal = convertInto(input.fd(), *file, headerLength);
    if (out.refusal.kind != Kind::none) return out;  // the file goes with `file`
    StreamReader reader;
    if (!reader.open(file->path(), headerLength)) {
        out.refusal = {Kind::cannotReopen, "cannot reopen the temporary analysis file " +
                                               file->path() + ": " + std::strerror(errno)};
        return out;
    }
    out.stream = AnalysisStream{std::move(*file), std::move(reader)};
    return out;
}

}  // namespace vokora
