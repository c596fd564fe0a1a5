#include "memory_io.h"

#include <algorithm>
#include <cstring>

namespace vokora {

std::size_t MemorySource::read(void* dst, std::size_t n) {
    const std::size_t count = std::min(n, bytes_.size() - offset_);
    if (count != 0) std::memcpy(dst, bytes_.data() + offset_, count);
    offset_ += count;
    return count;
}

}  // namespace vokora
