#include "image/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/png_filter.h"

namespace image {
namespace {

constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;  // PNG lengths are 31-bit
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void put_u32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Writes length, type and CRC around `length` data bytes that are already in place after the header.
void seal_chunk(std::uint8_t* chunk, const char (&type)[5], std::uint32_t length) {
    put_u32(chunk, length);
    std::memcpy(chunk + 4, type, 4);
    put_u32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + std::size_t{length}));
}

// Filters one row in place. Walking right to left keeps the bytes to the left unfiltered until they have
// served as predictors; `above` must still be unfiltered, which the caller ensures by going bottom-up.
void filter_row(PngFilter filter, std::uint8_t* row, const std::uint8_t* above, std::size_t length, std::size_t bpp) {
    switch (filter) {
        case PngFilter::none:
            return;
        case PngFilter::sub:
            for (std::size_t i = length; i-- > bpp;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
            return;
        case PngFilter::up:
            if (above == nullptr) return;
            for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] - above[i]);
            return;
        case PngFilter::average:
            for (std::size_t i = length; i-- > 0;) {
                const unsigned left = i >= bpp ? row[i - bpp] : 0;
                const unsigned up = above != nullptr ? above[i] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] - ((left + up) >> 1));
            }
            return;
        case PngFilter::paeth:
            for (std::size_t i = length; i-- > 0;) {
                const std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
                const std::uint8_t up = above != nullptr ? above[i] : 0;
                const std::uint8_t upper_left = above != nullptr && i >= bpp ? above[i - bpp] : 0;
                row[i] = static_cast<std::uint8_t>(row[i] - paeth_predictor(left, up, upper_left));
            }
            return;
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

PngRaster::PngRaster(std::uint32_t width, std::uint32_t height, PngColor color)
    : m_width(width), m_height(height), m_color(color), m_stride(stride(width, color)) {}

std::size_t PngRaster::stride(std::uint32_t width, PngColor color) {
    return 1 + std::size_t{width} * (color == PngColor::rgb ? 3 : 4);
}

std::expected<std::size_t, std::string> PngRaster::size_for(std::uint32_t width, std::uint32_t height, PngColor color) {
    if (width == 0 || height == 0) return std::unexpected("image has zero width or height");
    if (width > kMaxChunkLength || height > kMaxChunkLength) return std::unexpected("image is too large for PNG");
    const std::size_t row_bytes = stride(width, color);
    if (row_bytes > std::numeric_limits<std::size_t>::max() / height) return std::unexpected("image is too large");
    return row_bytes * height;
}

std::expected<PngRaster, std::string> PngRaster::create(std::uint32_t width, std::uint32_t height, PngColor color) {
    const auto size = size_for(width, height, color);
    if (!size) return std::unexpected(size.error());
    PngRaster raster(width, height, color);
    raster.m_owned = std::make_unique_for_overwrite<std::uint8_t[]>(*size);
    raster.m_data = raster.m_owned.get();
    return raster;
}

std::expected<PngRaster, std::string> PngRaster::create_in(std::span<std::uint8_t> memory, std::uint32_t width,
                                                           std::uint32_t height, PngColor color) {
    const auto size = size_for(width, height, color);
    if (!size) return std::unexpected(size.error());
    if (memory.size() < *size) return std::unexpected("the buffer is too small for the image");
    PngRaster raster(width, height, color);
    raster.m_data = memory.data();
    return raster;
}

std::span<std::uint8_t> PngRaster::row(std::uint32_t y) {
    return {m_data + y * m_stride + 1, m_stride - 1};
}

std::span<const std::uint8_t> PngRaster::row(std::uint32_t y) const {
    return {m_data + y * m_stride + 1, m_stride - 1};
}

// The encoder is a class only to reach the raster's layout; it holds nothing between calls.
class PngEncoder {
public:
    static std::expected<EncodedPng, std::string> encode(PngRaster& raster, PngOptions options) {
        const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
            libdeflate_alloc_compressor(options.level));
        if (!compressor) return std::unexpected("cannot set up compression level " + std::to_string(options.level));

        const std::size_t bpp = raster.channels();
        for (std::uint32_t y = raster.m_height; y-- > 0;) {
            std::uint8_t* row = raster.m_data + y * raster.m_stride;
            const std::uint8_t* above = y > 0 ? row - raster.m_stride + 1 : nullptr;
            row[0] = static_cast<std::uint8_t>(options.filter);
            filter_row(options.filter, row + 1, above, raster.m_stride - 1, bpp);
        }

        const std::size_t raw_size = raster.m_stride * raster.m_height;
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), raw_size);
        constexpr std::size_t kIhdrSize = 12 + 13;
        constexpr std::size_t kChunkOverhead = 12;
        const std::size_t capacity = kSignature.size() + kIhdrSize + kChunkOverhead + bound + kChunkOverhead;
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);

        std::uint8_t* cursor = std::copy(kSignature.begin(), kSignature.end(), out.get());
        std::uint8_t* ihdr = cursor + 8;
        put_u32(ihdr, raster.m_width);
        put_u32(ihdr + 4, raster.m_height);
        ihdr[8] = 8;                                        // bit depth
        ihdr[9] = raster.m_color == PngColor::rgb ? 2 : 6;  // colour type: truecolour, with alpha for RGBA
        ihdr[10] = ihdr[11] = ihdr[12] = 0;                 // deflate, adaptive filtering, no interlace
        seal_chunk(cursor, "IHDR", 13);
        cursor += kIhdrSize;

        // One IDAT chunk holds the whole stream: the data is compressed straight into its place in the file.
        const std::size_t compressed =
            libdeflate_zlib_compress(compressor.get(), raster.m_data, raw_size, cursor + 8, bound);
        if (compressed == 0) return std::unexpected("compression failed");
        if (compressed > kMaxChunkLength) return std::unexpected("image is too large for one PNG data chunk");
        seal_chunk(cursor, "IDAT", static_cast<std::uint32_t>(compressed));
        cursor += kChunkOverhead + compressed;

        seal_chunk(cursor, "IEND", 0);
        cursor += kChunkOverhead;
        const auto size = static_cast<std::size_t>(cursor - out.get());
        return EncodedPng(std::move(out), size);
    }
};

std::expected<EncodedPng, std::string> encode_png(PngRaster&& raster, PngOptions options) {
    return PngEncoder::encode(raster, options);
}

}  // namespace image
