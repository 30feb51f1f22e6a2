/*
 * Rasters are filled with computed pixels, encoded, and read back by a separate reference decoder,
 * whose pixels must equal a copy taken beforehand. The copy matters because an unstriped encode
 * filters the raster's rows in place. The tests run through filters, levels, content and stripe
 * counts, with rasters that own their memory, borrow it or have their rows written on demand. The
 * encoder allows one stripe per 64 full rows, so the image heights decide which requests really
 * run striped.
 */
#include "image/png_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "image/testing/reference_png.h"

namespace image {
namespace {

using testing::decode_png;
using testing::DecodeAs;

// Three kinds of input for the filters and the compressor: hardly repeating bytes, rows that are
// all alike, and a pattern that flips from one row to the next.
enum class Content { noise, flat, stripes };

// A pure function of its arguments, so a test can work out the expected pixels without a raster.
std::uint8_t sample(Content content, std::uint32_t x, std::uint32_t y, std::size_t channel) {
    switch (content) {
        case Content::noise:
            // Unsigned products wrap harmlessly and the cast keeps the low byte. The x * y term
            // makes rows differ by more than a constant mask.
            return static_cast<std::uint8_t>((x * 2654435761u) ^ (y * 40503u) ^ (channel * 97u) ^ (x * y));
        case Content::flat:
            return static_cast<std::uint8_t>(40 + channel * 60);
        case Content::stripes:
            // Bands three pixels wide swap on every row. Subtracting the channel wraps below zero,
            // so channel 0 is 0 or 255 and channel 1 is 255 or 254.
            return static_cast<std::uint8_t>(((x / 3 + y) % 2) * 255 - channel);
    }
    return 0;
}

// Fills a raster and returns the pixels it was given, row after row.
std::vector<std::uint8_t> fill(PngRaster& raster, Content content) {
    // Needs a raster with memory behind it: one made by written_by has empty rows, and this would
    // return no pixels.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < raster.height(); ++y) {
        const auto row = raster.row(y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Splits the byte index into pixel and channel: in an RGBA row, byte 6 is channel 2 of
            // pixel 1.
            row[i] = sample(content, static_cast<std::uint32_t>(i / raster.channels()), y, i % raster.channels());
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

TEST(PngEncoder, AReferenceDecoderReadsBackEveryPixelAtEverySizeFilterAndLevel) {
    // The small sizes reach the filter edges: 1x1 has neither a left nor an upper neighbour, 2x1
    // only a left one and 1x2 only an upper one.
    const Size sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {7, 5}, {33, 17}, {257, 3}, {640, 2}};
    const PngFilter filters[] = {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average, PngFilter::paeth};
    for (const PngColor color : {PngColor::rgb, PngColor::rgba}) {
        for (const Size size : sizes) {
            for (const PngFilter filter : filters) {
                // 0 and 12 are the ends of libdeflate's range; 12 is accepted here because these
                // encodes use a single stripe.
                for (const int level : {0, 1, 6, 12}) {
                    for (const Content content : {Content::noise, Content::flat, Content::stripes}) {
                        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                                     (color == PngColor::rgb ? " RGB" : " RGBA") + " filter " +
                                     std::to_string(static_cast<int>(filter)) + " level " + std::to_string(level) +
                                     " content " + std::to_string(static_cast<int>(content)));
                        auto raster = PngRaster::create(size.width, size.height, color);
                        ASSERT_TRUE(raster.has_value()) << raster.error();
                        // Must come before the encode, which overwrites the rows with filtered
                        // bytes.
                        const std::vector<std::uint8_t> pixels = fill(*raster, content);
                        const auto png = encode_png(std::move(*raster), {filter, level});
                        ASSERT_TRUE(png.has_value()) << png.error();

                        const auto decoded =
                            decode_png(png->bytes(), color == PngColor::rgb ? DecodeAs::rgb : DecodeAs::rgba);
                        ASSERT_TRUE(decoded.has_value()) << decoded.error();
                        EXPECT_EQ(decoded->width, size.width);
                        EXPECT_EQ(decoded->height, size.height);
                        EXPECT_EQ(decoded->bit_depth, 8);
                        EXPECT_EQ(decoded->colour_type, color == PngColor::rgb ? 2 : 6);
                        // Compared as a plain boolean, so a mismatch does not print the pixel
                        // vectors.
                        EXPECT_TRUE(decoded->pixels == pixels);
                    }
                }
            }
        }
    }
}

// Stripes are filtered apart from each other (the row above a stripe's first row belongs to the stripe
// before) and compressed apart, then joined into one zlib stream with one checksum: any slip at a
// border shows as wrong pixels or a stream the reference decoder refuses.
TEST(PngEncoder, StripesCompressedAtOnceJoinIntoOneStreamOfEveryPixel) {
    // The height caps the stripes: 130 rows allow 2, 200 allow 3, 453 allow 7, and 64 allow 1,
    // which falls back to the unstriped path. Borders are rounded down, so 200 rows in three
    // stripes start at 0, 66 and 133. Only the 5000-pixel rows make a stripe span several chunks.
    const Size sizes[] = {{33, 130}, {257, 200}, {5, 64 * 7 + 5}, {640, 64}, {5000, 200}};
    const PngFilter filters[] = {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average, PngFilter::paeth};
    for (const PngColor color : {PngColor::rgb, PngColor::rgba}) {
        for (const Size size : sizes) {
            for (const unsigned stripes : {2u, 3u, 7u}) {
                for (const PngFilter filter : filters) {
                    // 0 and 9 are the ends of the range a striped encode accepts.
                    for (const int level : {0, 1, 9}) {
                        for (const Content content : {Content::noise, Content::stripes}) {
                            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " in " +
                                         std::to_string(stripes) + (color == PngColor::rgb ? " RGB" : " RGBA") +
                                         " filter " + std::to_string(static_cast<int>(filter)) + " level " +
                                         std::to_string(level) + " content " +
                                         std::to_string(static_cast<int>(content)));
                            auto raster = PngRaster::create(size.width, size.height, color);
                            const std::vector<std::uint8_t> pixels = fill(*raster, content);
                            // Two stripes look for runs only, three and seven use the full search.
                            const PngMatchSearch search =
                                stripes % 2 == 0 ? PngMatchSearch::runs : PngMatchSearch::full;
                            const auto png =
                                encode_png(std::move(*raster),
                                           {.filter = filter, .level = level, .stripes = stripes, .search = search});
                            ASSERT_TRUE(png.has_value()) << png.error();
                            const auto decoded =
                                decode_png(png->bytes(), color == PngColor::rgb ? DecodeAs::rgb : DecodeAs::rgba);
                            ASSERT_TRUE(decoded.has_value()) << decoded.error();
                            EXPECT_EQ(decoded->height, size.height);
                            EXPECT_TRUE(decoded->pixels == pixels);
                        }
                    }
                }
            }
        }
    }
}

// A raster written row by row as it is encoded: every stripe writes its own rows and the row above its
// first one, a few rows at a time (a 5000-pixel row leaves eight to a chunk, so stripes span chunks), and
// one stripe writes the whole image first. Stripe counts that do not divide the rows, more stripes than
// the rows allow, and one row.
TEST(PngEncoder, ARasterWrittenAsItIsEncodedKeepsEveryPixelInAnyNumberOfStripes) {
    // The single-row images always end up with one stripe. 64 * 15 + 7 = 967 rows allow 15
    // stripes, so a request for 16 is cut to 15, and 967 does not divide evenly by it.
    const Size sizes[] = {{1, 1}, {7, 1}, {33, 130}, {5000, 200}, {3, 64 * 15 + 7}};
    for (const PngColor color : {PngColor::rgb, PngColor::rgba}) {
        for (const Size size : sizes) {
            for (const unsigned stripes : {1u, 2u, 5u, 15u, 16u}) {
                for (const PngFilter filter : {PngFilter::none, PngFilter::up, PngFilter::paeth}) {
                    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " in " +
                                 std::to_string(stripes) + (color == PngColor::rgb ? " RGB" : " RGBA") + " filter " +
                                 std::to_string(static_cast<int>(filter)));
                    const std::size_t channels = color == PngColor::rgb ? 3 : 4;
                    // Built in full before encoding, because the writer may run on several threads
                    // at once and must only read what they share.
                    std::vector<std::uint8_t> pixels;
                    for (std::uint32_t y = 0; y < size.height; ++y) {
                        for (std::size_t i = 0; i < size.width * channels; ++i) {
                            pixels.push_back(
                                sample(Content::noise, static_cast<std::uint32_t>(i / channels), y, i % channels));
                        }
                    }
                    const std::size_t row_bytes = size.width * channels;
                    // The writer holds a reference to the pixels, so they have to outlive the
                    // encode. It must fill exactly one row without the filter byte, which the
                    // encoder puts in front itself.
                    auto raster = PngRaster::written_by(
                        [&pixels, row_bytes](std::uint32_t y, std::uint8_t* out) {
                            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes), row_bytes, out);
                        },
                        size.width, size.height, color);
                    ASSERT_TRUE(raster.has_value()) << raster.error();
                    // No memory stands behind the rows yet, which is also why the pixels are not
                    // made with fill here.
                    EXPECT_TRUE(raster->row(0).empty());
                    const auto png = encode_png(std::move(*raster), {.filter = filter, .level = 1, .stripes = stripes});
                    ASSERT_TRUE(png.has_value()) << png.error();
                    const auto decoded =
                        decode_png(png->bytes(), color == PngColor::rgb ? DecodeAs::rgb : DecodeAs::rgba);
                    ASSERT_TRUE(decoded.has_value()) << decoded.error();
                    EXPECT_TRUE(decoded->pixels == pixels);
                }
            }
        }
    }
}

TEST(PngEncoder, TheFileEndsWithAnIendChunkAndHoldsNothingAfterIt) {
    auto raster = PngRaster::create(5, 4, PngColor::rgb);
    fill(*raster, Content::noise);
    const auto png = encode_png(std::move(*raster));
    ASSERT_TRUE(png.has_value());
    // The chunk has no data, so its length is zero and its CRC covers just the four type letters,
    // making all twelve bytes constant.
    const std::array<std::uint8_t, 12> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    const auto bytes = png->bytes();
    // Stops the test before the iterator below could step back past the start of the file.
    ASSERT_GT(bytes.size(), iend.size());
    // The output buffer is allocated for the worst case, so a size taken from its capacity would
    // leave other bytes at the end.
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), bytes.end() - iend.size()));
}

TEST(PngEncoder, EmptyImagesTooSmallBuffersAndUnknownLevelsAreRefused) {
    EXPECT_FALSE(PngRaster::create(0, 10, PngColor::rgb).has_value());
    EXPECT_FALSE(PngRaster::create(10, 0, PngColor::rgba).has_value());
    // 0x80000000 is 2^31, one more than the largest 31-bit value the size check accepts.
    EXPECT_FALSE(PngRaster::create(0x80000000u, 1, PngColor::rgb).has_value());

    // A row takes 1 + 4 * 3 = 13 bytes, so this is 39: an exact fit for three RGB rows. Four rows
    // need 52, and three RGBA rows of 17 bytes need 51.
    std::vector<std::uint8_t> memory(PngRaster::stride(4, PngColor::rgb) * 3);
    EXPECT_TRUE(PngRaster::create_in(memory, 4, 3, PngColor::rgb).has_value());
    EXPECT_FALSE(PngRaster::create_in(memory, 4, 4, PngColor::rgb).has_value());
    EXPECT_FALSE(PngRaster::create_in(memory, 4, 3, PngColor::rgba).has_value());

    // Level 13 is past libdeflate's maximum. Level 10 would do for one stripe but is refused for
    // two, where zlib stops at 9.
    for (const auto& [options, error] :
         {std::pair{PngOptions{PngFilter::none, 13}, "cannot set up compression level 13"},
          std::pair{PngOptions{PngFilter::up, 10, 2}, "cannot set up compression level 10"}}) {
        // 200 rows are enough for the two stripes asked for. Below 128 rows the count would drop
        // to one and level 10 would be accepted.
        auto raster = PngRaster::create(4, 200, PngColor::rgb);
        const auto png = encode_png(std::move(*raster), options);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), error);
    }
}

TEST(PngEncoder, ARasterLentMemoryIsEncodedFromThatMemory) {
    std::vector<std::uint8_t> memory(PngRaster::stride(3, PngColor::rgba) * 2);
    auto raster = PngRaster::create_in(memory, 3, 2, PngColor::rgba);
    ASSERT_TRUE(raster.has_value());
    // The second row's pixels start at 13 + 1 = 14, past the first row and the second's own filter
    // byte, which shows that the raster points into the lent buffer.
    EXPECT_EQ(raster->row(1).data(), memory.data() + PngRaster::stride(3, PngColor::rgba) + 1);
    const auto pixels = fill(*raster, Content::noise);
    // Filtering changes the lent memory itself, so the result is checked against the copy and not
    // against the buffer.
    const auto png = encode_png(std::move(*raster), {PngFilter::paeth, 1});
    const auto decoded = decode_png(png->bytes(), DecodeAs::rgba);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_TRUE(decoded->pixels == pixels);
}

}  // namespace
}  // namespace image
