#pragma once

// The AnalysisStream's temporary file. Either without a name from the start (createUnnamed),
// so that no way out of the process can leave it behind, or named and created exclusively
// (mkstemp on "TMPXXXXXX"), removed when its owner goes away, and removed by SIGINT, SIGTERM
// and SIGHUP too.

#include <optional>
#include <string>
#include <vector>

namespace vokora {

class TempStream {
  public:
    // Creates a new empty file named TMP plus six characters in `directory` ("" = the working
    // directory), open for writing. On failure returns nothing and puts a one-line reason into
    // *error.
    static std::optional<TempStream> create(const std::string& directory, std::string* error);
    // Creates a new empty file without a name, open for reading and writing, in the first of
    // `directories` that can hold one ("" = the working directory): O_TMPFILE where the file
    // system has it, else created exclusively and unlinked at once. On failure returns nothing
    // and puts the first directory's reason into *error.
    static std::optional<TempStream> createUnnamed(const std::vector<std::string>& directories,
                                                  std::string* error);

    TempStream(TempStream&& other) noexcept;
    TempStream& operator=(TempStream&& other) noexcept;
    TempStream(const TempStream&) = delete;
    TempStream& operator=(const TempStream&) = delete;
    ~TempStream();

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the write descriptor; false when the close reports an error (data lost).
    bool closeForWriting();
    // Removes the file now; harmless when it is already gone.
    void remove();
    // Renames the file to `path` (replacing what is there) and lets it go: neither the
    // destructor nor the signal cleanup removes it afterwards. False when the rename fails;
    // the file then stays a temporary one. Close it for writing first.
    bool keepAs(const std::string& path);

  private:
    TempStream(std::string path, int fd, int slot) : path_(std::move(path)), fd_(fd), slot_(slot) {}
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;  // entry in the signal-cleanup table, -1 when none
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every live TempStream and then
// end the process with the signal's default action. Safe to call more than once.
void installTempStreamCleanup();

}  // namespace vokora
