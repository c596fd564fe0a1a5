#include "test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vokora::test {

void putU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putTag(Bytes& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

void putInt(Bytes& out, std::int64_t v, int bytes) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

namespace {
void putTagString(Bytes& out, const std::string& tag) {
    if (tag.size() != 4) throw std::invalid_argument("tags have 4 characters");
    out.insert(out.end(), tag.begin(), tag.end());
}
}  // namespace

Bytes formatBytes(const FormatBody& f) {
    const std::uint16_t blockAlign =
        f.blockAlign != 0 ? f.blockAlign
                          : static_cast<std::uint16_t>(f.channels * ((f.bitsPerSample + 7) / 8));
    const std::uint32_t bytesPerSecond =
        f.bytesPerSecond != 0 ? f.bytesPerSecond : f.sampleRate * blockAlign;
    Bytes out;
    putU16(out, f.formatTag);
    putU16(out, f.channels);
    putU32(out, f.sampleRate);
    putU32(out, bytesPerSecond);
    putU16(out, blockAlign);
    putU16(out, f.bitsPerSample);
    return out;
}

Bytes extensibleFormatBytes(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                            std::uint16_t subFormat) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    Bytes b = formatBytes({.formatTag = 0xFFFE,
                           .channels = channels,
                           .sampleRate = rate,
                           .bitsPerSample = bits,
                           .blockAlign = blockAlign});
    putU16(b, 22);
    putU16(b, bits);
    putU32(b, channels == 1 ? 0x4 : 0x3);
    putU16(b, subFormat);
    const Bytes guidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guidTail.begin(), guidTail.end());
    return b;
}

RiffBuilder& RiffBuilder::chunk(const std::string& tag, const Bytes& payload) {
    chunkWithSize(tag, static_cast<std::uint32_t>(payload.size()), payload);
    if (payload.size() % 2 != 0) body_.push_back(0);
    return *this;
}

RiffBuilder& RiffBuilder::chunkWithSize(const std::string& tag, std::uint32_t size,
                                        const Bytes& payload) {
    putTagString(body_, tag);
    putU32(body_, size);
    body_.insert(body_.end(), payload.begin(), payload.end());
    return *this;
}

RiffBuilder& RiffBuilder::raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes RiffBuilder::bytes() const {
    Bytes out;
    putTagString(out, riffTag_);
    putU32(out, fixedSize_ ? riffSize_ : static_cast<std::uint32_t>(4 + body_.size()));
    putTagString(out, "WAVE");
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
}

Bytes pcmWav(const FormatBody& f, const Bytes& sampleBytes) {
    return RiffBuilder().chunk("fmt ", formatBytes(f)).chunk("data", sampleBytes).bytes();
}

Bytes int16Samples(std::span<const std::int16_t> samples) {
    Bytes out;
    out.reserve(samples.size() * 2);
    for (std::int16_t s : samples)
        putU16(out, static_cast<std::uint16_t>(s));
    return out;
}

Bytes repeatFrame(const Bytes& frame, std::size_t count) {
    Bytes out;
    out.reserve(frame.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vokora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::write(const std::string& name, const Bytes& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readAll(int fd) {
    Bytes out;
    std::uint8_t buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
        offset += n;
    }
    return out;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vokora::test
