#pragma once

#include <cstdint>
#include <span>

#include "audio/stream_reader.h"

namespace vokora {

// Fills `block` so that entry k holds stream sample trunc(position) - margin + k, or 0 where that
// index lies before the start or at or after the end of the stream, with one positioned read.
// `position` is the stream sample of the first visible column (only its whole part counts);
// `margin` is W, the samples kept before it. A position that is not finite reads as silence.
void fillSampleBlock(const StreamReader& stream, double position, int margin,
                     std::span<std::int16_t> block);

}  // namespace vokora
