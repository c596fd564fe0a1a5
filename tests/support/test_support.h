#pragma once

// Fixture builders shared by the tests: WAV files assembled chunk by chunk in memory, and a
// scratch directory that is removed with everything in it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vokora::test {

using Bytes = std::vector<std::uint8_t>;

void putU16(Bytes& out, std::uint32_t v);
void putU32(Bytes& out, std::uint32_t v);
void putTag(Bytes& out, const char (&tag)[5]);
// A little-endian two's-complement integer of `bytes` bytes (1 .. 8).
void putInt(Bytes& out, std::int64_t v, int bytes);

struct FormatBody {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 8000;
    std::uint16_t bitsPerSample = 16;
    // 0: derived from channels and bits (the usual values).
    std::uint16_t blockAlign = 0;
    std::uint32_t bytesPerSecond = 0;
};
Bytes formatBytes(const FormatBody& f);  // the 16-byte body
// A 40-byte extensible format body (tag 0xFFFE): cbSize 22, valid bits, channel mask and the
// sub-format GUID whose leading code is `subFormat` (1 = PCM).
Bytes extensibleFormatBytes(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                            std::uint16_t subFormat = 1);

// A RIFF file built from chunks in the order they are added. The RIFF size is filled in by
// bytes() unless set explicitly.
class RiffBuilder {
  public:
    RiffBuilder& chunk(const std::string& tag, const Bytes& payload);  // pads odd sizes
    RiffBuilder& chunkWithSize(const std::string& tag, std::uint32_t size, const Bytes& payload);
    RiffBuilder& raw(const Bytes& bytes);
    RiffBuilder& riffTag(const std::string& tag) {
        riffTag_ = tag;
        return *this;
    }
    RiffBuilder& riffSize(std::uint32_t size) {
        riffSize_ = size;
        fixedSize_ = true;
        return *this;
    }
    Bytes bytes() const;

  private:
    std::string riffTag_ = "RIFF";
    std::uint32_t riffSize_ = 0;
    bool fixedSize_ = false;
    Bytes body_;  // after "WAVE"
};

// A canonical PCM WAV: "fmt " (16 bytes) and "data" with the given sample bytes.
Bytes pcmWav(const FormatBody& f, const Bytes& sampleBytes);
Bytes int16Samples(std::span<const std::int16_t> samples);
// `count` copies of one frame's bytes.
Bytes repeatFrame(const Bytes& frame, std::size_t count);

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const;
    // Names of the files in the directory, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

Bytes readFile(const std::filesystem::path& path);
// Everything in the file open as `fd`, from its first byte.
Bytes readAll(int fd);

}  // namespace vokora::test
