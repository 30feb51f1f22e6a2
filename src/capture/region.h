#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace capture {

// A rectangle in pixels of the full-screen image: x to the right and y downwards from its top-left
// corner.
struct Region {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Region&, const Region&) = default;
};

// Pulls a region into an image of `image_width` x `image_height`: a start beyond the right or bottom
// edge moves back to the last column or row, and the size shrinks to what is left of the image. A
// region entirely outside thus becomes a one-pixel strip at the edge; a zero size stays zero.
[[nodiscard]] Region clamp_region(const Region& region, std::uint32_t image_width, std::uint32_t image_height);

// Decodes a full-screen image, cuts the clamped region out of it and encodes that as an 8-bit RGBA PNG.
// Errors: "Failed to decode screenshot: …" and "PNG encode failed: …" (a zero width or height).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> crop_screenshot(
    std::span<const std::uint8_t> screenshot, const Region& region);

}  // namespace capture
