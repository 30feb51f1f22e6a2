#include "screen_raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace screencapture {

namespace {

std::expected<RowConverter, std::string> converter_for(const GrabbedPixels& grabbed) {
    auto converter = RowConverter::create(grabbed.layout);
    if (!converter) return converter;
    const std::size_t source_bytes = std::size_t{grabbed.width} * converter->bytes_per_pixel();
    if (grabbed.bytes_per_line < source_bytes ||
        grabbed.memory.size() / std::max<std::size_t>(grabbed.bytes_per_line, 1) < grabbed.height) {
        return std::unexpected(std::string("the grabbed image is smaller than its size says"));
    }
    return converter;
}

// Converts one grabbed row into `width` RGBA pixels at `rgba`: the RGB bytes go to its last three quarters
// first, and are spread front to back, where each pixel written ends before the first RGB byte still unread.
void convert_to_rgba(const RowConverter& converter, const std::uint8_t* source, std::uint8_t* rgba, std::size_t width) {
    const std::uint8_t* in = rgba + width;
    converter.convert(source, rgba + width, width);
    for (std::size_t x = 0; x < width; ++x, in += 3, rgba += 4) {
        const std::uint8_t red = in[0];
        const std::uint8_t green = in[1];
        const std::uint8_t blue = in[2];
        rgba[0] = red;
        rgba[1] = green;
        rgba[2] = blue;
        rgba[3] = 0xff;
    }
}

}  // namespace

std::expected<image::PngRaster, std::string> to_rows(const GrabbedPixels& grabbed, image::PngColor color) {
    auto converter = converter_for(grabbed);
    if (!converter) return std::unexpected(converter.error());
    if (color == image::PngColor::rgba) {
        return image::PngRaster::written_by(
            [converter = *converter, grabbed](std::uint32_t y, std::uint8_t* out) {
                convert_to_rgba(converter, grabbed.memory.data() + y * grabbed.bytes_per_line, out, grabbed.width);
            },
            grabbed.width, grabbed.height, color);
    }
    return image::PngRaster::written_by(
        [converter = *converter, grabbed](std::uint32_t y, std::uint8_t* out) {
            converter.convert(grabbed.memory.data() + y * grabbed.bytes_per_line, out, grabbed.width);
        },
        grabbed.width, grabbed.height, color);
}

std::expected<image::PngRaster, std::string> to_rgb_raster(const GrabbedPixels& grabbed) {
    const auto converter = converter_for(grabbed);
    if (!converter) return std::unexpected(converter.error());
    const std::size_t source_bytes = std::size_t{grabbed.width} * converter->bytes_per_pixel();

    // Row y of the raster ends before row y + 1 of the grab begins whenever a raster row is no wider than a
    // grab row, so converting top to bottom only ever overwrites rows already read. Each row goes through a
    // copy because a raster row can overlap its own source row.
    const bool in_place = image::PngRaster::stride(grabbed.width, image::PngColor::rgb) <= grabbed.bytes_per_line;
    auto raster = in_place
                      ? image::PngRaster::create_in(grabbed.memory, grabbed.width, grabbed.height, image::PngColor::rgb)
                      : image::PngRaster::create(grabbed.width, grabbed.height, image::PngColor::rgb);
    if (!raster) return raster;
    std::vector<std::uint8_t> source(source_bytes);
    for (std::uint32_t y = 0; y < grabbed.height; ++y) {
        std::memcpy(source.data(), grabbed.memory.data() + y * grabbed.bytes_per_line, source_bytes);
        converter->convert(source.data(), raster->row(y).data(), grabbed.width);
    }
    return raster;
}

}  // namespace screencapture
