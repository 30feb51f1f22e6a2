/*
 * Checks region clamping and cropping against a synthetic screen whose colours are computed from
 * each pixel's position. The helpers encode such a screen as PNG, repack its chunks or write it as
 * a BMP; the crop is then decoded and compared with the same position formula, so a shift by one
 * pixel shows up. Further cases cover the row filters, undecodable input and empty regions.
 */
#include "capture/region.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>

#include "image/decode.h"
#include "image/png_encoder.h"

namespace capture {
namespace {

using image::PngColor;
using image::PngFilter;

// A synthetic screen whose every pixel tells where it is, so a crop shows exactly which pixels it took.
std::uint8_t channel_at(std::uint32_t x, std::uint32_t y, std::size_t channel) {
    // Red and green hold the low bytes of x and y, and blue holds the next four bits of each, so
    // positions stay distinct up to 4095. Pixel (2879, 1799) gives red 63, green 7 and blue 11 | 7
    // << 4 = 123.
    switch (channel) {
        case 0:
            return static_cast<std::uint8_t>(x);
        case 1:
            return static_cast<std::uint8_t>(y);
        case 2:
            return static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4);
        default:
            // Varies from pixel to pixel, so a crop that replaced the screen's alpha with a
            // constant would be caught.
            return static_cast<std::uint8_t>(x * 7 + y * 13);  // alpha of RGBA screens
    }
}

// Callers must pass a non-zero size, as the raster and the encoded result are used without a
// check.
std::vector<std::uint8_t> screen_png(std::uint32_t width, std::uint32_t height, PngColor color = PngColor::rgb,
                                     PngFilter filter = PngFilter::up) {
    auto raster = image::PngRaster::create(width, height, color);
    const std::size_t channels = color == PngColor::rgb ? 3 : 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        auto row = raster->row(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Turns a byte index into a column and a channel: in an RGB row, byte 7 is column 2,
            // channel 1.
            row[i] = channel_at(static_cast<std::uint32_t>(i / channels), y, i % channels);
        }
    }
    const auto png = image::encode_png(std::move(*raster), {filter, 1});
    return {png->bytes().begin(), png->bytes().end()};
}

// Checks that `png` is an 8-bit RGBA PNG of exactly `expected` cut out of the synthetic screen.
void expect_crop_of_screen(const std::vector<std::uint8_t>& png, const Region& expected, bool screen_has_alpha) {
    // Guards the two direct reads below. In a PNG the bit depth is byte 24, after 8 bytes of
    // signature, 8 of chunk length and type, and 8 of width and height; the colour type follows
    // it.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    const auto decoded = image::decode_image(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // The sizes must match before the loops index the pixels by the expected size. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(decoded->width, expected.width);
    ASSERT_EQ(decoded->height, expected.height);
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            // Decoded pixels are four bytes each with no gap between rows: in a crop 20 wide,
            // pixel (3, 2) starts at (2 * 20 + 3) * 4 = 172.
            const std::uint8_t* pixel = decoded->pixels.data() + (std::size_t{y} * expected.width + x) * 4;
            for (std::size_t c = 0; c < 4; ++c) {
                const std::uint8_t wanted =
                    c == 3 && !screen_has_alpha ? 0xff : channel_at(expected.x + x, expected.y + y, c);
                ASSERT_EQ(pixel[c], wanted) << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(ClampRegion, PullsEveryRectangleIntoTheImage) {
    struct Case {
        const char* what;
        Region asked;
        std::uint32_t width, height;
        Region clamped;
    };
    // The largest values would wrap if the clamp added start and size. It subtracts instead: in
    // the 4 x 3 image x becomes 3 and the width min(4294967295, 4 - 3) = 1.
    const Case cases[] = {
        {"inside", {0, 0, 100, 50}, 2880, 1800, {0, 0, 100, 50}},
        {"wider and taller than the image", {10, 20, 5000, 4000}, 2880, 1800, {10, 20, 2870, 1780}},
        {"starting at the right edge", {2880, 0, 10, 10}, 2880, 1800, {2879, 0, 1, 10}},
        {"starting at the bottom edge", {0, 1800, 10, 10}, 2880, 1800, {0, 1799, 10, 1}},
        {"entirely beyond both edges", {5000, 9000, 300, 300}, 2880, 1800, {2879, 1799, 1, 1}},
        {"zero width stays zero", {5, 5, 0, 10}, 2880, 1800, {5, 5, 0, 10}},
        {"largest values", {4294967295u, 4294967295u, 4294967295u, 4294967295u}, 4, 3, {3, 2, 1, 1}},
        {"empty image", {3, 3, 3, 3}, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_region(c.asked, c.width, c.height), c.clamped) << c.what;
    }
}

TEST(CropScreenshot, CutsTheClampedRegionOutOfA2880By1800ScreenAsRgba) {
    // One encoded screen serves all cases. It is larger than 256 in both directions, so the blue
    // channel is needed to tell the positions apart.
    const auto screen = screen_png(2880, 1800);
    struct Case {
        const char* what;
        Region asked;
        Region taken;
    };
    const Case cases[] = {
        {"the top-left corner", {0, 0, 100, 50}, {0, 0, 100, 50}},
        {"up to the edges when too large", {2800, 1750, 500, 500}, {2800, 1750, 80, 50}},
        {"the last column from x = width", {2880, 100, 10, 20}, {2879, 100, 1, 20}},
        {"the bottom-right pixel", {9999, 9999, 9999, 9999}, {2879, 1799, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto png = crop_screenshot(screen, c.asked);
        ASSERT_TRUE(png.has_value()) << png.error();
        expect_crop_of_screen(*png, c.taken, false);
    }
}

TEST(CropScreenshot, ReadsRgbAndRgbaScreensWithEveryRowFilter) {
    // Starts away from the top and left edges, because undoing a filter such as sub, up or paeth
    // needs neighbours to the left or above that lie outside the crop.
    const Region region{7, 5, 20, 9};
    for (const PngColor color : {PngColor::rgb, PngColor::rgba}) {
        for (const PngFilter filter :
             {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average, PngFilter::paeth}) {
            SCOPED_TRACE("filter " + std::to_string(static_cast<int>(filter)) +
                         (color == PngColor::rgb ? " RGB" : " RGBA"));
            const auto png = crop_screenshot(screen_png(40, 30, color, filter), region);
            ASSERT_TRUE(png.has_value()) << png.error();
            expect_crop_of_screen(*png, region, color == PngColor::rgba);
        }
    }
}

// PNG stores its integers with the highest byte first: 0, 0, 1, 2 reads as 258.
std::uint32_t get_u32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

// Appends one complete PNG chunk. The 12 extra bytes are 4 each for length, type and checksum;
// `type` must point to at least four characters.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> chunk(12 + data.size());
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    std::copy(type, type + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The checksum covers the type and the data but not the length field, hence the start at byte
    // 4.
    const std::uint32_t crc = libdeflate_crc32(0, chunk.data() + 4, 4 + data.size());
    for (int i = 0; i < 4; ++i) chunk[8 + data.size() + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// The same image with its one data chunk split in three, and a text chunk before the data.
std::vector<std::uint8_t> split_data(const std::vector<std::uint8_t>& png) {
    // The signature takes 8 bytes and the header chunk 25, that is 13 of data and 12 around it.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);  // signature and header
    const std::uint8_t text[] = {'a', 0, 'b'};
    put_chunk(out, "tEXt", text);
    // Relies on the only data chunk coming right after the header: its length is at byte 33 and
    // its data at 33 + 8 = 41.
    const std::size_t length = get_u32(png.data() + 33);
    const std::span<const std::uint8_t> data(png.data() + 41, length);
    // The pieces must join up to the original stream without a gap. A length of 60 would be cut
    // into 5, 30 and 25 bytes, each in a chunk with its own checksum.
    put_chunk(out, "IDAT", data.subspan(0, 5));
    put_chunk(out, "IDAT", data.subspan(5, length / 2));
    put_chunk(out, "IDAT", data.subspan(5 + length / 2));
    put_chunk(out, "IEND", {});
    return out;
}

// A 24-bit BMP of `width` x 2 pixels, bottom row first, from the synthetic screen.
std::vector<std::uint8_t> screen_bmp(std::uint32_t width) {
    // BMP rows are padded to a multiple of four bytes: a width of 6 needs 18 bytes and takes 20,
    // which makes the file 54 + 40 = 94 bytes. The padding stays zero.
    const std::uint32_t row_bytes = (width * 3 + 3) & ~3u;
    const std::uint32_t size = 54 + row_bytes * 2;
    std::vector<std::uint8_t> bmp(size, 0);
    auto le32 = [&bmp](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    le32(2, size);
    le32(10, 54);
    le32(14, 40);
    le32(18, width);
    // A positive height tells a BMP reader that the bottom row is stored first, which the row
    // placement below has to match.
    le32(22, 2);
    bmp[26] = 1;
    bmp[28] = 24;
    le32(34, row_bytes * 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
        // Row 0 of the screen goes second and row 1 first. Within a pixel the order is blue,
        // green, red, so the channels are written in reverse.
        std::uint8_t* row = bmp.data() + 54 + (1 - y) * row_bytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 3] = channel_at(x, y, 2);
            row[x * 3 + 1] = channel_at(x, y, 1);
            row[x * 3 + 2] = channel_at(x, y, 0);
        }
    }
    return bmp;
}

TEST(CropScreenshot, ScreensInOtherLayoutsAndFormatsAreDecodedAsWell) {
    // Leaves out the first column, so the crop also has to find the right start within a row in
    // both layouts.
    const Region region{1, 0, 3, 2};
    const auto split = crop_screenshot(split_data(screen_png(6, 4)), region);
    ASSERT_TRUE(split.has_value()) << split.error();
    expect_crop_of_screen(*split, region, false);

    const auto bmp = crop_screenshot(screen_bmp(6), region);
    ASSERT_TRUE(bmp.has_value()) << bmp.error();
    expect_crop_of_screen(*bmp, region, false);
}

TEST(CropScreenshot, UndecodableScreensAndEmptyRegionsFailWithTheirPrefixes) {
    const auto whole = screen_png(8, 8);
    // The data begins at byte 41, so the signature and header stay whole and nine bytes of data
    // are left.
    const std::vector<std::uint8_t> truncated(whole.begin(), whole.begin() + 50);  // ends inside the data
    const std::vector<std::vector<std::uint8_t>> undecodable = {
        {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}, truncated};
    for (const auto& bytes : undecodable) {
        const auto png = crop_screenshot(bytes, {0, 0, 2, 2});
        ASSERT_FALSE(png.has_value());
        EXPECT_TRUE(png.error().starts_with("Failed to decode screenshot: ")) << png.error();
        // Something must follow the prefix, so the decoder's own reason reaches the caller.
        EXPECT_GT(png.error().size(), std::string("Failed to decode screenshot: ").size());
    }

    // The screen itself is valid and clamping keeps a zero size, so the error has to come from the
    // encoding side.
    for (const Region empty : {Region{0, 0, 0, 5}, Region{0, 0, 5, 0}}) {
        const auto png = crop_screenshot(screen_png(8, 8), empty);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), "PNG encode failed: image has zero width or height");
    }
}

}  // namespace
}  // namespace capture
