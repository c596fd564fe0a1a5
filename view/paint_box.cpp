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

Picture renderPaintBox(const Picture& picture, int width, int height, std::uint32_t faceColour) {
    Picture box(width, height);
    const PaintBoxLayout layout =
        layoutPaintBox(picture.width(), picture.height(), box.width(), box.height());
    for (const form::Rect& r : {layout.right, layout.above})
        box.fill(r.x, r.y, r.width, r.height, faceColour);
    const auto rowBytes = 3 * static_cast<std::size_t>(std::min(picture.width(), box.width()));
    if (rowBytes == 0) return box;
    for (int y = std::max(0, layout.pictureTop); y < box.height(); ++y) {
        std::memcpy(box.scanLine(y), picture.scanLine(y - layout.pictureTop), rowBytes);
    }
    return box;
}

}  // namespace vokora
