/*
 * Checks decode_image against fixture files and hand-made bytes: the size and layout of the result
 * for every format, exact pixels and alpha for a small PNG, and a non-empty error text for input
 * that cannot be decoded. Fixtures are read whole into memory, so the decoder sees only bytes and
 * never a file name.
 */
#include "image/decode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives an empty vector, which shows up as a failed decode in the
// test that asked for it.
std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(QV_SCAN_FIXTURES) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Pixel = std::array<int, 4>;

// Rows are taken to follow each other without padding, four bytes a pixel: in an image 3 wide, (2,
// 1) starts at (1 * 3 + 2) * 4 = 20. The channels become int so that differences can be negative
// and failures print as numbers.
Pixel pixel_at(const image::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(Decode, EveryFormatBecomesTightRgbaRows) {
    struct Case {
        const char* file;
        std::uint32_t width;
        std::uint32_t height;
        Pixel corner;   // the pixel at (width-1, height-1)
        int tolerance;  // lossy formats come back close, not equal
    };
    const std::vector<Case> cases{
        {"a.PNG", 3, 2, {255, 128, 0, 128}, 0},
        {"b.jpeg", 4, 3, {128, 80, 64, 255}, 255},  // resampled photo-like data: only the layout is checked
        {".hidden.gif", 5, 1, {0, 0, 255, 255}, 0},
        {"fake.png", 7, 9, {255, 255, 0, 255}, 3},  // JPEG content: the signature decides, not the name
        {"nested/d.webp", 6, 4, {10, 20, 30, 255}, 0},
        {"nested/e.BMP", 2, 7, {0, 128, 0, 255}, 0},
        {"nested/deeper/f.jpg", 8, 5, {128, 128, 128, 255}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto decoded = image::decode_image(fixture(c.file));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // Padding at the row ends would make the buffer larger than this; a.PNG must give exactly
        // 3 * 2 * 4 = 24 bytes. It is an ASSERT because pixel_at below indexes without a check.
        ASSERT_EQ(decoded->pixels.size(), std::size_t{c.width} * c.height * 4);
        const Pixel corner = pixel_at(*decoded, c.width - 1, c.height - 1);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(corner[channel], c.corner[channel], c.tolerance) << "channel " << channel;
    }
}

TEST(Decode, PngKeepsEveryPixelAndItsAlpha) {
    auto decoded = image::decode_image(fixture("a.PNG"));
    ASSERT_TRUE(decoded);
    const std::vector<Pixel> expected{{255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255},
                                      {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 128, 0, 128}};
    // The list runs row by row through an image 3 wide, so i = 4 is the pixel (1, 1), opaque
    // black.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pixel_at(*decoded, i % 3, i / 3), expected[i]) << i;
}

TEST(Decode, BytesThatAreNoImageFailWithTheCodecsText) {
    auto png = fixture("a.PNG");
    // The signature and the IHDR chunk take 33 bytes, so 40 keep the header whole and lose the
    // image data.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
    std::vector<std::uint8_t> huge = png;
    huge[16] = 0x00;  // width 0x00010003 ...
    huge[17] = 0x01;
    huge[20] = 0x00;  // ... by height 0x00010002
    huge[21] = 0x01;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        // When empty, the wording is left open and the test asks only that there is some text.
        std::string error;
    };
    const std::vector<Case> cases{
        {"text", {'h', 'e', 'l', 'l', 'o'}, "The image format could not be determined"},
        {"nothing", {}, "The image format could not be determined"},
        {"a png cut short", cut, ""},
        {"a png claiming billions of pixels", huge, ""},
        {"a jpeg signature alone", {0xFF, 0xD8, 0xFF}, ""},
        {"a bmp signature alone", {'B', 'M'}, ""},
        {"a webp without data", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, "Invalid WebP header"},
    };
    for (const Case& c : cases) {
        auto decoded = image::decode_image(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_FALSE(decoded.error().empty()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(decoded.error(), c.error) << c.name;
        }
    }
}

}  // namespace
