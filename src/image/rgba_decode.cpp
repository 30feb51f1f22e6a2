/*
 * Turns the bytes of an encoded image into RGBA pixels, or into an error text when a step refuses
 * them. The signature picks the path: PNG goes to libspng, WebP to libwebp, and JPEG, GIF and BMP
 * to a GdkPixbuf loader whose result is copied into packed rows. Each path reads the dimensions
 * and passes them through one size check before allocating its pixel vector, an order that has to
 * stay.
 */
#include "image/rgba_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spng.h>
#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "image/image_size.h"

namespace image {

namespace {

DecodeOutcome failure(std::string text) {
    return DecodeOutcome{.image = {}, .error = std::move(text)};
}

// Returns the refusal text, or nullopt for an acceptable size. The 64-bit parameters keep the
// product of two 32-bit dimensions from wrapping: 65536 x 65536 would be 0 in 32 bits and slip
// under the limit. Exactly 8192 x 8192 still passes.
std::optional<std::string> size_error(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return "The image has no pixels";
    if (width * height > max_decoded_pixels)
        return "The image is too large to decode (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return std::nullopt;
}

DecodeOutcome decode_png(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    if (!ctx) return failure("out of memory");
    // Ancillary chunks are not needed for pixels; a hostile file must not make us keep megabytes of them.
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    // 1 MiB for one chunk, 16 MiB for the chunks kept together.
    spng_set_chunk_limits(ctx.get(), 1u << 20, 1u << 24);
    // libspng reads from this buffer in place, so the bytes must outlive the context.
    int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr header{};
    if (rc == 0) rc = spng_get_ihdr(ctx.get(), &header);
    if (rc != 0) return failure(spng_strerror(rc));
    if (auto refused = size_error(header.width, header.height)) return failure(*refused);

    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    if (rc != 0) return failure(spng_strerror(rc));
    RgbaImage image{.width = header.width, .height = header.height, .pixels = std::vector<std::uint8_t>(size)};
    // The flag applies a tRNS chunk to the alpha channel; without it such pixels would come out
    // opaque.
    rc = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (rc != 0) return failure(spng_strerror(rc));
    return DecodeOutcome{.image = std::move(image), .error = {}};
}

DecodeOutcome decode_webp(std::span<const std::uint8_t> bytes) {
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return failure("Invalid WebP header");
    if (auto refused = size_error(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return failure(*refused);
    RgbaImage image{.width = static_cast<std::uint32_t>(width),
                    .height = static_cast<std::uint32_t>(height),
                    .pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    // A stride of width * 4 leaves no gaps between rows, and the buffer size lets libwebp refuse
    // rather than write past the end.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(), width * 4))
        return failure("Invalid WebP image data");
    return DecodeOutcome{.image = std::move(image), .error = {}};
}

const char* pixbuf_type_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return "jpeg";
        case ImageFormat::Gif:
            return "gif";
        case ImageFormat::Bmp:
            return "bmp";
        default:
            return nullptr;
    }
}

// The caller guarantees that at + 4 bytes exist. Shifting makes the result independent of the
// host's byte order: 36 00 00 00 in hex gives 54.
std::uint32_t le32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// GdkPixbuf sizes its buffers for a BMP from the header's offsets and counts before it sees the
// data; a header whose numbers do not fit the file would make it reserve far more than the file holds.
bool bmp_layout_fits(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 26) return false;
    const std::uint32_t pixel_offset = le32_at(bytes, 10);
    // This also keeps the subtraction in the last line from wrapping below zero.
    if (pixel_offset > bytes.size()) return false;
    if (le32_at(bytes, 14) < 40 || bytes.size() < 54)
        return true;  // the small OS/2 header has no counts beyond the size
    const std::uint32_t bits = std::uint32_t{bytes[28]} | std::uint32_t{bytes[29]} << 8;
    const std::uint32_t compression = le32_at(bytes, 30);
    const std::uint32_t image_size = le32_at(bytes, 34);
    const std::uint32_t colours_used = le32_at(bytes, 46);
    const bool known_compression = compression <= 3;
    // Testing the depth first keeps the shift small, since shifting by 32 or more would be
    // undefined. At 4 bits up to 16 colours fit.
    const bool palette_fits = bits > 8 ? colours_used <= 256 : colours_used <= (1u << bits);
    // With pixels starting at 54 in a 1000-byte file, the header may claim at most 946 bytes of
    // image data.
    return known_compression && palette_fits && image_size <= bytes.size() - pixel_offset;
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

// Copies out of a pixbuf it does not own, so the caller keeps it alive until this returns.
DecodeOutcome rgba_from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    // The vector below is sized from the decoded dimensions, not the probed ones, so these need
    // their own check.
    if (auto refused = size_error(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return failure(*refused);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return failure("Unsupported pixel layout");
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // The copy loop steps by exactly 3 or 4 bytes per pixel and relies on this.
    if (channels != (alpha ? 4 : 3)) return failure("Unsupported pixel layout");

    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    RgbaImage image{.width = static_cast<std::uint32_t>(width),
                    .height = static_cast<std::uint32_t>(height),
                    .pixels = std::vector<std::uint8_t>(row_bytes * static_cast<std::size_t>(height))};
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    // Source rows may be padded: five RGB pixels take 15 bytes but can lie 16 apart. Each row is
    // therefore located by the stride, and only its pixels are copied.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + stride * static_cast<std::size_t>(y);
        std::uint8_t* out = image.pixels.data() + row_bytes * static_cast<std::size_t>(y);
        if (alpha) {
            std::memcpy(out, in, row_bytes);
            continue;
        }
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
    return DecodeOutcome{.image = std::move(image), .error = {}};
}

DecodeOutcome decode_with_pixbuf(ImageFormat format, std::span<const std::uint8_t> bytes) {
    // Our own reader checks the header before the codec allocates anything for the pixels; a header
    // it cannot read is not handed on.
    const SizeProbe probe = probe_image_size(format, bytes);
    if (probe.probe != Probe::Found)
        return failure(probe.probe == Probe::Truncated ? "The image data ends inside its header"
                                                       : "The image header is damaged");
    if (auto refused = size_error(probe.size.width, probe.size.height)) return failure(*refused);
    if (format == ImageFormat::Bmp && !bmp_layout_fits(bytes))
        return failure("The image header does not match its data");

    GError* error = nullptr;
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(
        gdk_pixbuf_loader_new_with_type(pixbuf_type_name(format), &error));
    // Copies the message before g_clear_error frees it, and falls back to a general text when no
    // error was set.
    auto take_error = [&error]() {
        std::string text = error && error->message ? error->message : "Image decoding failed";
        g_clear_error(&error);
        return text;
    };
    if (!loader) return failure(take_error());
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    if (!written) {
        // A loader has to be closed before its last reference goes. Passing null here keeps the
        // error from the write for take_error.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return failure(take_error());
    }
    // Closing tells the codec that no more data follows, so an incomplete image can still fail
    // here.
    if (!gdk_pixbuf_loader_close(loader.get(), &error)) return failure(take_error());
    // The loader owns this pixbuf, so the pixels are copied while the loader is still in scope.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return failure("Image decoding failed");
    return rgba_from_pixbuf(pixbuf);
}

}  // namespace

DecodeOutcome decode_rgba(std::span<const std::uint8_t> bytes) {
    const auto format = sniff_format(bytes);
    if (!format) return failure("The image format could not be determined");
    switch (*format) {
        case ImageFormat::Png:
            return decode_png(bytes);
        case ImageFormat::WebP:
            return decode_webp(bytes);
        case ImageFormat::Jpeg:
        case ImageFormat::Gif:
        case ImageFormat::Bmp:
            return decode_with_pixbuf(*format, bytes);
    }
    // Reached only if the format holds a value outside the cases above.
    return failure("The image format could not be determined");
}

}  // namespace image
