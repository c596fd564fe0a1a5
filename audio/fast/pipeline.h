#pragma once

// The fast frame loop: the same stream as the literal loop, bit for bit, from the fast stages
// scheduled on two threads.

#include "audio/convert.h"
#include "audio/convert_internal.h"

namespace vokora::fast {

// Converts every frame of `frames` into `out`, until a write fails or options.cancel is set.
// Uses the kernels of usableInstructionSet(options.instructionSet).
detail::LoopEnd runFastLoop(detail::FrameReader& frames, detail::StreamWriter& out,
                            const detail::ConversionSetup& setup, const ConversionOptions& options);

}  // namespace vokora::fast
