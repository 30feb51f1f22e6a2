#include "image/png_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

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

// Filters `count` rows of `stride` bytes each (the filter byte, then the pixels) in place, bottom-up so that
// each row above is still unfiltered when it serves as a predictor; `above_first` stands in for the row
// above the first, which may lie elsewhere (nothing for the image's first row).
void filter_rows(PngFilter filter, std::uint8_t* rows, std::size_t count, std::size_t stride, std::size_t bpp,
                 const std::uint8_t* above_first) {
    for (std::size_t i = count; i-- > 0;) {
        std::uint8_t* row = rows + i * stride;
        const std::uint8_t* above = i > 0 ? row - stride + 1 : above_first;
        row[0] = static_cast<std::uint8_t>(filter);
        filter_row(filter, row + 1, above, stride - 1, bpp);
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One stripe of filtered rows compressed as raw deflate blocks; all but the last stripe end with an empty
// stored block (a sync flush), which leaves them on a byte boundary and not final, so the stripes can
// follow each other in one stream.
struct CompressedStripe {
    std::unique_ptr<std::uint8_t[]> bytes;  // never zeroed: fresh memory is slow to touch on some machines
    std::size_t size = 0;
    std::uint32_t adler = 1;  // of the stripe's own rows
    std::size_t raw_size = 0;
    bool ok = false;
};

// Rows go through a stripe a few at a time, enough to keep zlib busy and few enough to stay in the cache.
constexpr std::size_t kChunkBytes = 128 * 1024;

struct StreamEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

// Compresses rows [first, end): each chunk of rows is written by `write_row` (pixels only) behind its
// filter bytes, filtered bottom-up (the row above the chunk's first is kept unfiltered from the chunk
// before, or written afresh for a stripe's first row) and handed to zlib.
CompressedStripe compress_stripe(const std::function<void(std::uint32_t, std::uint8_t*)>& write_row, std::size_t stride,
                                 std::size_t bpp, std::uint32_t first, std::uint32_t end, const PngOptions& options,
                                 bool last) {
    CompressedStripe stripe;
    z_stream stream{};
    const int strategy = options.search == PngMatchSearch::runs ? Z_RLE : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&stream, options.level, Z_DEFLATED, -15, 9, strategy) != Z_OK) return stripe;
    const std::unique_ptr<z_stream, StreamEnd> owned(&stream);
    stripe.raw_size = std::size_t{end - first} * stride;
    const std::size_t capacity = deflateBound(&stream, stripe.raw_size) + 16;  // the sync flush's empty block too
    stripe.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    stream.next_out = stripe.bytes.get();
    stream.avail_out = static_cast<uInt>(capacity);

    const std::size_t chunk_rows = std::max<std::size_t>(1, kChunkBytes / stride);
    const std::size_t pixel_bytes = stride - 1;
    // The unfiltered row above the chunk being filtered, and the chunk's own last row saved for the next.
    std::vector<std::uint8_t> above(first > 0 ? pixel_bytes : 0);
    std::vector<std::uint8_t> next_above(pixel_bytes);
    if (first > 0) write_row(first - 1, above.data());
    auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_rows * stride);
    std::uint32_t adler = 1;
    for (std::uint32_t y = first; y < end;) {
        const auto rows = static_cast<std::uint32_t>(std::min<std::size_t>(chunk_rows, end - y));
        for (std::uint32_t i = 0; i < rows; ++i) write_row(y + i, chunk.get() + i * stride + 1);
        std::copy_n(chunk.get() + (rows - 1) * stride + 1, pixel_bytes, next_above.begin());
        filter_rows(options.filter, chunk.get(), rows, stride, bpp, above.empty() ? nullptr : above.data());
        const std::size_t size = std::size_t{rows} * stride;
        adler = libdeflate_adler32(adler, chunk.get(), size);
        stream.next_in = chunk.get();
        stream.avail_in = static_cast<uInt>(size);
        if (deflate(&stream, Z_NO_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0) return stripe;
        above.swap(next_above);
        above.resize(pixel_bytes);
        next_above.resize(pixel_bytes);
        y += rows;
    }
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    stripe.ok = last ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0;
    stripe.size = stream.total_out;
    stripe.adler = adler;
    return stripe;
}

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

std::expected<PngRaster, std::string> PngRaster::written_by(PngRowWriter writer, std::uint32_t width,
                                                            std::uint32_t height, PngColor color) {
    const auto size = size_for(width, height, color);
    if (!size) return std::unexpected(size.error());
    PngRaster raster(width, height, color);
    raster.m_writer = std::move(writer);
    return raster;
}

std::span<std::uint8_t> PngRaster::row(std::uint32_t y) {
    if (m_data == nullptr) return {};
    return {m_data + y * m_stride + 1, m_stride - 1};
}

std::span<const std::uint8_t> PngRaster::row(std::uint32_t y) const {
    if (m_data == nullptr) return {};
    return {m_data + y * m_stride + 1, m_stride - 1};
}

// The encoder is a class only to reach the raster's layout; it holds nothing between calls.
class PngEncoder {
public:
    static std::vector<CompressedStripe> compress_striped(const PngRaster& raster, const PngOptions& options,
                                                          unsigned stripes) {
        std::vector<std::uint32_t> starts;
        for (unsigned i = 0; i <= stripes; ++i) {
            starts.push_back(static_cast<std::uint32_t>(std::uint64_t{raster.m_height} * i / stripes));
        }
        // Rows in memory are copied into each stripe's chunks, so the raster itself is only read.
        const std::size_t pixel_bytes = raster.m_stride - 1;
        const PngRowWriter copy_row = [&raster, pixel_bytes](std::uint32_t y, std::uint8_t* out) {
            std::copy_n(raster.m_data + y * raster.m_stride + 1, pixel_bytes, out);
        };
        const PngRowWriter& write_row = raster.m_writer ? raster.m_writer : copy_row;
        std::vector<CompressedStripe> compressed(stripes);
        auto work = [&](unsigned i) {
            compressed[i] = compress_stripe(write_row, raster.m_stride, raster.channels(), starts[i], starts[i + 1],
                                            options, i + 1 == stripes);
        };
        {
            std::vector<std::jthread> helpers;
            for (unsigned i = 1; i < stripes; ++i) helpers.emplace_back(work, i);
            work(0);
        }
        return compressed;
    }

    // Writes the zlib stream of the stripes at `out`: header, the stripes' deflate data one after the
    // other, the Adler-32 of all the rows. Answers its length.
    static std::size_t join_stripes(const std::vector<CompressedStripe>& stripes, std::uint8_t* out) {
        std::uint8_t* cursor = out;
        *cursor++ = 0x78;  // deflate with a 32 KB window
        *cursor++ = 0x01;  // no dictionary; with the byte before, a multiple of 31 as zlib requires
        uLong adler = 1;
        for (const CompressedStripe& stripe : stripes) {
            cursor = std::copy_n(stripe.bytes.get(), stripe.size, cursor);
            adler = adler32_combine(adler, stripe.adler, static_cast<z_off_t>(stripe.raw_size));
        }
        put_u32(cursor, static_cast<std::uint32_t>(adler));
        return static_cast<std::size_t>(cursor + 4 - out);
    }

    static std::expected<EncodedPng, std::string> encode(PngRaster& raster, PngOptions options) {
        const std::size_t raw_size = raster.m_stride * raster.m_height;
        const unsigned stripes =
            std::clamp<unsigned>(options.stripes, 1, std::max<std::uint32_t>(raster.m_height / 64, 1));
        std::vector<CompressedStripe> compressed_stripes;
        std::size_t bound = 0;
        std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
        if (stripes == 1) {
            compressor.reset(libdeflate_alloc_compressor(options.level));
            if (!compressor) return std::unexpected("cannot set up compression level " + std::to_string(options.level));
            if (raster.m_writer) {  // one thread compresses the whole image at once, so it is written first
                raster.m_owned = std::make_unique_for_overwrite<std::uint8_t[]>(raw_size);
                raster.m_data = raster.m_owned.get();
                for (std::uint32_t y = 0; y < raster.m_height; ++y)
                    raster.m_writer(y, raster.m_data + y * raster.m_stride + 1);
            }
            filter_rows(options.filter, raster.m_data, raster.m_height, raster.m_stride, raster.channels(), nullptr);
            bound = libdeflate_zlib_compress_bound(compressor.get(), raw_size);
        } else {
            if (options.level < 0 || options.level > 9) {
                return std::unexpected("cannot set up compression level " + std::to_string(options.level));
            }
            compressed_stripes = compress_striped(raster, options, stripes);
            bound = 2 + 4;
            for (const CompressedStripe& stripe : compressed_stripes) {
                if (!stripe.ok) return std::unexpected(std::string("compression failed"));
                bound += stripe.size;
            }
        }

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
        std::size_t compressed = 0;
        if (compressor) {
            compressed = libdeflate_zlib_compress(compressor.get(), raster.m_data, raw_size, cursor + 8, bound);
            if (compressed == 0) return std::unexpected("compression failed");
        } else {
            compressed = join_stripes(compressed_stripes, cursor + 8);
        }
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
