#include "view/picture.h"

#include <algorithm>

namespace vokora {

Picture::Picture(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((3 * width_ + 3) / 4 * 4),
      bytes_(static_cast<std::size_t>(stride_) * height_, 0xFF) {}

}  // namespace vokora
