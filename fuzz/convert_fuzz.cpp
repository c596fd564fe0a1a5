// libFuzzer target: arbitrary bytes as an input file, through the whole conversion into an
// in-memory stream, twice: the fast path and the literal one must agree on the outcome, the
// header length and every byte of the stream. Also walks the bytes with copyWavHeader.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "audio/byte_io.h"
#include "audio/convert.h"
#include "audio/convert_internal.h"
#include "audio/wav_header.h"

namespace {

using vokora::ByteSink;
using vokora::ConversionResult;
using vokora::ConversionStatus;

// Takes up to kCap bytes and then fails like a full disk. Bounds the work per input: at 100 Hz
// one frame gives 480 stream samples. Both paths hand the sink the same writes (the header, then
// the StreamWriter's 64 KiB blocks), so a capped stream still compares byte for byte.
class CappedSink final : public ByteSink {
  public:
    static constexpr std::size_t kCap = 1 << 20;
    bool write(const void* src, std::size_t n) override {
        if (!ok_ || n > kCap - bytes_.size()) return ok_ = false;
        const auto* p = static_cast<const std::uint8_t*>(src);
        bytes_.insert(bytes_.end(), p, p + n);
        return true;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool capped() const { return !ok_; }

  private:
    std::vector<std::uint8_t> bytes_;
    bool ok_ = true;
};

struct Outcome {
    ConversionResult result;
    CappedSink stream;
};

template <typename Convert>
void convert(Convert convertFn, std::span<const std::uint8_t> bytes, Outcome& out) {
    vokora::MemorySource source(bytes);
    out.result = convertFn(source, out.stream);
}

[[noreturn]] void fail(const char* what, const Outcome& fast, const Outcome& literal) {
    std::fprintf(stderr,
                 "convert_fuzz: %s\n"
                 "  fast:    status %d, header %lld, samples %lld, %zu bytes, reason \"%s\"\n"
                 "  literal: status %d, header %lld, samples %lld, %zu bytes, reason \"%s\"\n",
                 what, static_cast<int>(fast.result.status),
                 static_cast<long long>(fast.result.headerLength),
                 static_cast<long long>(fast.result.samplesWritten), fast.stream.bytes().size(),
                 fast.result.reason.c_str(), static_cast<int>(literal.result.status),
                 static_cast<long long>(literal.result.headerLength),
                 static_cast<long long>(literal.result.samplesWritten),
                 literal.stream.bytes().size(), literal.result.reason.c_str());
    std::abort();
}

// What holds for every outcome on its own.
void checkOutcome(const Outcome& o, const Outcome& fast, const Outcome& literal) {
    const ConversionResult& r = o.result;
    if ((r.status == ConversionStatus::converted) != r.reason.empty()) {
        fail("a reason without a failure or a failure without a reason", fast, literal);
    }
    if (r.reason.find('\n') != std::string::npos)
        fail("a reason of more than one line", fast, literal);
    if (r.status == ConversionStatus::writeFailed && !o.stream.capped()) {
        fail("a write failure without a failed write", fast, literal);
    }
    if (r.status == ConversionStatus::converted &&
        static_cast<std::int64_t>(o.stream.bytes().size()) !=
            r.headerLength + 2 * r.samplesWritten) {
        fail("the stream's length is not the header and the samples", fast, literal);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // Every set of kernels gets its share (one the processor lacks falls back to the best it
    // has); the choice follows the input so that a finding reproduces.
    vokora::detail::limitInstructionSet(static_cast<vokora::detail::InstructionSet>(size % 3));
    Outcome fast, literal;
    convert(vokora::convertInput, bytes, fast);
    convert(vokora::convertInputLiteral, bytes, literal);
    checkOutcome(fast, fast, literal);
    checkOutcome(literal, fast, literal);
    if (fast.result.status != literal.result.status) fail("the outcomes differ", fast, literal);
    if (fast.result.reason != literal.result.reason) fail("the reasons differ", fast, literal);
    if (fast.result.headerLength != literal.result.headerLength) {
        fail("the header lengths differ", fast, literal);
    }
    if (fast.stream.bytes() != literal.stream.bytes()) fail("the streams differ", fast, literal);

    // The header copy as such, on the same bytes.
    vokora::WaveFormat format;
    vokora::MemorySource source(bytes);
    vokora::MemorySink sink;
    const int code = vokora::copyWavHeader(format, source, sink);
    if (code < 0 || code > 3) std::abort();
    return 0;
}
