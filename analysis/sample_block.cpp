#include "analysis/sample_block.h"

#include <algorithm>
#include <cmath>

namespace vokora {

void fillSampleBlock(const StreamReader& stream, double position, int margin,
                     std::span<std::int16_t> block) {
    std::ranges::fill(block, std::int16_t{0});
    // Far beyond any stream; also keeps the conversion to an integer defined.
    if (!(std::fabs(position) < 0x1p53)) return;
    // The block starts W samples before the whole part of the position. Truncating P - W instead
    // would start one sample early whenever W - 1 < P < W.
    const std::int64_t first = static_cast<std::int64_t>(position) - margin;
    const auto size = static_cast<std::int64_t>(block.size());
    const std::int64_t start = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min(first + size, stream.sampleCount());
    if (start >= end) return;
    // Entries past the end of the file that the read does not fill keep their zeros.
    stream.read(start, block.subspan(static_cast<std::size_t>(start - first),
                                     static_cast<std::size_t>(end - start)));
}

}  // namespace vokora
