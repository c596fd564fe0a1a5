#pragma once

// Byte sources and sinks for the WAV reader and the AnalysisStream writer. The conversion works
// on these interfaces so that tests and the fuzzer need no files (their memory source and sink
// live with the test support).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vokora {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many arrived. Fewer than n only at the end of the input
    // or on a read error, which the conversion treats alike.
    virtual std::size_t read(void* dst, std::size_t n) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Appends n bytes; false once anything could not be written (a full disk).
    virtual bool write(const void* src, std::size_t n) = 0;
    // Hands everything written so far on (to the file); false once anything failed.
    virtual bool flush() { return true; }
};

class MemorySink final : public ByteSink {
  public:
    bool write(const void* src, std::size_t n) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Buffered reader over an open file descriptor; does not own the descriptor.
class FdSource final : public ByteSource {
  public:
    explicit FdSource(int fd) : fd_(fd), buffer_(kBufferSize) {}
    std::size_t read(void* dst, std::size_t n) override;

  private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
};

// Buffered writer over an open file descriptor; does not own the descriptor. Errors stick:
// after the first failed write every later write and flush() report false.
class FdSink final : public ByteSink {
  public:
    explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
    ~FdSink() override { flush(); }
    bool write(const void* src, std::size_t n) override;
    bool flush() override;
    bool ok() const { return ok_; }
    // The errno of the first failed write (ENOSPC for a full disk); 0 while ok().
    int error() const { return error_; }

  private:
    static constexpr std::size_t kBufferSize = 1 << 16;
    bool writeAll(const std::uint8_t* p, std::size_t n);
    int fd_;
    std::vector<std::uint8_t> buffer_;
    bool ok_ = true;
    int error_ = 0;
};

}  // namespace vokora
