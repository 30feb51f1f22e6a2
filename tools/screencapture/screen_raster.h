#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "image/png_encoder.h"
#include "pixel_layout.h"

namespace screencapture {

// A grabbed screen as the X server laid it out: `height` rows of `bytes_per_line` bytes each.
struct GrabbedPixels {
    std::span<std::uint8_t> memory;
    std::size_t bytes_per_line = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout;
};

// Converts a grab to an RGB raster. A screen has no transparency, so RGB is a quarter less to filter and
// compress than RGBA. When the grab's rows are at least as wide as the raster's (always so with 32-bit
// pixels) the raster is written over the grab itself: the pixels are then never copied to new memory,
// which costs more than the conversion on machines where fresh memory is slow. The grab must outlive it.
[[nodiscard]] std::expected<image::PngRaster, std::string> to_rgb_raster(const GrabbedPixels& grabbed);

// A grab as a raster of the given colour (RGBA opaque) converted row by row while it is encoded, on the
// encoder's stripe threads (see PngRaster::written_by): the conversion then runs on every core, and no
// buffer of the whole image is written. The grab must outlive it.
[[nodiscard]] std::expected<image::PngRaster, std::string> to_rows(const GrabbedPixels& grabbed, image::PngColor color);

}  // namespace screencapture
