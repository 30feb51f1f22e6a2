#pragma once

#include <cstdint>

#include "image/rgba_decode.h"

namespace thumbnails {

// The size an image of `width` x `height` takes in a square of `edge` pixels, keeping its proportions
// and never growing it: a picture already smaller than the square keeps its own size.
struct ScaledSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
[[nodiscard]] ScaledSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t edge);

// The image shrunk to the size by averaging the source pixels each target pixel covers, so text and
// thin lines on screenshots fade rather than flicker in and out as a nearest-pixel pick would.
[[nodiscard]] image::RgbaImage shrink(const image::RgbaImage& source, ScaledSize size);

}  // namespace thumbnails
