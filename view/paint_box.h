#pragma once

// What the paint box shows: the picture unscaled with its bottom on the box's bottom edge, and
// the window's face colour wherever no picture pixel lies. The window draws this layout with its
// toolkit; renderPaintBox draws it into a picture of the box's size.

#include <cstdint>

#include "view/form_design.h"
#include "view/picture.h"

namespace vokora {

struct PaintBoxLayout {
    int pictureTop = 0;  // box row of the picture's top row; negative when its top is cut off
    form::Rect right{};  // face colour right of the last column (width 0 when none)
    form::Rect above{};  // face colour above a shorter picture (height 0 when none)
};

PaintBoxLayout layoutPaintBox(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

// The paint box of `width` x `height` pixels as the viewer draws it.
Picture renderPaintBox(const Picture& picture, int width, int height,
                       std::uint32_t faceColour = form::kFaceColour);

}  // namespace vokora
