/*
 * Round-trips small pictures from the project's own encoder through `PngRows`, then damages one of
 * them in several ways and expects `open` to decline it.
 */
#include "capture/png_rows.h"

#include <gtest/gtest.h>

#include "image/png_encoder.h"

namespace capture {
namespace {

std::vector<std::uint8_t> encoded(std::uint32_t width, std::uint32_t height, image::PngColor color) {
    auto raster = image::PngRaster::create(width, height, color);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto row = raster->row(y);
        // A byte's value is its column plus its row, so a misplaced row or byte shows.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i + y);
    }
    const auto png = image::encode_png(std::move(*raster), {image::PngFilter::paeth, 1});
    return {png->bytes().begin(), png->bytes().end()};
}

TEST(PngRows, ReadsTheToolsOwnFilesAndDeclinesWhatItCannotVouchFor) {
    // The encoded file is a temporary that is gone after this statement; the rows own their
    // inflated bytes.
    auto rgb = PngRows::open(encoded(5, 3, image::PngColor::rgb));
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(rgb->width(), 5u);
    EXPECT_EQ(rgb->height(), 3u);
    EXPECT_EQ(rgb->channels(), 3u);
    ASSERT_TRUE(rgb->unfilter_until(3));
    // The last of the 15 bytes in row 2 is 14 + 2 = 16.
    EXPECT_EQ(rgb->row(2)[14], 16);
    EXPECT_EQ(PngRows::open(encoded(2, 2, image::PngColor::rgba))->channels(), 4u);

    const auto whole = encoded(5, 3, image::PngColor::rgb);
    auto corrupt_crc = whole;
    // The closing IEND chunk takes 12 bytes and the data's CRC 4, so the twentieth byte from the
    // end is still data.
    corrupt_crc[whole.size() - 20] ^= 1;  // a byte of the data chunk
    auto sixteen_bit = whole;
    sixteen_bit[24] = 16;
    // Dropping the last 12 bytes removes just the IEND chunk.
    const std::vector<std::vector<std::uint8_t>> declined = {
        {}, std::vector<std::uint8_t>(whole.begin(), whole.end() - 12), corrupt_crc, sixteen_bit};
    for (const auto& bytes : declined) EXPECT_FALSE(PngRows::open(bytes).has_value());
}

}  // namespace
}  // namespace capture
