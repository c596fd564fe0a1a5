#include "audio/temp_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vokora {
namespace {

// Paths a signal handler may have to remove. Fixed storage because the handler must not
// allocate; the paths are ours ("TMP" plus six characters after a directory we were given).
constexpr int kSlots = 8;
constexpr std::size_t kMaxPath = 4096;
struct Slot {
    std::atomic<bool> live{false};
    char path[kMaxPath] = {};
};
std::array<Slot, kSlots> slots;

int claimSlot(const std::string& path) {
    if (path.size() >= kMaxPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (s.live.load()) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.live.store(true);
        return i;
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) slots[slot].live.store(false);
}

extern "C" void removeOnSignal(int sig) {
    for (Slot& s : slots) {
        if (s.live.load()) ::unlink(s.path);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string createError(const std::string& directory, int error) {
    const std::string where = directory.empty() ? "the working directory" : directory;
    return "cannot create the temporary analysis file in " + where + ": " + std::strerror(error);
}

// A file without a name in `directory`, or -1 with errno set.
int createUnnamedIn(const std::string& directory) {
    const std::string dir = directory.empty() ? "." : directory;
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without O_TMPFILE: a named file, unlinked before anything is written.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + "TMPXXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) return -1;
    ::unlink(pattern.c_str());
    return named;
}

}  // namespace

std::optional<TempStream> TempStream::create(const std::string& directory, std::string* error) {
    std::string pattern = directory.empty() ? std::string() : directory;
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "TMPXXXXXX";
    if (pattern.size() >= kMaxPath) {
        if (error) *error = "the temporary directory's path is too long";
        return std::nullopt;
    }
    // Block the cleanup signals while the file exists but is not yet in the table.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const int fd = ::mkstemp(pattern.data());
    const int savedErrno = errno;
    int slot = -1;
    if (fd >= 0) {
        slot = claimSlot(pattern);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        if (error) *error = createError(directory, savedErrno);
        return std::nullopt;
    }
    return TempStream(std::move(pattern), fd, slot);
}


std::optional<TempStream> TempStream::createUnnamed(const std::vector<std::string>& directories,
                                                    std::string* error) {
    int firstError = 0;
    for (const std::string& directory : directories) {
        const int fd = createUnnamedIn(directory);
        if (fd >= 0) return TempStream(std::string(), fd, -1);
        if (firstError == 0) {
            firstError = errno;
            if (error) *error = createError(directory, errno);
        }
    }
    if (firstError == 0 && error) *error = "no directory for the temporary analysis file";
    return std::nullopt;
}

TempStream::TempStream(TempStream&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)) {
    other.path_.clear();
}

TempStream& TempStream::operator=(TempStream&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::exchange(other.fd_, -1);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

TempStream::~TempStream() {
    remove();
}

bool TempStream::closeForWriting() {
    if (fd_ < 0) return true;
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 || errno == EINTR;
}

void TempStream::remove() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
    releaseSlot(std::exchange(slot_, -1));
}

bool TempStream::keepAs(const std::string& path) {
    if (path_.empty()) return false;
    // A signal between the rename and the release only unlinks the old name, which is gone.
    if (::rename(path_.c_str(), path.c_str()) != 0) return false;
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    path_.clear();
    releaseSlot(std::exchange(slot_, -1));
    return true;
}

void installTempStreamCleanup() {
    struct sigaction action {};
    action.sa_handler = removeOnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

}  // namespace vokora
