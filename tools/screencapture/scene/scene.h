#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace screencapture::scene {

// An 8-bit RGB picture to put on a test screen.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows of width * 3 bytes, top to bottom

    [[nodiscard]] std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const;
};

// A deterministic pattern in which every pixel differs from its neighbours in every channel, so a shifted,
// mirrored or channel-swapped grab cannot match it.
[[nodiscard]] std::array<std::uint8_t, 3> pattern_pixel(std::uint32_t x, std::uint32_t y);
[[nodiscard]] RgbImage make_pattern(std::uint32_t width, std::uint32_t height);

enum class WithPhoto { no, yes };

// A synthetic desktop: a gradient wallpaper, a top bar and a dock, a document window full of anti-aliased
// text, a terminal, and a photo viewer whose noisy picture covers about a fifth of the screen (or an
// empty viewer). The same arguments always give the same pixels.
[[nodiscard]] RgbImage make_desktop(std::uint32_t width, std::uint32_t height, WithPhoto photo = WithPhoto::yes);

// The photo viewer's kind of picture over the whole image: the worst case for compression.
[[nodiscard]] RgbImage make_photo(std::uint32_t width, std::uint32_t height);

}  // namespace screencapture::scene
