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

std::expected<image::PngRaster, std::string> to_rgba_raster(const GrabbedPixels& grabbed) {
    const auto converter = converter_for(grabbed);
    if (!converter) return std::unexpected(converter.error());
    auto raster = image::PngRaster::create(grabbed.width, grabbed.height, image::PngColor::rgba);
    if (!raster) return raster;
    std::vector<std::uint8_t> rgb(std::size_t{grabbed.width} * 3);
    for (std::uint32_t y = 0; y < grabbed.height; ++y) {
        converter->convert(grabbed.memory.data() + y * grabbed.bytes_per_line, rgb.data(), grabbed.width);
        std::uint8_t* out = raster->row(y).data();
        const std::uint8_t* in = rgb.data();
        for (std::uint32_t x = 0; x < grabbed.width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xff;
        }
    }
    return raster;
}

}  // namespace

std::expected<image::PngRaster, std::string> to_raster(const GrabbedPixels& grabbed, image::PngColor color) {
    return color == image::PngColor::rgb ? to_rgb_raster(grabbed) : to_rgba_raster(grabbed);
}

std::expected<image::PngRaster, std::string> to_rgb_rows(const GrabbedPixels& grabbed) {
    auto converter = converter_for(grabbed);
    if (!converter) return std::unexpected(converter.error());
    return image::PngRaster::written_by(
        [converter = *converter, grabbed](std::uint32_t y, std::uint8_t* out) {
            converter.convert(grabbed.memory.data() + y * grabbed.bytes_per_line, out, grabbed.width);
        },
        grabbed.width, grabbed.height, image::PngColor::rgb);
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
