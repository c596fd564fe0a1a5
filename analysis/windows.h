#pragma once

#include <span>

namespace vokora {

// Fills the three analysis windows of length n (a power of two, at least 128): the full
// 1 - cos window, and the half-length windows centred n/16 points after (late) and before
// (early) the middle of the frame. Entries outside the half-length windows are 0.
void buildWindows(std::span<float> windowFull, std::span<float> windowLate,
                  std::span<float> windowEarly);

}  // namespace vokora
