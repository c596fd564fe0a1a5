#pragma once

// What the paint box shows: the picture unscaled with its bottom on the box's bottom edge,
// and the window's face colour where no picture column lies.

#include <cstdint>

#include "view/picture.h"

namespace vokora {

// The window's face colour (0x00RRGGBB), used for the area right of the last column.
inline constexpr std::uint32_t kFaceColour = 0xF0F0F0;

// The paint box of `width` x `height` pixels as the viewer draws it (rows above a shorter
// picture show the face colour too).
Picture renderPaintBox(const Picture& picture, int width, int height,
                       std::uint32_t faceColour = kFaceColour);

}  // namespace vokora
