#include "audio/byte_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vokora {

bool MemorySink::write(const void* src, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(src);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
}

std::size_t FdSource::read(void* dst, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (begin_ == end_) {
            if (ended_) break;
            // Large requests bypass the buffer.
            if (n - done >= buffer_.size()) {
                const ssize_t got = ::read(fd_, out + done, n - done);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    ended_ = true;
                    break;
                }
                done += static_cast<std::size_t>(got);
                continue;
            }
            const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended_ = true;
                break;
            }
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t count = std::min(n - done, end_ - begin_);
        std::memcpy(out + done, buffer_.data() + begin_, count);
        begin_ += count;
        done += count;
    }
    return done;
}

bool FdSink::writeAll(const std::uint8_t* p, std::size_t n) {
    while (n != 0) {
        const ssize_t put = ::write(fd_, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error_ = put < 0 ? errno : ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FdSink::write(const void* src, std::size_t n) {
    if (!ok_) return false;
    const auto* p = static_cast<const std::uint8_t*>(src);
    if (buffer_.size() + n > kBufferSize) {
        if (!flush()) return false;
        if (n >= kBufferSize) return ok_ = writeAll(p, n);
    }
    buffer_.insert(buffer_.end(), p, p + n);
    return true;
}

bool FdSink::flush() {
    if (ok_ && !buffer_.empty()) ok_ = writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
}

}  // namespace vokora
