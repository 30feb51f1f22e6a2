/*
 * Tests the conversion of grabbed pixels at two levels. Single rows in known layouts are compared
 * with colours written out by hand; whole grabs, filled with a pattern, then go through the raster
 * and through the PNG encoder and must give the same pixels each way. The whole-grab test takes
 * its expected colours from the row converter, so it checks the handling of rows, padding and
 * memory and leaves the colours themselves to the first test.
 */
#include "pixel_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

#include "image/testing/reference_png.h"
#include "screen_raster.h"

namespace screencapture {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Stores a pixel value the way a server with this layout does.
void store(std::uint8_t* out, std::uint32_t value, const PixelLayout& layout) {
    const int bytes = layout.bits_per_pixel / 8;
    for (int i = 0; i < bytes; ++i) {
        // For 0x123456 in three bytes, the first byte is 0x56 with the low byte first (shift 0)
        // and 0x12 with the high byte first (shift 16).
        const int shift = layout.byte_order == ByteOrder::lsb_first ? 8 * i : 8 * (bytes - 1 - i);
        out[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// expected[i] is the colour of pixels[i], so both lists need the same length.
struct LayoutCase {
    const char* name;
    PixelLayout layout;
    std::vector<std::uint32_t> pixels;
    std::vector<Rgb> expected;
};

TEST(RowConverter, ReadsEveryTrueColourLayoutToEightBitRgb) {
    // The middle values show the rounding. In 5-6-5, 0x8410 holds 16, 32 and 16, which scale to
    // 132, 130 and 132; in 10-10-10, 512 of 1023 becomes 128. Pixels such as 0xff000000 and
    // 0xc0000000 set only bits outside the masks and must come out black.
    const LayoutCase cases[] = {
        {"24-bit in 32, LSB first (BGRX)",
         {32, ByteOrder::lsb_first, 0xff0000, 0xff00, 0xff},
         {0x00123456, 0xff000000, 0x00ffffff, 0x00010203},
         {{0x12, 0x34, 0x56}, {0, 0, 0}, {255, 255, 255}, {1, 2, 3}}},
        {"24-bit in 32, MSB first (XRGB)",
         {32, ByteOrder::msb_first, 0xff0000, 0xff00, 0xff},
         {0x00123456, 0xff010203},
         {{0x12, 0x34, 0x56}, {1, 2, 3}}},
        {"blue in the high byte",
         {32, ByteOrder::lsb_first, 0xff, 0xff00, 0xff0000},
         {0x00123456},
         {{0x56, 0x34, 0x12}}},
        {"24-bit in 24, LSB first",
         {24, ByteOrder::lsb_first, 0xff0000, 0xff00, 0xff},
         {0x123456, 0xa0b0c0},
         {{0x12, 0x34, 0x56}, {0xa0, 0xb0, 0xc0}}},
        {"24-bit in 24, MSB first",
         {24, ByteOrder::msb_first, 0xff0000, 0xff00, 0xff},
         {0x123456},
         {{0x12, 0x34, 0x56}}},
        {"16-bit 5-6-5, LSB first",
         {16, ByteOrder::lsb_first, 0xf800, 0x07e0, 0x001f},
         {0xffff, 0x0000, 0x8410, 0xf800},
         {{255, 255, 255}, {0, 0, 0}, {132, 130, 132}, {255, 0, 0}}},
        {"16-bit 5-6-5, MSB first", {16, ByteOrder::msb_first, 0xf800, 0x07e0, 0x001f}, {0x001f}, {{0, 0, 255}}},
        {"15-bit 5-5-5 in 16",
         {16, ByteOrder::lsb_first, 0x7c00, 0x03e0, 0x001f},
         {0x7fff, 0x4210},
         {{255, 255, 255}, {132, 132, 132}}},
        {"30-bit 10-10-10 in 32",
         {32, ByteOrder::lsb_first, 0x3ff00000, 0x000ffc00, 0x000003ff},
         {0x3fffffff, 0x20080200, 0xc0000000},
         {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converter = RowConverter::create(c.layout);
        ASSERT_TRUE(converter.has_value()) << converter.error();
        const std::size_t bytes = converter->bytes_per_pixel();
        std::vector<std::uint8_t> source(c.pixels.size() * bytes);
        // The pixels are stored back to back, so pixel i starts at i times the converter's own
        // pixel size.
        for (std::size_t i = 0; i < c.pixels.size(); ++i) store(&source[i * bytes], c.pixels[i], c.layout);
        std::vector<std::uint8_t> rgb(c.pixels.size() * 3);
        converter->convert(source.data(), rgb.data(), c.pixels.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ((Rgb{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), c.expected[i]) << "pixel " << i;
        }
    }
}

TEST(RowConverter, RefusesLayoutsThatAreNotTrueColour) {
    const PixelLayout layouts[] = {
        {8, ByteOrder::lsb_first, 0, 0, 0},                  // an 8-bit palette screen
        {32, ByteOrder::lsb_first, 0, 0, 0},                 // masks missing
        {32, ByteOrder::lsb_first, 0xff0f00, 0xf000, 0xff},  // a mask with a hole
        {16, ByteOrder::lsb_first, 0xff0000, 0xff00, 0xff},  // masks wider than the pixel
        {12, ByteOrder::lsb_first, 0xf00, 0xf0, 0xf},        // not a whole number of bytes
    };
    // Only the refusal is checked, not its message. The 12-bit layout has sound masks and fails on
    // its pixel size alone.
    for (const PixelLayout& layout : layouts) {
        EXPECT_FALSE(RowConverter::create(layout).has_value()) << layout.bits_per_pixel << " bits";
    }
}

struct GrabCase {
    const char* name;
    PixelLayout layout;
    std::uint32_t width;
    std::size_t padding;  // bytes after each row, as a server's scanline pad adds them
    // Whether the raster is expected inside the grab's own memory. A line of 48 bytes has room to
    // spare for 15 RGB pixels (45 bytes); the table expects separate memory for 16 pixels (48
    // bytes) and for the 16-bit rows, where 20 bytes face 27.
    bool in_place;
};

// Every pixel of a grab made from a known pattern comes out right, whether the raster is written over the
// grab or beside it; a conversion that overwrote rows it had not read yet would show here.
TEST(ToRgbRaster, ConvertsEveryRowInPlaceWhenTheGrabIsWideEnoughAndBesideItOtherwise) {
    const GrabCase cases[] = {
        {"32-bit", {}, 37, 0, true},
        {"32-bit, one pixel wide", {}, 1, 0, true},
        {"32-bit with padding", {}, 13, 8, true},
        {"24-bit, no padding", {24, ByteOrder::lsb_first, 0xff0000, 0xff00, 0xff}, 16, 0, false},
        {"24-bit, padded wider than RGB", {24, ByteOrder::lsb_first, 0xff0000, 0xff00, 0xff}, 15, 3, true},
        {"16-bit", {16, ByteOrder::lsb_first, 0xf800, 0x07e0, 0x001f}, 9, 2, false},
    };
    // An odd number of rows, so that the four stripes used below cannot all be equally high.
    constexpr std::uint32_t kHeight = 11;
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bytes = static_cast<std::size_t>(c.layout.bits_per_pixel / 8);
        const std::size_t line = c.width * bytes + c.padding;
        // The filler stays in the padding, so a row read at the wrong offset picks up bytes that
        // belong to no pixel.
        std::vector<std::uint8_t> memory(line * kHeight, 0xee);
        std::vector<std::uint8_t> expected;
        const auto converter = RowConverter::create(c.layout);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                // Both multipliers are odd, so neighbouring pixels and different rows keep
                // different values even in the low 16 bits. The unsigned arithmetic wraps by
                // definition, and the mask clears bits that belong to no channel.
                const std::uint32_t value =
                    (x * 2654435761u + y * 40503u) & (c.layout.red_mask | c.layout.green_mask | c.layout.blue_mask);
                store(&memory[y * line + x * bytes], value, c.layout);
            }
            std::vector<std::uint8_t> row(c.width * 3);
            converter->convert(&memory[y * line], row.data(), c.width);
            expected.insert(expected.end(), row.begin(), row.end());
        }

        std::vector<std::uint8_t> untouched = memory;  // the conversion in place writes over the grab
        // A raster made in place points into this memory, which therefore has to outlive it and
        // stay unchanged while the rows are compared.
        const auto raster = to_rgb_raster(GrabbedPixels{memory, line, c.width, kHeight, c.layout});
        ASSERT_TRUE(raster.has_value()) << raster.error();
        const std::uint8_t* first_row = raster->row(0).data();
        // The address of the first row tells whether the raster reused the grab.
        EXPECT_EQ(first_row >= memory.data() && first_row < memory.data() + memory.size(), c.in_place);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            const auto row = raster->row(y);
            ASSERT_EQ(row.size(), c.width * 3);
            // The expected rows are packed without padding, so row y starts at y * width * 3.
            EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + y * c.width * 3)) << "row " << y;
        }

        // The same grab converted row by row as it is encoded, in stripes and on one thread, as RGB and as
        // opaque RGBA (whose rows are spread out where they were converted); the grab is only read.
        std::vector<std::uint8_t> expected_rgba;
        for (std::size_t i = 0; i < expected.size(); i += 3) {
            expected_rgba.insert(expected_rgba.end(), {expected[i], expected[i + 1], expected[i + 2], 0xff});
        }
        // The expected pixels are passed by pointer to spare a copy of each buffer.
        for (const auto& [color, as, pixels] :
             {std::tuple{image::PngColor::rgb, image::testing::DecodeAs::rgb, &expected},
              std::tuple{image::PngColor::rgba, image::testing::DecodeAs::rgba, &expected_rgba}}) {
            for (const unsigned stripes : {1u, 4u}) {
                // Built anew for every run, because the encoder takes the rows over by move.
                auto rows = to_rows(GrabbedPixels{untouched, line, c.width, kHeight, c.layout}, color);
                ASSERT_TRUE(rows.has_value()) << rows.error();
                // PNG is lossless, so the decoded pixels must match exactly whatever the number of
                // stripes.
                const auto png = image::encode_png(std::move(*rows), {.level = 1, .stripes = stripes});
                ASSERT_TRUE(png.has_value()) << png.error();
                const auto decoded = image::testing::decode_png(png->bytes(), as);
                ASSERT_TRUE(decoded.has_value()) << decoded.error();
                EXPECT_TRUE(decoded->pixels == *pixels) << stripes << " stripes, " << pixels->size() << " bytes";
            }
        }
    }
}

TEST(ToRgbRaster, RefusesAGrabSmallerThanItsSize) {
    // 360 bytes hold nine rows of ten 32-bit pixels. Ten rows of 40 bytes need 400. In the 36-byte
    // case the memory would suffice for nine lines, but each line is too short for its 40 bytes of
    // pixels.
    std::vector<std::uint8_t> memory(4 * 10 * 9);
    EXPECT_FALSE(to_rgb_raster(GrabbedPixels{memory, 40, 10, 10, {}}).has_value());
    EXPECT_FALSE(to_rgb_raster(GrabbedPixels{memory, 36, 10, 9, {}}).has_value());
    EXPECT_FALSE(to_rows(GrabbedPixels{memory, 40, 10, 10, {}}, image::PngColor::rgb).has_value());
    EXPECT_FALSE(to_rows(GrabbedPixels{memory, 40, 10, 10, {}}, image::PngColor::rgba).has_value());
}

}  // namespace
}  // namespace screencapture
