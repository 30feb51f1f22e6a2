/*
 * Computes a picture whose every pixel follows from its coordinates alone, so an expected value
 * can be worked out without a stored image.
 */
#include "scene.h"

namespace screencapture::scene {

std::array<std::uint8_t, 3> RgbImage::at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t offset = (std::size_t{y} * width + x) * 3;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
}

// The casts keep the low eight bits: at (40, 0) red is 280, stored as 24, green 120, and blue 441,
// stored as 185.
std::array<std::uint8_t, 3> pattern_pixel(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>((x * 3) ^ (y * 13)),
            static_cast<std::uint8_t>(x * 11 + y * 29 + 1)};
}

RgbImage make_pattern(std::uint32_t width, std::uint32_t height) {
    RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (const std::uint8_t channel : pattern_pixel(x, y)) *out++ = channel;
        }
    }
    return image;
}

}  // namespace screencapture::scene
