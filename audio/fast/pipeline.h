#pragma once

// The fast frame loop: the same stream as the literal loop, bit for bit, from the fast stages
// scheduled on two threads.

#include "audio/convert_internal.h"
#include "audio/fast/instruction_sets.h"

namespace vokora::fast {

// Converts every frame of `frames` into `out`; false when a write failed. Uses the kernels of
// usableInstructionSet(set).
bool runFastLoop(detail::FrameReader& frames, detail::StreamWriter& out,
                 const detail::ConversionSetup& setup, InstructionSet set);

}  // namespace vokora::fast
