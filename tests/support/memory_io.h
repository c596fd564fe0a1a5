#pragma once

// A byte source over memory, so that the conversion can be tested and fuzzed without files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/byte_io.h"

namespace vokora {

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(void* dst, std::size_t n) override;

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace vokora
