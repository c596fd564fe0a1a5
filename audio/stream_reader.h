#pragma once

// Read access to an AnalysisStream: samples are taken from its true header length H, and never
// beyond the samples known to be in the file (all of a finished stream's; while it is written,
// those its writer has published).

#include <cstdint>
#include <span>
#include <string>

namespace vokora {

class StreamReader {
  public:
    StreamReader() = default;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    StreamReader(StreamReader&& other) noexcept;
    StreamReader& operator=(StreamReader&& other) noexcept;
    ~StreamReader();

    // Opens the stream for reading; false when it cannot be opened. The sample count is
    // (file size - H) / 2, rounded down.
    bool open(const std::string& path, std::int64_t headerLength);
    // Reads the stream open as `fd` (a descriptor of its own is kept); no samples are available
    // until setAvailable. False when the descriptor cannot be duplicated.
    bool attach(int fd, std::int64_t headerLength);
    // The samples in the file from the first on; reads stop there.
    void setAvailable(std::int64_t samples) { sampleCount_ = samples; }
    void close();

    std::int64_t sampleCount() const { return sampleCount_; }

    // Reads dest.size() samples starting at stream sample `first` (>= 0) with one positioned
    // read. Returns how many arrived; entries past the end of the stream are left untouched.
    std::size_t read(std::int64_t first, std::span<std::int16_t> dest) const;

  private:
    int fd_ = -1;
    std::int64_t headerLength_ = 0;
    std::int64_t sampleCount_ = 0;
};

}  // namespace vokora
