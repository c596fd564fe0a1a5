/*
 * Opens conversion input, accepting only regular files, and turns an input descriptor into a
 * stream held in a temporary file. InputFile records a failure for describeError() and keeps the
 * descriptor only once its checks pass. convertToStreamFile runs the conversion from source to
 * sink, then folds flush and close failures into the status, handing the file over only if all
 * succeeded.
 */
#include "audio/convert_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audio/byte_io.h"

namespace vokora {

InputFile::InputFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
    // reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openErrno_ = errno;
        error_ = Error::cannotOpen;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? Error::directory : Error::notRegularFile;
        ::close(fd);
        return;
    }
    // Regular files ignore the flag; clear it all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string InputFile::describeError() const {
    switch (error_) {
        case Error::none:
            return {};
        case Error::cannotOpen:
            return std::strerror(openErrno_);
        case Error::directory:
            return "is a directory";
        case Error::notRegularFile:
            return "is not a regular file";
    }
    return {};
}

StreamFile convertToStreamFile(int inputFd, const std::string& directory) {
    StreamFile out;
    std::optional<TempStream> file = TempStream::create(directory, &out.createError);
    if (!file) return out;
    int writeErrno = 0;
    {
        FdSource source(inputFd);
        FdSink sink(file->fd());
        out.conversion = convertInput(source, sink);
        if (!sink.flush() || !sink.ok()) writeErrno = sink.error();
    }
    // The first error wins: ENOSPC from the flush is not replaced by a later EIO from closing.
    if (!file->closeForWriting() && writeErrno == 0) writeErrno = errno;
    // Only a successful conversion is downgraded, so any other failure keeps its own status and
    // reason.
    if (out.conversion.status == ConversionStatus::converted && writeErrno != 0) {
        out.conversion.status = ConversionStatus::writeFailed;
    }
    if (out.conversion.status == ConversionStatus::writeFailed) {
        // EIO stands in when the conversion itself reported writeFailed but no errno was captured.
        out.conversion.reason = std::string("cannot write the analysis stream: ") +
                                std::strerror(writeErrno != 0 ? writeErrno : EIO);
    }
    if (out.conversion.status == ConversionStatus::converted) out.file = std::move(file);
    return out;
}

}  // namespace vokora
