#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace image {

enum class PngColor { rgb, rgba };

// The row filter, the same for every row.
enum class PngFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// How a striped encode looks for repeated bytes: zlib's run-length matches only (distance one), or its
// full search at the level asked for.
enum class PngMatchSearch : std::uint8_t { runs, full };

// The defaults were chosen by measuring 2880x1800 screens (bench/screencapture/png_settings.cpp). The "up"
// filter makes a photo on screen about a third smaller than no filter (a desktop with a photo: 2.6 MB
// instead of 3.9 MB) and costs little on flat panels and text; the other filters, or a per-row choice
// among them, gained at most 2 % for up to twice the time. libdeflate's level 6 takes about as long as its
// level 1 and a few milliseconds more than levels 2-4, and is 12 % smaller than those when most of the
// screen is interface (437 KB against 496-512 KB).
struct PngOptions {
    PngFilter filter = PngFilter::up;
    int level = 6;  // libdeflate's compression level, 0 (stored) to 12; zlib's, 0 to 9, when striped
    // More than one: the rows are cut into this many stripes, filtered and compressed at once on as many
    // threads by zlib (with the match search below), a few rows at a time, and joined into the one zlib stream PNG
    // allows (each stripe's deflate blocks end on a byte boundary, and their Adler-32 checksums are combined). zlib is
    // used here because libdeflate cannot end a stream's last block without marking it final.
    unsigned stripes = 1;
    PngMatchSearch search = PngMatchSearch::runs;  // striped encodes only
};

// Writes the pixel bytes of row `y` (width times channels of them) at `out`. The encoder calls it on its
// stripes' threads at once, each for rows of its own, so it may only read what it shares.
using PngRowWriter = std::function<void(std::uint32_t y, std::uint8_t* out)>;

// An 8-bit image laid out the way PNG compresses it: every row is preceded by its filter byte, so a
// grab can be converted straight into it and the encoder filters it in place without another copy. It
// owns its memory or borrows a buffer (such as the grab's own) that must outlive it.
class PngRaster {
public:
    [[nodiscard]] static std::expected<PngRaster, std::string> create(std::uint32_t width, std::uint32_t height,
                                                                      PngColor color);
    [[nodiscard]] static std::expected<PngRaster, std::string> create_in(std::span<std::uint8_t> memory,
                                                                         std::uint32_t width, std::uint32_t height,
                                                                         PngColor color);

    // A raster whose rows are written by `writer` only as the encoder compresses them: a striped encode
    // then converts, filters and compresses each stripe on its own thread, a few rows at a time, and the
    // whole image is never held in memory. Its `row` spans are empty.
    [[nodiscard]] static std::expected<PngRaster, std::string> written_by(PngRowWriter writer, std::uint32_t width,
                                                                          std::uint32_t height, PngColor color);

    // The bytes a row takes, filter byte included: a buffer lent to `create_in` needs `height` of them.
    [[nodiscard]] static std::size_t stride(std::uint32_t width, PngColor color);

    [[nodiscard]] std::uint32_t width() const { return m_width; }
    [[nodiscard]] std::uint32_t height() const { return m_height; }
    [[nodiscard]] PngColor color() const { return m_color; }
    [[nodiscard]] std::size_t channels() const { return m_color == PngColor::rgb ? 3 : 4; }

    // The pixel bytes of one row (RGB or RGBA), without its filter byte.
    [[nodiscard]] std::span<std::uint8_t> row(std::uint32_t y);
    [[nodiscard]] std::span<const std::uint8_t> row(std::uint32_t y) const;

private:
    PngRaster(std::uint32_t width, std::uint32_t height, PngColor color);
    [[nodiscard]] static std::expected<std::size_t, std::string> size_for(std::uint32_t width, std::uint32_t height,
                                                                          PngColor color);

    friend class PngEncoder;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    PngColor m_color = PngColor::rgb;
    std::size_t m_stride = 0;
    std::unique_ptr<std::uint8_t[]> m_owned;
    std::uint8_t* m_data = nullptr;
    PngRowWriter m_writer;  // set for a raster whose rows are written as they are compressed
};

// A finished PNG file. Its buffer is sized for the worst case but only the written part is ever touched,
// which matters because fresh memory is slow to touch on some machines.
class EncodedPng {
public:
    EncodedPng(std::unique_ptr<std::uint8_t[]> data, std::size_t size) : m_data(std::move(data)), m_size(size) {}
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size;
};

// Encodes the raster as a PNG file. The raster is consumed because its rows are filtered in place.
[[nodiscard]] std::expected<EncodedPng, std::string> encode_png(PngRaster&& raster, PngOptions options = {});

}  // namespace image
