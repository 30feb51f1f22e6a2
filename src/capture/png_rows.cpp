/*
 * Reads a plain PNG in two stages. `PngRows::open` walks the chunks, checks the header, gathers
 * the compressed data and inflates it into one buffer in which the rows are still filtered.
 * `unfilter_until` then undoes the filters in place from the top down, as far as the caller asks,
 * and must have passed a row before its pixels are read. The chunk reader and the chunks are views
 * into the caller's file, needed only while `open` runs; the inflated buffer belongs to the
 * object.
 */
#include "capture/png_rows.h"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "image/png_filter.h"
#include "image/rgba_decode.h"

namespace capture {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores its integers with the highest byte first, whatever the machine's own order.
std::uint32_t get_u32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

struct Chunk {
    std::string_view type;
    std::span<const std::uint8_t> data;
};

// Walks the chunks, checking each one's length and CRC.
class ChunkReader {
public:
    explicit ChunkReader(std::span<const std::uint8_t> file) : m_rest(file) {}

    // The next chunk; nothing at the end of the file or at a damaged chunk.
    std::optional<Chunk> next() {
        // A chunk takes at least 12 bytes: length, type and CRC, four each.
        if (m_rest.size() < 12) return std::nullopt;
        const std::uint32_t length = get_u32(m_rest.data());
        // Subtracting from the checked size, rather than adding to `length`, keeps a huge length
        // from wrapping around.
        if (length > m_rest.size() - 12) return std::nullopt;
        // The CRC covers the type and the data but not the length, so this span starts after the
        // length and stops before the CRC.
        const auto typed = m_rest.subspan(4, 4 + std::size_t{length});
        if (libdeflate_crc32(0, typed.data(), typed.size()) != get_u32(typed.data() + typed.size()))
            return std::nullopt;
        Chunk chunk{std::string_view(reinterpret_cast<const char*>(typed.data()), 4), typed.subspan(4)};
        m_rest = m_rest.subspan(12 + std::size_t{length});
        return chunk;
    }

private:
    std::span<const std::uint8_t> m_rest;
};

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Reverses one row's filter in place; `above` is the unfiltered row above, or nothing for the first.
bool unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                  std::size_t bpp) {
    switch (filter) {
        case 0:
            return true;
        case 1:
            // The first pixel has no left neighbour and stays as it is. Going left to right
            // matters, since `row[i - bpp]` must already be unfiltered.
            for (std::size_t i = bpp; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            return true;
        case 2:
            // Above the first row counts as zeros, so there is nothing to add.
            if (above != nullptr) {
                for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
            }
            return true;
        case 3:
            for (std::size_t i = 0; i < length; ++i) {
                // The sum can reach 510, so it is formed in `unsigned` and halved before it is cut
                // to a byte.
                const unsigned left = i >= bpp ? row[i - bpp] : 0;
                const unsigned up = above != nullptr ? above[i] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + ((left + up) >> 1));
            }
            return true;
        case 4:
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
                const std::uint8_t up = above != nullptr ? above[i] : 0;
                const std::uint8_t upper_left = above != nullptr && i >= bpp ? above[i - bpp] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] + image::paeth_predictor(left, up, upper_left));
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<PngRows> PngRows::open(std::span<const std::uint8_t> png) {
    if (png.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
        return std::nullopt;
    }
    ChunkReader chunks(png.subspan(kSignature.size()));
    const auto header = chunks.next();
    if (!header || header->type != "IHDR" || header->data.size() != 13) return std::nullopt;
    const std::uint8_t* ihdr = header->data.data();
    PngRows rows;
    rows.m_width = get_u32(ihdr);
    rows.m_height = get_u32(ihdr + 4);
    const std::uint8_t bit_depth = ihdr[8];
    const std::uint8_t colour_type = ihdr[9];
    // The last three header bytes are compression, filter method and interlace; a nonzero one
    // would mean a layout that the row arithmetic here does not follow.
    const bool plain =
        bit_depth == 8 && (colour_type == 2 || colour_type == 6) && ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] == 0;
    if (!plain || rows.m_width == 0 || rows.m_height == 0) return std::nullopt;
    // Checked before the buffer is sized from these numbers; the product is taken in 64 bits so
    // that it cannot wrap.
    if (std::uint64_t{rows.m_width} * rows.m_height > image::max_decoded_pixels) return std::nullopt;
    rows.m_channels = colour_type == 2 ? 3 : 4;
    // One filter byte precedes the pixels: a row of 5 RGB pixels takes 1 + 15 = 16 bytes.
    rows.m_stride = 1 + std::size_t{rows.m_width} * rows.m_channels;

    // The data chunks follow each other; one (as the tool writes it) is inflated where it lies.
    std::span<const std::uint8_t> stream;
    std::vector<std::uint8_t> joined;
    bool ended = false;
    bool in_data = false;
    bool data_done = false;
    while (auto chunk = chunks.next()) {
        if (chunk->type == "IEND") {
            ended = true;
            break;
        }
        if (chunk->type != "IDAT") {
            // Another chunk after the data closes the run; a later IDAT then makes the file one to
            // decline.
            if (in_data) data_done = true;
            continue;
        }
        if (data_done) return std::nullopt;
        if (in_data) {
            // Only a second data chunk causes a copy: the first is put in `joined` before the
            // second is appended.
            if (joined.empty()) joined.assign(stream.begin(), stream.end());
            joined.insert(joined.end(), chunk->data.begin(), chunk->data.end());
        } else {
            stream = chunk->data;
            in_data = true;
        }
    }
    // A damaged chunk ends the loop just as the end of the file does, so only a seen IEND shows
    // that the walk was complete.
    if (!ended || !in_data) return std::nullopt;
    if (!joined.empty()) stream = joined;

    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return std::nullopt;
    rows.m_raw.resize(rows.m_stride * rows.m_height);
    // Without an "actual size" out-parameter libdeflate insists on exactly the expected size.
    if (libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), rows.m_raw.data(), rows.m_raw.size(),
                                   nullptr) != LIBDEFLATE_SUCCESS) {
        return std::nullopt;
    }
    return rows;
}

// `m_unfiltered` counts the finished rows, so a later call goes on from there and does not undo a
// row twice. An `end` past the height stops at the last row. On an unknown filter the count stays
// at that row, and a further call fails there again.
bool PngRows::unfilter_until(std::uint32_t end) {
    for (; m_unfiltered < end && m_unfiltered < m_height; ++m_unfiltered) {
        std::uint8_t* line = m_raw.data() + m_unfiltered * m_stride;
        // Steps back one stride and over that row's filter byte, to the pixels that the previous
        // turn has already unfiltered.
        const std::uint8_t* above = m_unfiltered > 0 ? line - m_stride + 1 : nullptr;
        if (!unfilter_row(line[0], line + 1, above, m_stride - 1, m_channels)) return false;
    }
    return true;
}

}  // namespace capture
