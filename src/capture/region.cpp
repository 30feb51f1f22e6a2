/*
 * Cuts a rectangle out of an encoded screen image and returns it as a new RGBA PNG. The row reader
 * gets the first try and is asked only for the rows down to the crop's last one; whatever it
 * refuses goes to the general decoder. Each path clamps the rectangle to the image size it found,
 * then hands a common row view to one encoding step.
 */
#include "capture/region.h"

#include <algorithm>
#include <cstring>

#include "capture/png_rows.h"
#include "capture/png_settings.h"
#include "image/decode.h"
#include "image/png_encoder.h"

namespace capture {
namespace {

// Row access to a decoded screen, whichever decoder read it.
struct ScreenRows {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 0;  // 3 (RGB) or 4 (RGBA)
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    PngRows* png = nullptr;

    // With `png` set, `pixels` and `stride` play no part. The view owns nothing, so the reader or
    // decoded image behind it must outlive it.
    [[nodiscard]] const std::uint8_t* row(std::uint32_t y) const { return png ? png->row(y) : pixels + y * stride; }
};

// Needs an already clamped region, since no row or column is checked against the screen here.
std::expected<std::vector<std::uint8_t>, std::string> encode_crop(const ScreenRows& screen, const Region& crop) {
    auto raster = image::PngRaster::create(crop.width, crop.height, image::PngColor::rgba);
    if (!raster) return std::unexpected("PNG encode failed: " + raster.error());
    const std::size_t offset = std::size_t{crop.x} * screen.channels;
    for (std::uint32_t y = 0; y < crop.height; ++y) {
        const std::uint8_t* in = screen.row(crop.y + y) + offset;
        std::uint8_t* out = raster->row(y).data();
        if (screen.channels == 4) {
            std::memcpy(out, in, std::size_t{crop.width} * 4);
            continue;
        }
        // RGB pixels grow from three bytes to four, with full opacity as the added alpha.
        for (std::uint32_t x = 0; x < crop.width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xff;
        }
    }
    auto png = image::encode_png(std::move(*raster), kCropPngOptions);
    if (!png) return std::unexpected("PNG encode failed: " + png.error());
    const auto bytes = png->bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

Region clamp_region(const Region& region, std::uint32_t image_width, std::uint32_t image_height) {
    Region clamped;
    clamped.x = image_width == 0 ? 0 : std::min(region.x, image_width - 1);
    clamped.y = image_height == 0 ? 0 : std::min(region.y, image_height - 1);
    // Cannot wrap: the start is below the image width, or both are 0. For width 2880, x = 10 and
    // an asked width of 5000 this gives min(5000, 2870) = 2870.
    clamped.width = std::min(region.width, image_width - clamped.x);
    clamped.height = std::min(region.height, image_height - clamped.y);
    return clamped;
}

std::expected<std::vector<std::uint8_t>, std::string> crop_screenshot(std::span<const std::uint8_t> screenshot,
                                                                      const Region& region) {
    if (auto png = PngRows::open(screenshot)) {
        const Region crop = clamp_region(region, png->width(), png->height());
        // Clamping keeps this sum within the image height, so it cannot overflow. A failure falls
        // through to the general decoder, whose error is then the one reported.
        if (png->unfilter_until(crop.y + crop.height)) {
            return encode_crop(
                {.width = png->width(), .height = png->height(), .channels = png->channels(), .png = &*png}, crop);
        }
    }
    const auto decoded = image::decode_image(screenshot);
    if (!decoded) return std::unexpected("Failed to decode screenshot: " + decoded.error());
    const Region crop = clamp_region(region, decoded->width, decoded->height);
    return encode_crop({.width = decoded->width,
                        .height = decoded->height,
                        .channels = 4,
                        .pixels = decoded->pixels.data(),
                        .stride = std::size_t{decoded->width} * 4},
                       crop);
}

}  // namespace capture
