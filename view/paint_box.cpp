#include "view/paint_box.h"

#include <algorithm>
#include <cstring>

namespace vokora {

Picture renderPaintBox(const Picture& picture, int width, int height, std::uint32_t faceColour) {
    Picture box(width, height);
    const auto red = static_cast<std::uint8_t>(faceColour >> 16);
    const auto green = static_cast<std::uint8_t>(faceColour >> 8);
    const auto blue = static_cast<std::uint8_t>(faceColour);
    for (int y = 0; y < box.height(); ++y) {
        std::uint8_t* line = box.scanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            line[3 * x] = blue;
            line[3 * x + 1] = green;
            line[3 * x + 2] = red;
        }
    }
    // Bottom edges aligned: a taller picture loses its top rows.
    const int top = box.height() - picture.height();
    const int columns = std::min(picture.width(), box.width());
    for (int y = std::max(0, top); y < box.height(); ++y) {
        std::memcpy(box.scanLine(y), picture.scanLine(y - top),
                    3 * static_cast<std::size_t>(columns));
    }
    return box;
}

}  // namespace vokora
