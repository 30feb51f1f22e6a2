#include "screen_raster.h"

#include <cstring>
#include <vector>

namespace screencapture {

std::expected<image::PngRaster, std::string> to_rgb_raster(const GrabbedPixels& grabbed) {
    const auto converter = RowConverter::create(grabbed.layout);
    if (!converter) return std::unexpected(converter.error());
    const std::size_t source_bytes = std::size_t{grabbed.width} * converter->bytes_per_pixel();
    if (grabbed.bytes_per_line < source_bytes ||
        grabbed.memory.size() / std::max<std::size_t>(grabbed.bytes_per_line, 1) < grabbed.height) {
        return std::unexpected(std::string("the grabbed image is smaller than its size says"));
    }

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
