#include "view/paint_box.h"

#include <algorithm>
#include <cstring>

namespace vokora {

PaintBoxLayout layoutPaintBox(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    PaintBoxLayout layout;
    layout.pictureTop = boxHeight - pictureHeight;
    const int columns = std::min(pictureWidth, boxWidth);
    if (boxWidth > columns) layout.right = {columns, 0, boxWidth - columns, boxHeight};
    if (layout.pictureTop > 0) layout.above = {0, 0, columns, layout.pictureTop};
    return layout;
}

namespace {

void fill(Picture& box, const form::Rect& r, std::uint32_t colour) {
    const auto red = static_cast<std::uint8_t>(colour >> 16);
    const auto green = static_cast<std::uint8_t>(colour >> 8);
    const auto blue = static_cast<std::uint8_t>(colour);
    for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint8_t* line = box.scanLine(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            line[3 * x] = blue;
            line[3 * x + 1] = green;
            line[3 * x + 2] = red;
        }
    }
}

}  // namespace

Picture renderPaintBox(const Picture& picture, int width, int height, std::uint32_t faceColour) {
    Picture box(width, height);
    const PaintBoxLayout layout =
        layoutPaintBox(picture.width(), picture.height(), box.width(), box.height());
    fill(box, layout.right, faceColour);
    fill(box, layout.above, faceColour);
    const auto rowBytes = 3 * static_cast<std::size_t>(std::min(picture.width(), box.width()));
    if (rowBytes == 0) return box;
    for (int y = std::max(0, layout.pictureTop); y < box.height(); ++y) {
        std::memcpy(box.scanLine(y), picture.scanLine(y - layout.pictureTop), rowBytes);
    }
    return box;
}

}  // namespace vokora
