#pragma once

// The spectrogram image: 24 bits per pixel in the byte order blue, green, red, scan lines
// numbered from the top and padded to a multiple of 4 bytes (so a toolkit image can wrap the
// buffer without copying). A new picture is white.

#include <cstdint>
#include <vector>

namespace vokora {

class Picture {
  public:
    Picture() = default;
    Picture(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    std::uint8_t* scanLine(int y) { return bytes_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* scanLine(int y) const {
        return bytes_.data() + static_cast<std::size_t>(y) * stride_;
    }
    const std::uint8_t* data() const { return bytes_.data(); }
    bool empty() const { return width_ == 0 || height_ == 0; }
    // The rectangle of `width` x `height` pixels at x, y (clipped to the picture) in one colour
    // (0x00RRGGBB).
    void fill(int x, int y, int width, int height, std::uint32_t colour);

  private:
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace vokora
