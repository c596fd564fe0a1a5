#include "view/picture.h"

#include <algorithm>

namespace vokora {

Picture::Picture(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((3 * width_ + 3) / 4 * 4),
      bytes_(static_cast<std::size_t>(stride_) * height_, 0xFF) {}

void Picture::fill(int x, int y, int width, int height, std::uint32_t colour) {
    const int first = std::max(x, 0), last = std::min(x + width, width_);
    for (int row = std::max(y, 0); row < std::min(y + height, height_); ++row) {
        std::uint8_t* line = scanLine(row);
        for (int column = first; column < last; ++column) {
            line[3 * column] = static_cast<std::uint8_t>(colour);
            line[3 * column + 1] = static_cast<std::uint8_t>(colour >> 8);
            line[3 * column + 2] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
}

}  // namespace vokora
